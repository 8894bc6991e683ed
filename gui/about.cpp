/*
 * Builds a fixed-size dialog with the application's icon, its title in bold and an OK button, and
 * runs it modally over the main window. The constructor reads the icon and title from the
 * application, so both must be set before it runs.
 */
#include "gui/about.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "gui/application_identity.h"
#include "gui/main_layout.h"
#include "gui/ui_fonts.h"

namespace kavrel {

namespace {

constexpr char kCaption[] = "About Kavrel";
constexpr char kOk[] = "OK";

constexpr QSize kClientSize{340, 256};
constexpr QRect kIconGeometry{16, 16, 32, 32};
constexpr QPoint kTitlePosition{64, 16};
constexpr QRect kOkGeometry{256, 224, 75, 23};

}  // namespace

// The dialog has no Qt parent; the main window is kept by reference for centring only and must
// outlive it. The child widgets belong to the dialog.
TAboutBox::TAboutBox(QWidget& mainWindow)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setFont(ControlFont());
  setFixedSize(kClientSize);

  aboutIcon_ = new QLabel(this);
  aboutIcon_->setObjectName(QStringLiteral("AboutIcon"));
  aboutIcon_->setGeometry(kIconGeometry);
  aboutIcon_->setPixmap(QGuiApplication::windowIcon().pixmap(kIconGeometry.size()));

  title_ = new QLabel(ApplicationTitle(), this);
  title_->setObjectName(QStringLiteral("Title"));
  QFont bold = font();
  bold.setBold(true);
  title_->setFont(bold);
  title_->move(kTitlePosition);
  // Sized after the bold font is set, since bold text is wider.
  title_->adjustSize();

  ok_ = new QPushButton(QString::fromLatin1(kOk), this);
  ok_->setObjectName(QStringLiteral("OK"));
  ok_->setGeometry(kOkGeometry);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

int TAboutBox::ShowModal() {
  move(CentredTopLeft(mainWindow_.frameGeometry(), frameGeometry().size()));
  return exec();
}

}  // namespace kavrel
