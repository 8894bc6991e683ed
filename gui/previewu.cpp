/*
 * Shows one picture above a two-panel status bar in a small tool window laid out by hand, without
 * Qt layouts. ShowPreview loads picture_ unscaled and decides stretched_; ShowPicture turns both
 * into the label's pixmap, and resizeEvent runs it again for the new area. ShowDocked and
 * FollowMainWindow place the window for its owner.
 */
#include "gui/previewu.h"

#include <QAction>
#include <QCloseEvent>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QStatusBar>

#include "gui/ui_fonts.h"

namespace kavrel {

namespace {

constexpr char kCaption[] = "JPG Preview";
constexpr char kFullScreen[] = "&Full Screen";
constexpr char kClose[] = "&Close";

constexpr QSize kMinimumSize{148, 148};
constexpr QPoint kInitialPosition{705, 106};
constexpr QSize kInitialClientSize{256, 211};
constexpr int kStatusBarHeight = 19;
constexpr int kPictureSizePanel = 72;
constexpr int kDisplaySizePanel = 50;

QString SizeText(QSize size) {
  return QString::number(size.width()) + QStringLiteral(" x ") + QString::number(size.height());
}

}  // namespace

TPreviewForm::TPreviewForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("PreviewForm"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setFont(ControlFont());
  setMinimumSize(kMinimumSize);

  previewImage_ = new QLabel(this);
  previewImage_->setObjectName(QStringLiteral("PreviewImage"));
  previewImage_->setAlignment(Qt::AlignCenter);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("StatusBar"));
  statusBar_->setSizeGripEnabled(false);
  pictureSize_ = AddPanel(kPictureSizePanel);
  displaySize_ = AddPanel(kDisplaySizePanel);

  previewMenu_ = new QMenu(this);
  previewMenu_->setObjectName(QStringLiteral("PreviewMenu"));
  fullScreenMenu_ = previewMenu_->addAction(QString::fromLatin1(kFullScreen));
  fullScreenMenu_->setObjectName(QStringLiteral("FullScreenMenu"));
  fullScreenMenu_->setCheckable(true);
  closeMenu_ = previewMenu_->addAction(QString::fromLatin1(kClose));
  closeMenu_->setObjectName(QStringLiteral("CloseMenu"));
  // Goes through close(), so the menu entry reaches closeEvent and emits Closed too.
  connect(closeMenu_, &QAction::triggered, this, &QWidget::close);

  resize(kInitialClientSize);
  move(kInitialPosition);
}

QLabel* TPreviewForm::AddPanel(int width) {
  auto* panel = new QLabel(statusBar_);
  panel->setFixedWidth(width);
  statusBar_->addWidget(panel);
  return panel;
}

void TPreviewForm::ShowPreview(const QString& fileName) {
  previewImage_->hide();
  QImageReader reader(fileName);
  picture_ = reader.read();
  if (picture_.isNull()) {
    Clear();
  } else {
    pictureSize_->setText(SizeText(picture_.size()));
  }
  // Computed from the window, by the same sum as in resizeEvent, since the label may not have been
  // laid out yet.
  const QSize area(width(), height() - kStatusBarHeight);
  // Both sides must be strictly smaller: in an area of 256 x 192, a 255 x 191 picture keeps its
  // size while 256 x 100 is stretched. Later resizes keep this choice. A null picture measures 0 x
  // 0 and gives false.
  stretched_ = !(picture_.width() < area.width() && picture_.height() < area.height());
  ShowPicture();
  previewImage_->show();
}

void TPreviewForm::Clear() {
  picture_ = QImage();
  pictureSize_->clear();
  ShowPicture();
}

void TPreviewForm::ShowPicture() {
  if (picture_.isNull()) {
    previewImage_->clear();
    return;
  }
  // Scaling starts from the unscaled picture_ each time, so repeated resizes do not add up losses.
  const QSize area = previewImage_->size();
  const QImage shown =
      stretched_ ? picture_.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 : picture_;
  previewImage_->setPixmap(QPixmap::fromImage(shown));
}

void TPreviewForm::ShowDocked(QPoint topLeft) {
  setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  fullScreenMenu_->setChecked(false);
  move(topLeft);
  previewDocked_ = true;
  show();
  raise();
}

void TPreviewForm::FollowMainWindow(QPoint offset) {
  move(x(), y() + offset.y());
  // Reads y() afresh, so the top set by the first move is kept.
  move(x() + offset.x(), y());
}

void TPreviewForm::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // Qt hides the window after this handler returns, so directly connected slots still find it
  // visible.
  emit Closed();
}

void TPreviewForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The label needs its new size before ShowPicture, which scales to it. A 256 x 211 window leaves
  // 211 - 19 = 192 rows for the picture.
  previewImage_->setGeometry(0, 0, width(), height() - kStatusBarHeight);
  statusBar_->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
  displaySize_->setText(SizeText(previewImage_->size()));
  ShowPicture();
}

}  // namespace kavrel
