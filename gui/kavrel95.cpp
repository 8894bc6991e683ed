// kavrel95: the desktop program. Collect JPEG files in a list, choose where the cleaned
// files go and how, and start a batch.
//
//   kavrel95 [FILE|FOLDER]...
//
// Files and folders named on the command line go into the list as a drop onto the window
// would put them there: "Open With" in a file manager, a drop onto the program's icon,
// Explorer's "Send to".
#include <QApplication>
#include <QFileInfo>
#include <QUrl>

#include "gui/common/application_identity.h"
#include "gui/help/help_engine.h"
#include "gui/host_services.h"
#include "gui/main_window/main_window.h"
#include "gui/processing/processing_dialog.h"
#include "gui/program_end.h"
#include "gui/program_start.h"
#include "gui/standard_dialogs/dialog_traces.h"
#include "gui/standard_dialogs/qt_dialogs.h"

int main(int argc, char** argv) {
  // 0. Before any file is opened: on POSIX the standard descriptors open and write signals
  //    ignored, on Windows no system message box for a drive without a disk.
  kavrel::PrepareProcess();

  // 1. The application object, its title and its help file. What Qt's file dialogs leave in
  //    the user's settings by being made is taken away again when the program ends.
  const kavrel::FileDialogTraces dialogTraces;
  QApplication application(argc, argv);
  kavrel::SetUpApplication(application);

  // 2. The four windows, the main window first.
  kavrel::HostFileServices files;
  kavrel::QtDialogs dialogs;
  kavrel::Kavrel95Windows windows = kavrel::CreateWindows(files, dialogs);
  kavrel::TKavrel* main = windows.main.get();
  // Help from the help file beside the program: the Help button, and F1 in every window
  // (the engine answers F1 before any window sees it).
  kavrel::HelpEngine help(files,
                          kavrel::HelpEngine::FileBesideProgram(kavrel::ApplicationHelpFile()));
  help.InstallApplicationWide();
  QObject::connect(main, &kavrel::TKavrel::HelpContentsRequested, &help,
                   &kavrel::HelpEngine::ShowContents);

  // 3. Only the main window shows; the message loop runs until the program ends. What the
  //    command line names (paths, or file: URLs as some desktops pass them) is added once
  //    the loop runs. Should it have to end otherwise (a signal, a lost display), a running
  //    batch removes the copy it was writing first.
  const kavrel::ProgramEndGuard guard(*windows.process);
  main->show();
  QStringList named;
  for (const QString& argument : application.arguments().mid(1)) {
    const QString path = argument.startsWith(QLatin1String("file:"))
                             ? QUrl(argument).toLocalFile()
                             : QFileInfo(argument).absoluteFilePath();
    named.push_back(path);
  }
  if (!named.isEmpty()) {
    QMetaObject::invokeMethod(
        main, [main, named] { main->WMDropFiles(named); }, Qt::QueuedConnection);
  }
  const int exitCode = application.exec();

  // 4. A batch closed while it ran may still be writing a file: the program ends once that
  //    file is finished, never in the middle of it.
  windows.process->StopAndWaitForWorker();
  return exitCode;
}
