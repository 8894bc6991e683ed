// The fonts of Windows.
#include "gui/common/font_choices.h"

namespace kavrel {

namespace {

// MS Sans Serif itself is a bitmap font, of which Qt draws the 10-point size whatever size
// is asked for; Microsoft Sans Serif, on every Windows, is its outline successor with the
// same widths at 8 points. Arial at 10 pixels fits as on Linux; Wine without Windows' fonts
// has the Linux ones.
constexpr FontChoice kControlFonts[] = {
    {"Microsoft Sans Serif", 8, SizeUnit::kPoints},
    {"Arial", 10},
    {"Liberation Sans", 10},
};
constexpr FontChoice kSerifFonts[] = {{"Times New Roman", 24}, {"Liberation Serif", 24}};

}  // namespace

std::span<const FontChoice> ControlFontChoices() { return kControlFonts; }
std::span<const FontChoice> SerifFontChoices() { return kSerifFonts; }

}  // namespace kavrel
