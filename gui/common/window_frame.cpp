#include "gui/common/window_frame.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include "gui/common/screen_placement.h"

namespace kavrel {

namespace {

QMargins OwnFrame(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle != nullptr ? handle->frameMargins() : QMargins();
}

// The frame the window manager has drawn around `window`, once it has built it; none until
// then. While a window manager is still building a frame, the frame may stand smaller than
// the window inside it for a moment (openbox starts from a 1 x 1 one), which gives margins
// below zero: that is no frame yet either.
QMargins BuiltFrame(const QWidget& window) {
  const QMargins frame = OwnFrame(window);
  const bool built =
      frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0;
  return built ? frame : QMargins();
}

// The available area of the screen `over` stands on (the one that holds most of it), without
// taskbars and panels; empty without a screen.
QRect AvailableAreaUnder(const QWidget& over) {
  const QRect frame = over.frameGeometry();
  const QScreen* best = nullptr;
  qint64 bestArea = -1;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect shared = screen->geometry().intersected(frame);
    const qint64 area = shared.isEmpty() ? 0 : qint64{shared.width()} * shared.height();
    if (area > bestArea) {
      best = screen;
      bestArea = area;
    }
  }
  if (bestArea <= 0)
    best = over.screen() != nullptr ? over.screen() : QGuiApplication::primaryScreen();
  return best != nullptr ? best->availableGeometry() : QRect();
}

// Centred over `over`, on the screen's available area.
QPoint PlaceOver(const QWidget& over, QSize outer) {
  return KeptInside(CentredTopLeft(over.frameGeometry(), outer), outer, AvailableAreaUnder(over));
}

// How long a window manager may take to frame a window it has been asked to show, and how
// often the window is looked at meanwhile.
constexpr qint64 kFramingTimeMs = 1000;
constexpr int kFramingCheckMs = 10;

// Where a window keeps the frame it was last seen with: a hidden window has none, and the
// window manager gives it the same one when it shows again.
constexpr char kKnownFrameProperty[] = "kavrelKnownFrame";

QMargins KnownFrame(const QWidget& window) {
  return window.property(kKnownFrameProperty).value<QMargins>();
}

// Watches a window just shown until the window manager has framed it, then centres it over
// its companion by the frame it got, and remembers that frame. Goes away after that, or
// once the time is up.
class CentringOnFrame final : public QObject {
 public:
  CentringOnFrame(QWidget& window, const QWidget& over)
      : QObject(&window), window_(window), over_(&over) {
    since_.start();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CentringOnFrame::Check);
    timer->start(kFramingCheckMs);
  }

 private:
  void Check() {
    const QMargins frame = BuiltFrame(window_);
    if (frame.isNull() || over_ == nullptr) {
      if (since_.elapsed() > kFramingTimeMs || over_ == nullptr) deleteLater();
      return;
    }
    window_.setProperty(kKnownFrameProperty, QVariant::fromValue(frame));
    // Placed by the frame just read, not by the window's frameGeometry(): the widget learns
    // of its frame only when it handles its next move event, which on a busy machine may
    // come after this check, and until then it takes its frame to be none (or the old
    // one). Moving it by that, as move() would, sets it off centre by the frame's height.
    const QPoint placed = PlaceOver(*over_, window_.size().grownBy(frame));
    const QPoint inside = placed + QPoint(frame.left(), frame.top());
    if (window_.geometry().topLeft() != inside) window_.setGeometry(QRect(inside, window_.size()));
    deleteLater();
  }

  QWidget& window_;
  QPointer<const QWidget> over_;
  QElapsedTimer since_;
};

}  // namespace

QMargins ExpectedFrameMargins(const QWidget& window, const QWidget& framed) {
  const QMargins own = OwnFrame(window);
  if (!own.isNull()) return own;
  const QMargins known = KnownFrame(window);
  return known.isNull() ? OwnFrame(framed) : known;
}

QSize ExpectedOuterSize(const QWidget& window, const QWidget& framed) {
  return window.size().grownBy(ExpectedFrameMargins(window, framed));
}

void CentreOver(QWidget& window, const QWidget& over) {
  window.move(PlaceOver(over, ExpectedOuterSize(window, over)));
  if (BuiltFrame(window).isNull()) new CentringOnFrame(window, over);
}

}  // namespace kavrel
