// THelpPopup: a help topic shown as a popup, as F1 shows it for a control: a small framed
// box at a given place that goes away at the next click or key.
#pragma once

#include <QFrame>
#include <QPoint>
#include <QString>

class QLabel;

namespace kavrel {

class THelpPopup : public QFrame {
  Q_OBJECT

 public:
  explicit THelpPopup(QWidget* parent = nullptr);

  // Shows `text` (a topic's HTML, or a report as plain text when `plain`) with its top-left
  // corner at `at`, screen coordinates, moved as far as needed to stay on the screen.
  void ShowAt(const QString& text, bool plain, QPoint at);
  QString Text() const;

 signals:
  // A link of the topic was clicked; the popup has closed.
  void LinkActivated(const QString& address);

 private:
  QLabel* text_;
};

}  // namespace kavrel
