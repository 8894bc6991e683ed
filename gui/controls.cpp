/*
 * Builds push buttons and labels as children of the given parent, which deletes them with itself,
 * and places them by fixed pixels instead of a layout.
 */
#include "gui/controls.h"

#include <QLabel>
#include <QPushButton>

#include "gui/help_context.h"

namespace kavrel {

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption,
                        const QRect& geometry, int helpContext) {
  auto* button = Named(new QPushButton(QString::fromLatin1(caption), parent), name);
  button->setGeometry(geometry);
  // In a dialog, Enter presses the button that has the focus.
  button->setAutoDefault(true);
  SetHelpContext(button, helpContext);
  return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QPoint position) {
  auto* label = Named(new QLabel(QString::fromLatin1(caption), parent), name);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->move(position);
  // No layout sizes the label, so it is fitted to its caption here.
  label->adjustSize();
  return label;
}

QLabel* MakeValueLabel(QWidget* parent, const char* name, QPoint position, int width) {
  auto* label = MakeLabel(parent, name, "", position);
  // The empty caption gives no width to fit, so the room for later values is set by hand, one line
  // high.
  label->resize(width, label->fontMetrics().height());
  return label;
}

}  // namespace kavrel
