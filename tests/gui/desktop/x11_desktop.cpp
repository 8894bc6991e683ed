/*
 * Asks the X server directly about a Qt program's windows and acts on them as a user or taskbar
 * would. Queries go over an xcb connection separate from Qt's, so the answers show what the server
 * and the window manager hold, not what Qt believes. Requests to the window manager are client
 * messages to the root window, while mouse and keyboard input goes through the xdotool program.
 * Neither waits for the windows to react, so a caller has to poll for the result.
 */
#include "tests/gui/desktop/x11_desktop.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace kavrel::testing {

namespace {

// The event mask a window manager listens to on the root window for client messages.
constexpr std::uint32_t kToManager =
    XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
// _NET_ACTIVE_WINDOW's source indication: a pager or taskbar, as the user's click there.
constexpr std::uint32_t kFromPager = 2;
// WM_STATE's iconic state.
constexpr std::uint32_t kIconicState = 3;

}  // namespace

// Returns null with the reason in *why when a desktop test cannot run here. The checks go from
// cheap to costly: environment, Qt platform, connection, then window manager.
std::unique_ptr<X11Desktop> X11Desktop::Open(QString* why) {
  if (const char* missing = std::getenv("KAVREL_DESKTOP_MISSING")) {
    *why = QStringLiteral(
               "needs an X display with a window manager; not installed: %1 "
               "(scripts/install-deps installs them)")
               .arg(QString::fromLocal8Bit(missing));
    return nullptr;
  }
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    *why = QStringLiteral(
        "needs an X display with a window manager: run it through "
        "tests/gui/desktop/desktop_session.sh (ctest does)");
    return nullptr;
  }
  int screenNumber = 0;
  // The null display name makes xcb use DISPLAY, and screenNumber receives the screen that name
  // selects.
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    // xcb_connect returns an object even when it fails, and that object still has to be released.
    xcb_disconnect(connection);
    *why = QStringLiteral("cannot connect to the X display");
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  // From here the object owns the connection, so the early return below closes it too.
  std::unique_ptr<X11Desktop> desktop(new X11Desktop(connection, screens.data->root));
  // A window manager that follows the desktop conventions marks the root window.
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, desktop->root_, desktop->Atom("_NET_SUPPORTING_WM_CHECK"),
                       XCB_ATOM_WINDOW, 0, 1);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  // The length is in bytes: 4 is exactly one window id. A missing property gives 0.
  const bool managed = reply != nullptr && xcb_get_property_value_length(reply) == 4;
  std::free(reply);
  if (!managed) {
    *why = QStringLiteral("no window manager runs on the X display");
    return nullptr;
  }
  return desktop;
}

X11Desktop::X11Desktop(xcb_connection_t* connection, std::uint32_t root)
    : connection_(connection), root_(root) {}

X11Desktop::~X11Desktop() { xcb_disconnect(connection_); }

// Interns the name, creating the atom if the server does not have it yet. A failed request gives
// XCB_ATOM_NONE.
std::uint32_t X11Desktop::Atom(const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
  const std::uint32_t atom = reply != nullptr ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// Climbs from the client window until the parent is the root: with root > frame > client it
// returns the frame, and for an unframed window the window itself. If a query fails, the last
// window reached is returned.
std::uint32_t X11Desktop::FrameOf(std::uint32_t window) {
  // The window manager puts a client window into a frame of its own, a child of the root.
  for (;;) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
    if (tree == nullptr) return window;
    const std::uint32_t parent = tree->parent;
    std::free(tree);
    if (parent == root_ || parent == XCB_WINDOW_NONE) return window;
    window = parent;
  }
}

// The frame is a child of the root, so its position is already in screen coordinates. X leaves the
// border out of the width and height, so it is added on both sides: 400 wide with a border of 1
// gives 402. An unanswered query gives a null rectangle.
QRect X11Desktop::OuterRect(const QWidget& window) {
  const std::uint32_t frame = FrameOf(static_cast<std::uint32_t>(window.winId()));
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, frame), nullptr);
  if (geometry == nullptr) return {};
  const int border = geometry->border_width;
  const QRect outer(geometry->x, geometry->y, geometry->width + 2 * border,
                    geometry->height + 2 * border);
  std::free(geometry);
  return outer;
}

QRect X11Desktop::ScreenRect() {
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr);
  if (geometry == nullptr) return {};
  const QRect screen(0, 0, geometry->width, geometry->height);
  std::free(geometry);
  return screen;
}

// Climbs from the focused window towards the root and succeeds on meeting the client window. A
// focus on the frame alone does not count, because the frame lies above the client.
bool X11Desktop::HasKeyboard(const QWidget& window) {
  xcb_get_input_focus_reply_t* focus =
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
  if (focus == nullptr) return false;
  std::uint32_t focused = focus->focus;
  std::free(focus);
  const auto client = static_cast<std::uint32_t>(window.winId());
  // The focus may rest on the client window or on a window inside it.
  while (focused != XCB_WINDOW_NONE && focused != root_) {
    if (focused == client) return true;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, focused), nullptr);
    // Also ends the climb when the focus value is no real window, such as PointerRoot, or the
    // window has just gone.
    if (tree == nullptr) return false;
    focused = tree->parent;
    std::free(tree);
  }
  return false;
}

