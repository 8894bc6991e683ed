/*
 * Shows one text in a framed popup whose size follows the text, and reports a click on a link
 * through a signal. The owner calls ShowAt for each text, and the same label is filled anew each
 * time.
 */
#include "gui/help/help_popup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/common/ui_fonts.h"

namespace kavrel {

namespace {

constexpr int kTextWidth = 300;
constexpr int kMargin = 8;

}  // namespace

THelpPopup::THelpPopup(QWidget* parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("HelpPopup"));
  setFont(ControlFont());
  setFrameShape(QFrame::Box);
  setForegroundRole(QPalette::ToolTipText);
  setBackgroundRole(QPalette::ToolTipBase);
  setAutoFillBackground(true);

  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("HelpPopupText"));
  text_->setWordWrap(true);
  text_->setFixedWidth(kTextWidth);
  text_->setForegroundRole(QPalette::ToolTipText);
  connect(text_, &QLabel::linkActivated, this, [this](const QString& address) {
    // Hidden before the signal goes out, so that a receiver may show this popup again at once
    // without it being closed afterwards.
    hide();
    emit LinkActivated(address);
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->addWidget(text_);
}

void THelpPopup::ShowAt(const QString& text, bool plain, QPoint at) {
  text_->setTextFormat(plain ? Qt::PlainText : Qt::RichText);
  text_->setText(text);
  // The size must be settled before the clamping below, which uses width() and height().
  adjustSize();
  QPoint place = at;
  if (const QScreen* screen = QGuiApplication::screenAt(at); screen != nullptr) {
    const QRect room = screen->availableGeometry();
    // With a screen from 0 to 1919 and a popup 320 wide, x = 1800 becomes 1600. The inner max
    // keeps the upper bound from falling below the lower one, which std::clamp requires, so an
    // oversized popup starts at the left edge.
    place.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - width())));
    place.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - height())));
  }
  move(place);
  show();
}

QString THelpPopup::Text() const {
  if (text_->textFormat() == Qt::PlainText) return text_->text();
  QTextDocument document;
  // The label returns its HTML source, so a document strips the tags.
  document.setHtml(text_->text());
  return document.toPlainText();
}

}  // namespace kavrel
