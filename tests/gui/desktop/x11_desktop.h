// The X11 desktop a test runs on (tests/gui/desktop/desktop_session.sh), seen and worked from
// outside the program: what the window manager shows, and what a taskbar, a pager or the
// user's mouse and keyboard do to the program's windows.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QWidget;
struct xcb_connection_t;

namespace kavrel::testing {

class X11Desktop {
 public:
  // The desktop, or nothing (and `why` says why) when the test does not run on an X display
  // with a window manager.
  static std::unique_ptr<X11Desktop> Open(QString* why);
  ~X11Desktop();
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;

  // The window's rectangle on the screen with the frame the window manager drew round it.
  QRect OuterRect(const QWidget& window);
  QRect ScreenRect();
  // Whether the keyboard goes to the window (the X input focus is it or inside it).
  bool HasKeyboard(const QWidget& window);
  // Whether the window manager shows the window as minimised (iconic).
  bool Iconic(const QWidget& window);
  // Whether the window is on the screen: mapped, its frame too.
  bool Viewable(const QWidget& window);
  // What the window manager lets the user do with the window (_NET_WM_ALLOWED_ACTIONS), by
  // the actions' atom names: "_NET_WM_ACTION_MINIMIZE", ...
  QStringList AllowedActions(const QWidget& window);
  // The screen's area that windows may take (_NET_WORKAREA); the whole screen without one.
  QRect WorkArea();

  // What a taskbar does: asks the window manager to activate the window (and to bring it
  // back when it is minimised), or to close it as its close box does.
  void Activate(const QWidget& window);
  void Close(const QWidget& window);
  // What a window's minimise button asks of the window manager (WM_CHANGE_STATE, iconic).
  void Minimize(const QWidget& window);

  // The user's mouse and keyboard, through the X server (xdotool). False when xdotool is not
  // installed or failed.
  static bool HasXdotool();
  bool Xdotool(const QStringList& arguments);
  bool Click(QPoint at);
  bool DoubleClick(QPoint at);
  // Presses the left button at `from`, moves the pointer to `to` in steps, and lets go.
  bool Drag(QPoint from, QPoint to);
  bool Key(const QString& keys);

 private:
  explicit X11Desktop(xcb_connection_t* connection, std::uint32_t root);
  std::uint32_t Atom(const char* name);
  QString AtomName(std::uint32_t atom);
  std::uint32_t FrameOf(std::uint32_t window);
  void SendToRoot(std::uint32_t window, std::uint32_t type, const std::uint32_t (&data)[5]);

  xcb_connection_t* connection_;
  std::uint32_t root_;
};

}  // namespace kavrel::testing
