#include "gui/common/window_frame.h"

#include <QElapsedTimer>
#include <QPointer>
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
    const QPoint centred = CentredTopLeft(over_->frameGeometry(), window_.frameGeometry().size());
    if (window_.frameGeometry().topLeft() != centred) window_.move(centred);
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
  window.move(CentredTopLeft(over.frameGeometry(), ExpectedOuterSize(window, over)));
  if (OwnFrame(window).isNull()) new CentringOnFrame(window, over);
}

}  // namespace kavrel
