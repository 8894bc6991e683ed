// The start of kavrel95: the application's title and help file, and its four windows.
#pragma once

#include <memory>

class QApplication;

namespace kavrel {

class Dialogs;
class FileServices;
class TAboutBox;
class TKavrel;
class TPreviewForm;
class TProcess;

// Sets the application's identity (application_identity.h), its icon, and how it ends.
void SetUpApplication(QApplication& application);

// The program's windows. They are created once, in this order, and live until the program
// ends; only the main window is shown at start.
struct Kavrel95Windows {
  std::unique_ptr<TKavrel> main;
  std::unique_ptr<TProcess> process;
  std::unique_ptr<TAboutBox> about;
  std::unique_ptr<TPreviewForm> preview;

  Kavrel95Windows();
  ~Kavrel95Windows();
  Kavrel95Windows(Kavrel95Windows&&) noexcept;
  Kavrel95Windows& operator=(Kavrel95Windows&&) noexcept;
};

Kavrel95Windows CreateWindows(FileServices& files, Dialogs& dialogs);

}  // namespace kavrel
