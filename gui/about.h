// TAboutBox: the small modal dialog the About button opens.
//
// This is the dialog's frame: its caption, size, the program's icon and title, and the OK
// button that closes it (Esc too). The notice, credit, links and terms come with the about
// box's own work.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kavrel {

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget& mainWindow);

  // Shows the dialog modally, centred on the main window; returns when it has closed.
  int ShowModal();

 private:
  QWidget& mainWindow_;
  QLabel* aboutIcon_;
  QLabel* title_;
  QPushButton* ok_;
};

}  // namespace kavrel
