// TLinkLabel: a label that reads as a link: blue and underlined, with the hand pointer, and
// red while it is "hot". It reports pointer moves over it and clicks; the dialog that owns
// it decides which link is hot.
#pragma once

#include <QLabel>

namespace kavrel {

class TLinkLabel : public QLabel {
  Q_OBJECT

 public:
  TLinkLabel(const QString& text, QWidget* parent);

  // Red (hot) or blue.
  void SetHot(bool hot);
  bool Hot() const { return hot_; }

 signals:
  void Clicked();
  void PointerMoved();

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool hot_ = false;
};

}  // namespace kavrel
