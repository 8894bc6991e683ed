// Where the preview stands beside the main window, as plain arithmetic: where it opens
// docked to one of the main window's sides, and how it follows the main window's moves.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <span>

namespace kavrel {

// Where a docked preview at `preview` goes when the main window moves from `mainFrom` to
// `mainTo`: by the same offset, so the two stay together.
QPoint FollowedPreviewPosition(QPoint preview, QPoint mainFrom, QPoint mainTo);

// Where the preview opens, given the main window's outer rectangle, the preview's outer size
// and the screen's area: against the main window's right side with the tops level (its left
// at the main window's left plus outer width) when it fits on the screen there; else against
// the left side, tops level; else below the main window, then above it, lefts level. Where it
// fits on no side but the two fit on the screen side by side (or one above the other), the
// main window moves by as little as it takes for the preview to stand against its right side
// (or below it). Where even that cannot be, the preview goes on the screen, not docked, where
// it covers the fewest of the main window's `controls` (their rectangles on the screen), and
// of those the least area: each side's place moved onto the screen, the right side's first,
// then the screen's corners. An empty screen area takes the right side's place.
struct PreviewPlace {
  QPoint topLeft;
  bool docked = true;  // it stands against one of the main window's sides
  QPoint mainOffset;   // how far the main window moves first
  friend bool operator==(const PreviewPlace&, const PreviewPlace&) = default;
};
PreviewPlace DockedPreviewPlace(const QRect& mainFrame, QSize preview, const QRect& screen,
                                std::span<const QRect> controls = {});

}  // namespace kavrel
