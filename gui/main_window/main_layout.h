// The main window's geometry rules as plain arithmetic: what every resize moves, where the
// window starts, and how a docked preview follows it.
//
// The rules work on the window's outer size W x H as the window was laid out: the client
// area plus a frame of 8 x 27 pixels (4-pixel borders and a 23-pixel caption at 96 dpi).
// Measuring from the client area keeps the layout inside the area the window really has,
// whatever frame a window manager draws; without one the two are the same.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kavrel {

inline constexpr QSize kDesignFrame{8, 27};
inline constexpr QSize kDesignOuterSize{512, 392};  // also the smallest size
inline constexpr QSize kDesignClientSize = kDesignOuterSize - kDesignFrame;

// The outer size the layout rules use for a client area of `client`.
inline QSize LayoutOuterSize(QSize client) { return client + kDesignFrame; }

// Where the window-level controls go for an outer size W x H.
struct WindowLayout {
  QSize input;               // the input group: W - 24, H - 239
  int outputWidth = 0;       // W - 24
  int outputTop = 0;         // H - 224
  int settingsWidth = 0;     // W - 24
  int settingsTop = 0;       // H - 168
  int bottomButtonsTop = 0;  // Start, Help, About, Exit: H - 72
  QPoint productLabel;       // left W - 148, top H - 77
  int statusBarTop = 0;      // H - 46
  int statusBarWidth = 0;    // W - 8
  friend bool operator==(const WindowLayout&, const WindowLayout&) = default;
};

WindowLayout LayOutWindow(QSize outer);

// Where the controls inside the input group go, from the group's size G as it came out.
struct InputGroupLayout {
  QSize inputList;           // G.width - 120, G.height - 57
  int buttonsLeft = 0;       // the four buttons and the Preview box: G.width - 90
  int iconsTop = 0;          // both icons: G.height - 37
  int firstInfoRowTop = 0;   // file name and date: G.height - 35
  int secondInfoRowTop = 0;  // file size and time: G.height - 19
  friend bool operator==(const InputGroupLayout&, const InputGroupLayout&) = default;
};

InputGroupLayout LayOutInputGroup(QSize group);

// The top-left corner that centres a window of outer size `outer` on `screen`.
QPoint CentredTopLeft(const QRect& screen, QSize outer);

// Where a docked preview at `preview` goes when the main window moves from `mainFrom` to
// `mainTo`: by the same offset, so the two stay together.
QPoint FollowedPreviewPosition(QPoint preview, QPoint mainFrom, QPoint mainTo);

// Where the preview opens, given the main window's outer rectangle, the preview's outer size
// and the screen's area: against the main window's right side with the tops level (its left
// at the main window's left plus outer width) when it fits on the screen there; else against
// the left side, tops level; else below the main window, then above it, lefts level. Where
// none fits it goes on the screen as near to the right side's place as it can, not docked.
// An empty screen area takes the right side's place.
struct PreviewPlace {
  QPoint topLeft;
  bool docked = true;  // it stands against one of the main window's sides
  friend bool operator==(const PreviewPlace&, const PreviewPlace&) = default;
};
PreviewPlace DockedPreviewPlace(const QRect& mainFrame, QSize preview, const QRect& screen);

}  // namespace kavrel
