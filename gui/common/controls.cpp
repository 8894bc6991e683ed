/*
 * Creates named buttons and labels, and keeps a value label's accessible name in step with its
 * text. Once TieCaption has stored the caption on the value label, changes must go through
 * SetValueText, or screen readers would keep the old value.
 */
#include "gui/common/controls.h"

#include <QLabel>
#include <QPushButton>
#include <QVariant>

#include "gui/common/ui_text.h"
#include "gui/help/help_context.h"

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
  // Replaces the size MakeLabel fitted to the empty text.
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
  // Run after the caption is stored, so a value already shown gets its full name.
  SetValueText(value, value->text());
}

void SetValueText(QLabel* value, const QString& text) {
  if (value->text() != text) value->setText(text);
  // Trimming drops the joining space when caption or value is empty: "File Name:" alone stays
  // "File Name:".
  const QString named = (value->property(kCaptionProperty).toString() + u' ' + text).trimmed();
  if (value->accessibleName() != named) value->setAccessibleName(named);
}

}  // namespace kavrel
