#include "gui/preview/preview_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMoveEvent>
#include <QScreen>
#include <QStatusBar>

#include <algorithm>

#include <optional>
#include <span>

#include "gui/common/geometry_changes.h"
#include "gui/common/path_text.h"
#include "gui/common/ui_fonts.h"
#include "gui/common/ui_text.h"
#include "gui/common/whole_files.h"
#include "gui/preview/preview_decoder.h"
#include "gui/preview/preview_drawing.h"
#include "gui/preview/preview_image.h"
#include "gui/preview/preview_snap.h"

namespace kavrel {

namespace {

constexpr char kCaption[] = "JPG Preview";
constexpr char kFullScreen[] = "&Full Screen";
constexpr char kClose[] = "&Close";
constexpr char kSizeSeparator[] = " x ";

constexpr QSize kMinimumSize{148, 148};
constexpr QPoint kInitialPosition{705, 106};
constexpr QSize kInitialClientSize{256, 211};
// The panels are as wide as the design has them, and wider where the largest size they tell
// would not fit in the font they are shown in: a JPEG's own limit for the picture, four
// digits each way for the display area of a full screen.
constexpr int kPictureSizePanel = 72;
constexpr int kDisplaySizePanel = 50;
constexpr char kLargestPictureSize[] = "65535 x 65535";
constexpr char kLargestDisplaySize[] = "9999 x 9999";
// Own moves the window system has not reported after this many more are forgotten: it
// placed the window elsewhere.
constexpr std::size_t kOwnMovesKept = 8;

QString SizeText(QSize size) {
  return QString::number(size.width()) + UiText(kSizeSeparator) + QString::number(size.height());
}

std::span<const std::uint8_t> Bytes(const QByteArray& data) {
  return {reinterpret_cast<const std::uint8_t*>(data.constData()),
          static_cast<std::size_t>(data.size())};
}

bool LargerThan(ScaleFactor a, ScaleFactor b) {
  return std::int64_t{a.num} * b.denom > std::int64_t{b.num} * a.denom;
}

}  // namespace

TPreviewForm::TPreviewForm(FileServices& files, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      files_(files) {
  setObjectName(QStringLiteral("PreviewForm"));
  setWindowTitle(UiText(kCaption));
  setFont(ControlFont());
  setMinimumSize(kMinimumSize);
  // It shows what the user picks in the main window and never takes the keyboard from it:
  // not when the Preview box opens it, nor when it comes back with the main window.
  setAttribute(Qt::WA_ShowWithoutActivating);

  previewImage_ = new PreviewImage(this);
  connect(previewImage_, &PreviewImage::DoubleClicked, this, &TPreviewForm::ToggleFullScreen);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("StatusBar"));
  statusBar_->setSizeGripEnabled(false);
  pictureSize_ = AddPanel("StatusPanel0", kPictureSizePanel, kLargestPictureSize);
  displaySize_ = AddPanel("StatusPanel1", kDisplaySizePanel, kLargestDisplaySize);

  previewMenu_ = new QMenu(this);
  previewMenu_->setObjectName(QStringLiteral("PreviewMenu"));
  fullScreenMenu_ = previewMenu_->addAction(UiText(kFullScreen));
  fullScreenMenu_->setObjectName(QStringLiteral("FullScreenMenu"));
  fullScreenMenu_->setCheckable(true);
  // The item ticks and unticks itself when chosen; the window follows its new state.
  connect(fullScreenMenu_, &QAction::triggered, this, &TPreviewForm::ApplyFullScreen);
  closeMenu_ = previewMenu_->addAction(UiText(kClose));
  closeMenu_->setObjectName(QStringLiteral("CloseMenu"));
  connect(closeMenu_, &QAction::triggered, this, &QWidget::close);

  geometryChanges_ = new GeometryChanges(this, [this](const GeometryChanges::Step& step) {
    GeometrySettled(step.moved && !step.resized);
  });
  decoder_ = new PreviewDecoder(this);
  connect(decoder_, &PreviewDecoder::Decoded, this, &TPreviewForm::PictureDecoded);

  resize(kInitialClientSize);
  MoveByProgram(kInitialPosition);
}

TPreviewForm::~TPreviewForm() = default;

QLabel* TPreviewForm::AddPanel(const char* name, int width, const char* largest) {
  auto* panel = new QLabel(statusBar_);
  panel->setObjectName(UiText(name));
  const QMargins margins = panel->contentsMargins();
  const int needed = panel->fontMetrics().horizontalAdvance(UiText(largest)) + margins.left() +
                     margins.right() + 2 * panel->margin();
  panel->setFixedWidth(std::max(width, needed));
  statusBar_->addWidget(panel);
  return panel;
}

// ---- The picture

QByteArray TPreviewForm::ReadPicture(const QString& fileName) {
  // A file that cannot be read shows as one that holds no picture.
  return ReadWholeFile(files_, PathBytes(fileName)).bytes;
}

void TPreviewForm::ShowPreview(const QString& fileName) {
  QByteArray data = ReadPicture(fileName);
  const JpegHeader header = ReadJpegHeader(Bytes(data));
  if (!header.ok) {
    Clear();
    return;
  }
  // Own size or stretched: decided here, on the picture's true size, and kept until the
  // next picture.
  fileName_ = fileName;
  trueSize_ = header.size;
  stretched_ = !DrawnAtOwnSize(header.size, size());
  requestedScale_ = stretched_ ? CoveringScale(header.size, PreviewDisplayArea(size())) : kFullSize;
  // The picture on the screen and its size stay until the new one is decoded; then both
  // change at once, so the window never tells one picture's size under another.
  RequestPicture(std::move(data), requestedScale_);
}

void TPreviewForm::Clear() {
  awaited_ = 0;
  fileName_.clear();
  trueSize_ = QSize();
  previewImage_->ClearPicture();
  pictureSize_->clear();
}

void TPreviewForm::RequestPicture(QByteArray data, ScaleFactor scale) {
  awaited_ = ++lastRequest_;
  decoder_->Decode(awaited_, std::move(data), scale);
}

void TPreviewForm::PictureDecoded(quint64 id, const DecodedPicture& picture) {
  if (id != awaited_) return;  // a later request, or Clear, came in between
  if (picture.image.isNull()) {
    Clear();
  } else {
    awaited_ = 0;
    previewImage_->SetPicture(picture.image, stretched_);
    pictureSize_->setText(SizeText(trueSize_));
  }
  emit PictureLoaded();
}

void TPreviewForm::DecodeLargerWhenNeeded() {
  if (!stretched_ || fileName_.isEmpty()) return;
  const ScaleFactor needed = CoveringScale(trueSize_, previewImage_->size());
  if (!LargerThan(needed, requestedScale_)) return;
  // The picture was decoded for a smaller window; it is read again and decoded larger.
  // Until then the smaller one is stretched.
  QByteArray data = ReadPicture(fileName_);
  if (ReadJpegHeader(Bytes(data)).size != trueSize_) return;  // not the same picture now
  requestedScale_ = needed;
  RequestPicture(std::move(data), needed);
}

// ---- Full screen, menu and closing

void TPreviewForm::ToggleFullScreen() {
  fullScreenMenu_->setChecked(!fullScreenMenu_->isChecked());
  ApplyFullScreen(fullScreenMenu_->isChecked());
}

void TPreviewForm::ApplyFullScreen(bool on) {
  if (on) {
    normalPlace_ = pos();
    showMaximized();
  } else {
    // The window system puts the window back; that move is not the user's.
    ExpectOwnMove(normalPlace_);
    showNormal();
  }
}

void TPreviewForm::contextMenuEvent(QContextMenuEvent* event) {
  previewMenu_->popup(event->globalPos());
}

void TPreviewForm::closeEvent(QCloseEvent* event) {
  // Unticking the main window's box asks this window to close again while it closes; Qt
  // ignores a close request during closing, so the second one has no effect.
  QWidget::closeEvent(event);
  emit Closed();
}

// ---- Size and place

void TPreviewForm::FormResize() {
  const QSize area = PreviewDisplayArea(size());
  previewImage_->setGeometry(0, 0, area.width(), area.height());
  statusBar_->setGeometry(0, area.height(), width(), kPreviewStatusBarHeight);
  displaySize_->setText(SizeText(previewImage_->size()));
  DecodeLargerWhenNeeded();
}

void TPreviewForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
  geometryChanges_->Resized();
}

