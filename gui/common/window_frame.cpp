#include "gui/common/window_frame.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include "gui/main_window/main_layout.h"

namespace kavrel {

namespace {

QMargins OwnFrame(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle != nullptr ? handle->frameMargins() : QMargins();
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
    const QMargins frame = OwnFrame(window_);
    if (frame.isNull() || over_ == nullptr) {
      if (since_.elapsed() > kFramingTimeMs || over_ == nullptr) deleteLater();
      return;
    }
    window_.setProperty(kKnownFrameProperty, QVariant::fromValue(frame));
    const QPoint placed = PlaceOver(*over_, window_.frameGeometry().size());
    if (window_.frameGeometry().topLeft() != placed) window_.move(placed);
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
  if (OwnFrame(window).isNull()) new CentringOnFrame(window, over);
}

}  // namespace kavrel
