// The main window's geometry as designed and its rules as plain arithmetic: where every
// control stands and what every resize moves.
//
// The rules work on the window's outer size W x H as the window was laid out: the client
// area plus a frame of 8 x 27 pixels (4-pixel borders and a 23-pixel caption at 96 dpi).
// Measuring from the client area keeps the layout inside the area the window really has,
// whatever frame a window manager draws; without one the two are the same. A control that
// moves or grows does so by as much as the window has grown beyond its design size, so at
// the design size every control stands where the design puts it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kavrel {

inline constexpr QSize kDesignFrame{8, 27};
inline constexpr QSize kDesignOuterSize{512, 392};  // also the smallest size
inline constexpr QSize kDesignClientSize = kDesignOuterSize - kDesignFrame;

// The window as designed, at its design size: each control's left, top, width and height
// within its parent (the window, or the group it stands in). The rules below move them from
// there as the window grows.
namespace main_design {

inline constexpr QRect kInputGeometry{8, 8, 488, 153};
inline constexpr QRect kInputListGeometry{16, 16, 368, 96};
inline constexpr QRect kAddFilesGeometry{398, 16, 75, 23};
inline constexpr QRect kAddFolderGeometry{398, 46, 75, 23};
inline constexpr QRect kRemoveGeometry{398, 76, 75, 23};
inline constexpr QRect kRemoveAllGeometry{398, 106, 75, 23};
inline constexpr QRect kPreviewGeometry{398, 132, 63, 17};
inline constexpr QRect kJpgIconGeometry{16, 116, 32, 32};
inline constexpr QRect kKavrelIconGeometry{352, 116, 32, 32};
inline constexpr QPoint kFileNameCaptionPosition{56, 118};
inline constexpr QPoint kFileSizeCaptionPosition{56, 134};
inline constexpr QPoint kFileNamePosition{112, 118};
inline constexpr QPoint kFileSizePosition{112, 134};
inline constexpr QPoint kFileDateCaptionPosition{245, 118};
inline constexpr QPoint kFileTimeCaptionPosition{245, 134};
inline constexpr QPoint kFileDatePosition{293, 118};
inline constexpr QPoint kFileTimePosition{293, 134};

// As wide as the other groups: the form was drawn one pixel wider, which its layout took
// back before the window was first shown.
inline constexpr QRect kOutputGeometry{8, 168, 488, 49};
inline constexpr QRect kOutputPathGeometry{16, 18, 273, 21};
inline constexpr QRect kBrowseGeometry{289, 17, 75, 23};
inline constexpr QRect kSameOutputGeometry{376, 21, 97, 17};

inline constexpr QRect kSettingsGeometry{8, 224, 488, 89};
inline constexpr QRect kBackupGeometry{16, 24, 113, 17};
inline constexpr QRect kKeepDateGeometry{16, 40, 145, 17};
inline constexpr QRect kOverwriteGeometry{16, 56, 129, 17};
inline constexpr QRect kMoreInfoGeometry{176, 24, 145, 17};
inline constexpr QRect kBeepWhenDoneGeometry{176, 40, 105, 17};
inline constexpr QPoint kCorruptCaptionPosition{344, 16};
inline constexpr QRect kIgnoreCorruptGeometry{344, 32, 113, 17};
inline constexpr QRect kDeleteCorruptGeometry{344, 48, 113, 17};

inline constexpr QRect kStartGeometry{8, 320, 75, 23};
inline constexpr QRect kHelpGeometry{96, 320, 75, 23};
inline constexpr QRect kAboutGeometry{184, 320, 75, 23};
inline constexpr QRect kExitGeometry{272, 320, 75, 23};
inline constexpr QRect kKavrelLabelGeometry{364, 315, 129, 28};
inline constexpr QRect kStatusBarGeometry{0, 346, 504, 19};
inline constexpr int kActivityPanelWidth = 300;

}  // namespace main_design

// The outer size the layout rules use for a client area of `client`.
inline QSize LayoutOuterSize(QSize client) { return client + kDesignFrame; }

// Where the window-level controls go for an outer size W x H.
struct WindowLayout {
  QSize input;               // the input group: grows both ways (W - 24, H - 239)
  int outputWidth = 0;       // the output group grows wider (W - 24)
  int outputTop = 0;         // and follows the bottom edge (H - 224)
  int settingsWidth = 0;     // the settings group likewise (W - 24)
  int settingsTop = 0;       // (H - 168)
  int bottomButtonsTop = 0;  // Start, Help, About, Exit follow the bottom edge (H - 72)
  QPoint productLabel;       // the product label follows the bottom right corner
  int statusBarTop = 0;      // the status bar follows the bottom edge (H - 46)
  int statusBarWidth = 0;    // and grows wider (W - 8)
  friend bool operator==(const WindowLayout&, const WindowLayout&) = default;
};

WindowLayout LayOutWindow(QSize outer);

// Where the controls inside the input group go, from the group's size G as it came out.
struct InputGroupLayout {
  QSize inputList;           // grows both ways (G.width - 120, G.height - 57)
  int buttonsLeft = 0;       // the four buttons and the Preview box follow the right edge
  int iconsTop = 0;          // both icons follow the bottom edge
  int firstInfoRowTop = 0;   // and so do the file information's rows: name and date,
  int secondInfoRowTop = 0;  // size and time
  friend bool operator==(const InputGroupLayout&, const InputGroupLayout&) = default;
};

InputGroupLayout LayOutInputGroup(QSize group);

}  // namespace kavrel
