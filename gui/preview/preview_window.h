// TPreviewForm: the tool window that shows the picture selected in the main window's list.
//
// It shows the picture at its own size, centred, when the picture is smaller than the
// display area both ways, and stretched to the area otherwise; that choice is made when a
// picture is shown and kept while the window is resized. A two-panel status bar gives the
// picture's size and the display area's size. Its context menu and a double-click on the
// picture switch full screen on and off. While the user drags it, it snaps to the screen's
// edges and to the main window; against the main window it is docked and follows that
// window's moves. Closing it unticks the main window's Preview box.
//
// Pictures are decoded on a thread of their own (PreviewDecoder), at the smallest size the
// decoder can produce that still covers the display area.
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>

#include "gui/preview/jpeg_decoder.h"

class QAction;
class QLabel;
class QMenu;
class QStatusBar;

namespace kavrel {

class FileServices;
class GeometryChanges;
class PreviewDecoder;
class PreviewImage;

class TPreviewForm : public QWidget {
  Q_OBJECT

 public:
  // `files` read the pictures.
  explicit TPreviewForm(FileServices& files, QWidget* parent = nullptr);
  ~TPreviewForm() override;

  // Loads the picture of `fileName` and shows it. The picture is recognised by its content,
  // whatever its name. A file that cannot be loaded leaves the window empty at once. A
  // picture that can is decoded on the decoder's thread; until it is, the window keeps
  // showing the previous picture with its size, and then shows the new one with its size.
  void ShowPreview(const QString& fileName);
  // Empties the picture and the first status panel.
  void Clear();
  // Full screen on (maximised, the menu item ticked) or off (the normal size and place).
  void ToggleFullScreen();

  // True while the window sits against the main window and follows its moves.
  bool PreviewDocked() const { return previewDocked_; }

  // The main window, whose edges the preview snaps to.
  void SetMainWindow(const QWidget& mainWindow) { mainWindow_ = &mainWindow; }
  // Opens the window with its top-left corner at `topLeft`, in its normal state, Full Screen
  // off, and docked when it stands against the main window there.
  void ShowDocked(QPoint topLeft, bool docked = true);
  // Moves the window by the main window's move.
  void FollowMainWindow(QPoint offset);

  QAction* FullScreenMenu() const { return fullScreenMenu_; }
  const PreviewImage& Image() const { return *previewImage_; }
  // True from ShowPreview until its picture is on the screen (or the window was cleared).
  bool PictureLoading() const { return awaited_ != 0; }

 signals:
  // The window has closed (by its close box or its menu).
  void Closed();
  // The picture ShowPreview asked for is on the screen, or could not be decoded.
  void PictureLoaded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Windows tells the window where a drag step would put it before it moves (WM_MOVING),
  // and FormMove snaps that rectangle itself, so the window never stands unsnapped. Other
  // systems tell only where it went, which moveEvent snaps.
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QLabel* AddPanel(const char* name, int width, const char* largest);
  void FormResize();
  void FormMove();
  // The snapping of FormMove for the outer rectangle `proposed` (logical pixels) of one drag
  // step: where the window goes instead, docked or not.
  QRect SnapDragStep(const QRect& proposed);
  void ApplyFullScreen(bool on);

  QByteArray ReadPicture(const QString& fileName);
  void RequestPicture(QByteArray data, ScaleFactor scale);
  void PictureDecoded(quint64 id, const DecodedPicture& picture);
  void DecodeLargerWhenNeeded();

  void MoveByProgram(QPoint topLeft);
  void ExpectOwnMove(QPoint topLeft);
  bool TakeOwnMove(QPoint topLeft);
  void GeometrySettled(bool dragStep);

  FileServices& files_;
  PreviewImage* previewImage_;
  QStatusBar* statusBar_;
  QLabel* pictureSize_;
  QLabel* displaySize_;
  QMenu* previewMenu_;
  QAction* fullScreenMenu_;
  QAction* closeMenu_;
  PreviewDecoder* decoder_;

  // The picture being shown: its file, its true size, whether it is stretched, and the
  // scale it was last asked for at.
  QString fileName_;
  QSize trueSize_;
  bool stretched_ = false;
  ScaleFactor requestedScale_ = kFullSize;
  std::uint64_t lastRequest_ = 0;
  std::uint64_t awaited_ = 0;  // the request whose picture is still to come; 0 for none

  bool previewDocked_ = false;
  const QWidget* mainWindow_ = nullptr;
  // Where this program last put the window and the window system has not yet reported:
  // moves that are not the user's.
  std::deque<QPoint> ownMoves_;
  QPoint normalPlace_;  // where the window stood before full screen
  // What the window system changed since the event loop last came back.
  GeometryChanges* geometryChanges_;
};

}  // namespace kavrel
