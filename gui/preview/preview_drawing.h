// How the preview window draws its picture: at its own size, centred, when it fits the
// window, and stretched over the whole display area otherwise.
#pragma once

#include <QRect>
#include <QSize>

namespace kavrel {

// The preview's status bar, below the display area.
inline constexpr int kPreviewStatusBarHeight = 19;

// The display area of a window whose client area is `client`: all of it above the status
// bar.
QSize PreviewDisplayArea(QSize client);

// Whether a picture of `picture` pixels is drawn at its own size in a window whose client
// area is `client`: it must be narrower than the client area and lower than the display
// area, both strictly. Otherwise it is stretched to the display area, its aspect ratio not
// kept.
bool DrawnAtOwnSize(QSize picture, QSize client);

// Where a picture drawn at its own size stands in `area`: centred, and cut off on both
// sides where the area has become smaller than the picture.
QRect OwnSizeRect(QSize picture, QSize area);

}  // namespace kavrel
