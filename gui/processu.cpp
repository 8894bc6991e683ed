/*
 * Shows a small fixed-size dialog that reports how many paths it was given and offers a Close
 * button. TakeBatch stores the inputs and sets the text, so it belongs before the dialog is shown.
 * The first showing ties the dialog to the main window and centres it there; closing hides it and
 * then emits Closed.
 */
#include "gui/processu.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QWindow>

#include "gui/help_context.h"
#include "gui/main_layout.h"
#include "gui/ui_fonts.h"

namespace kavrel {

namespace {

constexpr char kCaption[] = "Processing files...";
constexpr char kClose[] = "&Close";
constexpr char kHandedOver[] = " file(s) handed over. Cleaning them from this window is not "
                               "part of this build yet.";

constexpr QSize kClientSize{312, 221};
constexpr QRect kCancelGeometry{120, 188, 75, 23};
constexpr QRect kPlaceholderGeometry{8, 8, 296, 169};
constexpr int kCancelHelpContext = 104;

}  // namespace

TProcess::TProcess(QWidget& mainWindow)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("Process"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setFont(ControlFont());
  setFixedSize(kClientSize);

  placeholder_ = new QLabel(this);
  placeholder_->setObjectName(QStringLiteral("Console"));
  placeholder_->setGeometry(kPlaceholderGeometry);
  placeholder_->setWordWrap(true);
  placeholder_->setAlignment(Qt::AlignCenter);

  cancel_ = new QPushButton(QString::fromLatin1(kClose), this);
  cancel_->setObjectName(QStringLiteral("Cancel"));
  cancel_->setGeometry(kCancelGeometry);
  SetHelpContext(cancel_, kCancelHelpContext);
  // reject() leads to done(), as Escape and the title bar's close button do, so these ways of
  // closing all emit Closed.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TProcess::TakeBatch(std::vector<std::string> paths, CleanOptions options) {
  paths_ = std::move(paths);
  options_ = std::move(options);
  placeholder_->setText(QString::number(paths_.size()) + QString::fromLatin1(kHandedOver));
}

void TProcess::done(int result) {
  // Hides the dialog first, so receivers of Closed find it already gone.
  QDialog::done(result);
  emit Closed();
}

void TProcess::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, for example after a restore; skipping
  // them and later showings keeps the place the user chose.
  if (!shownBefore_ && !event->spontaneous()) {
    shownBefore_ = true;
    // The dialog has no parent widget, so its stacking above the main window is set on the native
    // windows, which exist only once created.
    if (QWindow* window = windowHandle(); window && mainWindow_.windowHandle()) {
      window->setTransientParent(mainWindow_.windowHandle());
    }
    move(CentredTopLeft(mainWindow_.frameGeometry(), frameGeometry().size()));
  }
  QDialog::showEvent(event);
}

}  // namespace kavrel
