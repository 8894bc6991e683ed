// TPreviewForm: the tool window that shows the picture selected in the main window's list.
//
// This is the window's frame: it loads and shows a picture, tells its size, opens against
// the main window and follows it while docked, and unticks the main window's Preview box
// when it closes. Snapping while the user drags it, the context menu and full screen come
// with the preview's own work.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;

namespace kavrel {

class TPreviewForm : public QWidget {
  Q_OBJECT

 public:
  explicit TPreviewForm(QWidget* parent = nullptr);

  // Loads the picture of `fileName` and shows it: at its own size and centred when it is
  // smaller than the display area both ways, stretched to the area otherwise. A file that
  // cannot be loaded leaves the window empty.
  void ShowPreview(const QString& fileName);
  // Empties the picture and the first status panel.
  void Clear();

  // True while the window sits against the main window and follows its moves.
  bool PreviewDocked() const { return previewDocked_; }
  void SetPreviewDocked(bool docked) { previewDocked_ = docked; }

  // Opens the window with its top-left corner at `topLeft`, in its normal state, Full Screen
  // off, docked.
  void ShowDocked(QPoint topLeft);
  // Moves the window by the main window's move, top first, then left.
  void FollowMainWindow(QPoint offset);

  QAction* FullScreenMenu() const { return fullScreenMenu_; }

 signals:
  // The window has closed (by its close box or its menu).
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowPicture();
  QLabel* AddPanel(int width);

  QLabel* previewImage_;
  QStatusBar* statusBar_;
  QLabel* pictureSize_;
  QLabel* displaySize_;
  QMenu* previewMenu_;
  QAction* fullScreenMenu_;
  QAction* closeMenu_;
  QImage picture_;
  bool stretched_ = false;
  bool previewDocked_ = false;
};

}  // namespace kavrel
