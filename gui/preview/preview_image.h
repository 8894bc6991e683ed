// PreviewImage: the preview window's picture control. It draws its picture either at the
// picture's own size, centred, or stretched over the whole control, the aspect ratio not
// kept; a double-click on it is reported.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace kavrel {

class PreviewImage : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewImage(QWidget* parent = nullptr);

  // Shows `picture`, stretched or at its own size. A stretched picture follows the
  // control's size from then on; one at its own size stays centred.
  void SetPicture(QImage picture, bool stretched);
  // Shows nothing.
  void ClearPicture();

  const QImage& Picture() const { return picture_; }
  bool Stretched() const { return stretched_; }
  // Where the picture is drawn in the control; empty when there is none.
  QRect DrawnRect() const;
  // The memory the control holds for its picture: the picture and its stretched copy.
  qsizetype HeldBytes() const;

 signals:
  void DoubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Stretch();

  QImage picture_;
  bool stretched_ = false;
  QPixmap stretchedCopy_;  // the picture scaled to the control, when stretched
};

}  // namespace kavrel
