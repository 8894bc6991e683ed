/*
 * Gives the application its identity and icon, then builds the four windows and joins them. The
 * main window comes first because the process and about dialogs take a reference to it; Attach
 * runs last because it needs the other three.
 */
#include "gui/program_start.h"

#include <QApplication>
#include <QIcon>

#include "gui/common/accessible_top_levels.h"
#include "gui/common/application_identity.h"
#include "gui/common/modal_window_keeper.h"
#include "gui/help/about_box.h"
#include "gui/main_window/main_window.h"
#include "gui/preview/preview_window.h"
#include "gui/processing/processing_dialog.h"

namespace kavrel {

Kavrel95Windows::Kavrel95Windows() = default;
// Defined here, where the window types are complete, as unique_ptr needs to delete them. Members
// go in reverse order, so the main window is destroyed last.
Kavrel95Windows::~Kavrel95Windows() = default;
Kavrel95Windows::Kavrel95Windows(Kavrel95Windows&&) noexcept = default;
Kavrel95Windows& Kavrel95Windows::operator=(Kavrel95Windows&&) noexcept = default;

void SetUpApplication(QApplication& application) {
  SetApplicationIdentity(application);
  QIcon icon(QStringLiteral(":/kavrel95/kavrel95.png"));
  icon.addFile(QStringLiteral(":/kavrel95/kavrel95_256.png"));
  QApplication::setWindowIcon(icon);
  // Closing the main window ends the program, whatever other windows are open.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallAccessibleWindows();
}

Kavrel95Windows CreateWindows(FileServices& files, Dialogs& dialogs) {
  Kavrel95Windows windows;
  windows.main = std::make_unique<TKavrel>(files, dialogs);
  new ModalWindowKeeper(*windows.main);
  windows.process = std::make_unique<TProcess>(*windows.main, files, dialogs);
  windows.about = std::make_unique<TAboutBox>(*windows.main, dialogs);
  windows.preview = std::make_unique<TPreviewForm>(files);
  windows.preview->SetMainWindow(*windows.main);
  windows.main->Attach(*windows.process, *windows.about, *windows.preview);
  // Only the pointers move; the windows keep their addresses, so references to them stay valid.
  return windows;
}

}  // namespace kavrel
