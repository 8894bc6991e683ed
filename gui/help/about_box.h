// TAboutBox: the small modal dialog the About button opens.
//
// The program's icon and title, a notice, a credit, the home page and the contact address
// as links, a request for bug reports, and the terms of use. A link is blue and underlined
// and turns red when the pointer moves over it; it stays red until the pointer moves over
// another link or over the dialog's bare background, whatever plain labels it crosses on
// the way. Clicking a link hands its address to the desktop (the browser, or the mail
// program for "mailto:"). OK, Esc and the close box close the dialog.
#pragma once

#include <QDialog>
#include <QString>

#include <array>

class QLabel;
class QPushButton;

namespace kavrel {

class Dialogs;
class TLinkLabel;

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  // `shell` opens the links.
  TAboutBox(QWidget& mainWindow, Dialogs& shell);

  // Shows the dialog modally, centred on the main window; returns when it has closed.
  int ShowModal();

  // Esc, and the close box, press OK.
  void reject() override;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QLabel* AddLabel(const char* name, const QString& text, QPoint position);
  TLinkLabel* AddLink(const char* name, const QString& text, QPoint position);
  void FormCreate();
  void HomePageClick();
  void EMailClick();
  void CreditClick();
  void LinkMouseMove(TLinkLabel* link);
  void FormMouseMove();
  void ShellOpen(const QString& document);

  QWidget& mainWindow_;
  Dialogs& shell_;
  QLabel* title_ = nullptr;
  TLinkLabel* homePage_ = nullptr;
  TLinkLabel* eMail_ = nullptr;
  TLinkLabel* credit_ = nullptr;
  std::array<TLinkLabel*, 3> links_{};
  QPushButton* ok_ = nullptr;
};

}  // namespace kavrel
