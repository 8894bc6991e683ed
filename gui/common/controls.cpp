/*
 * Builds named buttons and labels and keeps a value label's shown text and accessible name in
 * step. Both setters end in one helper, which joins the caption stored on the label by the tying
 * call with the text to be spoken.
 */
#include "gui/common/controls.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

#include "gui/common/help_context.h"
#include "gui/common/ui_text.h"

namespace kavrel {

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption,
                        const QRect& geometry, int helpContext) {
  auto* button = Named(new QPushButton(UiText(caption), parent), name);
  button->setGeometry(geometry);
  button->setAutoDefault(true);
  SetHelpContext(button, helpContext);
  return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QPoint position) {
  auto* label = Named(new QLabel(UiText(caption), parent), name);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->move(position);
  label->adjustSize();
  return label;
}

QLabel* MakeValueLabel(QWidget* parent, const char* name, QPoint position, int width) {
  auto* label = MakeLabel(parent, name, "", position);
  // Replaces the size fitted to the empty caption; the height comes from the font the label has
  // now.
  label->resize(width, label->fontMetrics().height());
  return label;
}

namespace {

// Where a value label keeps the caption that describes it.
constexpr char kCaptionProperty[] = "kavrelCaption";

}  // namespace

void TieCaption(QLabel* caption, QLabel* value) {
  caption->setBuddy(value);
  value->setProperty(kCaptionProperty, caption->text().trimmed());
  // Needs the property set just above. It reads back the shown text, so tie the caption before
  // showing an elided name, or the shortened form is spoken.
  SetValueText(value, value->text());
}

namespace {

void SetShownAndSpoken(QLabel* value, const QString& shown, const QString& spoken) {
  if (value->text() != shown) value->setText(shown);
  // Trimming drops the joining space when one side is empty: "File Name:" with no value stays
  // "File Name:".
  const QString named = (value->property(kCaptionProperty).toString() + u' ' + spoken).trimmed();
  if (value->accessibleName() != named) value->setAccessibleName(named);
}

}  // namespace

void SetValueText(QLabel* value, const QString& text) { SetShownAndSpoken(value, text, text); }

void SetElidedValueText(QLabel* value, const QString& name) {
  // Measured against the label's width at this call; a label resized later keeps its old cut until
  // the next one.
  const QString shown =
      value->fontMetrics().elidedText(name, Qt::ElideMiddle, value->contentsRect().width());
  SetShownAndSpoken(value, shown, name);
  if (value->toolTip() != name) value->setToolTip(name);
}

}  // namespace kavrel
