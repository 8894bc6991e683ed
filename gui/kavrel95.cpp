// kavrel95: the desktop program. Collect JPEG files in a list, choose where the cleaned
// files go and how, and start a batch.
//
//   kavrel95
#include <QApplication>
#include <QMessageBox>

#include "gui/application_identity.h"
#include "gui/kavrelu.h"
#include "gui/program_start.h"
#include "gui/qt_dialogs.h"
#include "platform/posix/posix_file_services.h"

namespace {

// Until the help file has a viewer, asking for help says that it is not there.
constexpr char kNoHelpStart[] = "The help file ";
constexpr char kNoHelpEnd[] = " is not available.";

void ReportNoHelp(QWidget* owner) {
  QMessageBox::information(owner, kavrel::ApplicationTitle(),
                           QString::fromLatin1(kNoHelpStart) + kavrel::ApplicationHelpFile() +
                               QString::fromLatin1(kNoHelpEnd));
}

}  // namespace

int main(int argc, char** argv) {
  // 1. The application object, its title and its help file.
  QApplication application(argc, argv);
  kavrel::SetUpApplication(application);

  // 2. The four windows, the main window first.
  kavrel::PosixFileServices files;
  kavrel::QtDialogs dialogs;
  kavrel::Kavrel95Windows windows = kavrel::CreateWindows(files, dialogs);
  kavrel::TKavrel* main = windows.main.get();
  QObject::connect(main, &kavrel::TKavrel::HelpContentsRequested, main,
                   [main] { ReportNoHelp(main); });
  QObject::connect(main, &kavrel::TKavrel::ContextHelpRequested, main,
                   [main] { ReportNoHelp(main); });

  // 3. Only the main window shows; the message loop runs until the program ends.
  main->show();
  return application.exec();
}