void TPreviewForm::ShowDocked(QPoint topLeft, bool docked) {
  const bool fullScreen = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
  const QSize normalSize = normalGeometry().size();
  // Leaving full screen puts the window back at its normal place first: not the user's move.
  if (fullScreen) ExpectOwnMove(normalPlace_);
  setWindowState(windowState() &
                 ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  // A window closed in full screen has no window system to give its normal size back.
  if (fullScreen && normalSize.isValid()) resize(normalSize);
  fullScreenMenu_->setChecked(false);
  MoveByProgram(topLeft);
  previewDocked_ = docked;
  show();
  raise();
}

void TPreviewForm::FollowMainWindow(QPoint offset) { MoveByProgram(pos() + offset); }

void TPreviewForm::MoveByProgram(QPoint topLeft) {
  ExpectOwnMove(topLeft);
  move(topLeft);
}

void TPreviewForm::ExpectOwnMove(QPoint topLeft) {
  ownMoves_.push_back(topLeft);
  while (ownMoves_.size() > kOwnMovesKept) ownMoves_.pop_front();
}

bool TPreviewForm::TakeOwnMove(QPoint topLeft) {
  for (auto move = ownMoves_.begin(); move != ownMoves_.end(); ++move) {
    if (*move != topLeft) continue;
    ownMoves_.erase(ownMoves_.begin(), move + 1);
    return true;
  }
  return false;
}

void TPreviewForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (TakeOwnMove(pos())) return;
  geometryChanges_->Moved();
}

void TPreviewForm::GeometrySettled(bool dragStep) {
  // A move that came with a new size is the user resizing the window by its left or top
  // edge; maximising and restoring are no drag either.
  if (!dragStep || !isVisible() ||
      (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
    return;
  }
  FormMove();
}

void TPreviewForm::FormMove() {
  const QRect proposed = frameGeometry();
  const QRect snapped = SnapDragStep(proposed);
  if (snapped.topLeft() != proposed.topLeft()) MoveByProgram(snapped.topLeft());
}

QRect TPreviewForm::SnapDragStep(const QRect& proposed) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return proposed;
  std::optional<QRect> mainFrame;
  if (mainWindow_ != nullptr) mainFrame = mainWindow_->frameGeometry();
  const SnapResult snapped = SnapPreview(proposed, screen->geometry(), mainFrame);
  previewDocked_ = snapped.docked;
  return snapped.window;
}

}  // namespace kavrel