// WM_STATE is both the property's name and its type. A window without it, as before the window
// manager has taken it on, counts as not iconic.
bool X11Desktop::Iconic(const QWidget& window) {
  const std::uint32_t state = Atom("WM_STATE");
  const xcb_get_property_cookie_t cookie = xcb_get_property(
      connection_, 0, static_cast<std::uint32_t>(window.winId()), state, state, 0, 2);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
  bool iconic = false;
  if (reply != nullptr && xcb_get_property_value_length(reply) >= 4) {
    // The state is the first 32-bit value of the property; the icon window follows it.
    iconic = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)) == kIconicState;
  }
  std::free(reply);
  return iconic;
}

// Viewable means that the window and all its ancestors are mapped, so a client whose frame is
// unmapped is not viewable even if it is still mapped itself.
bool X11Desktop::Viewable(const QWidget& window) {
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      connection_,
      xcb_get_window_attributes(connection_, static_cast<std::uint32_t>(window.winId())), nullptr);
  const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  return viewable;
}

QString X11Desktop::AtomName(std::uint32_t atom) {
  xcb_get_atom_name_reply_t* reply =
      xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr);
  if (reply == nullptr) return {};
  // The name in the reply is not null-terminated, so its length must be passed.
  const QString name =
      QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
  std::free(reply);
  return name;
}

// Reads up to 64 atoms and asks the server for each one's name. Without the property the list is
// empty.
QStringList X11Desktop::AllowedActions(const QWidget& window) {
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection_, 0, static_cast<std::uint32_t>(window.winId()),
                       Atom("_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM, 0, 64);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
  QStringList actions;
  if (reply != nullptr) {
    const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    for (int i = 0; i < count; ++i) actions.push_back(AtomName(atoms[i]));
  }
  std::free(reply);
  return actions;
}

QRect X11Desktop::WorkArea() {
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection_, 0, root_, Atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
  // The whole screen stands in when the window manager publishes no work area.
  QRect area = ScreenRect();
  // The property has four 32-bit values (x, y, width, height) for each virtual desktop; these 16
  // bytes are the first desktop's.
  if (reply != nullptr && xcb_get_property_value_length(reply) >= 16) {
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    area = QRect(static_cast<int>(values[0]), static_cast<int>(values[1]),
                 static_cast<int>(values[2]), static_cast<int>(values[3]));
  }
  std::free(reply);
  return area;
}

// The event is delivered to the root, where the window manager listens, while message.window names
// the window it concerns.
void X11Desktop::SendToRoot(std::uint32_t window, std::uint32_t type,
                            const std::uint32_t (&data)[5]) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  for (int i = 0; i < 5; ++i) message.data.data32[i] = data[i];
  xcb_send_event(connection_, 0, root_, kToManager, reinterpret_cast<const char*>(&message));
  // xcb buffers requests and no reply is awaited here, so without the flush the message could stay
  // unsent.
  xcb_flush(connection_);
}

void X11Desktop::Activate(const QWidget& window) {
  SendToRoot(static_cast<std::uint32_t>(window.winId()), Atom("_NET_ACTIVE_WINDOW"),
             {kFromPager, XCB_CURRENT_TIME, 0, 0, 0});
}

void X11Desktop::Close(const QWidget& window) {
  // Here the timestamp comes before the source indication, the reverse of _NET_ACTIVE_WINDOW.
  SendToRoot(static_cast<std::uint32_t>(window.winId()), Atom("_NET_CLOSE_WINDOW"),
             {XCB_CURRENT_TIME, kFromPager, 0, 0, 0});
}

void X11Desktop::Minimize(const QWidget& window) {
  SendToRoot(static_cast<std::uint32_t>(window.winId()), Atom("WM_CHANGE_STATE"),
             {kIconicState, 0, 0, 0, 0});
}

bool X11Desktop::HasXdotool() {
  return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

// Blocks for up to 10 seconds without running the event loop, so the program's own windows handle
// the input only after this returns. True means that xdotool exited with code 0, not that a window
// has reacted.
bool X11Desktop::Xdotool(const QStringList& arguments) {
  if (!HasXdotool()) return false;
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), arguments);
  return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit &&
         xdotool.exitCode() == 0;
}

bool X11Desktop::Click(QPoint at) {
  return Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                  QStringLiteral("click"), QStringLiteral("1")});
}

bool X11Desktop::DoubleClick(QPoint at) {
  return Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                  QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                  QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
}

// The whole drag is one xdotool run, with short sleeps so that the pointer is seen to move while
// the button is down.
bool X11Desktop::Drag(QPoint from, QPoint to) {
  QStringList steps = {QStringLiteral("mousemove"), QString::number(from.x()),
                       QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")};
  constexpr int kSteps = 10;
  for (int step = 1; step <= kSteps; ++step) {
    // Multiplying before dividing makes the last step land exactly on the target: for a move of
    // (60, 40) the steps are (6, 4), (12, 8) and so on to (60, 40).
    const QPoint at = from + (to - from) * step / kSteps;
    steps << QStringLiteral("sleep") << QStringLiteral("0.03") << QStringLiteral("mousemove")
          << QString::number(at.x()) << QString::number(at.y());
  }
  steps << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mouseup")
        << QStringLiteral("1");
  return Xdotool(steps);
}

// The key goes to whichever window has the keyboard, so the caller must make sure of the focus
// first.
bool X11Desktop::Key(const QString& keys) { return Xdotool({QStringLiteral("key"), keys}); }

}  // namespace kavrel::testing
