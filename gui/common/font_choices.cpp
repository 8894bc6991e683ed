// The fonts of a Linux desktop: Liberation's, with the fonts of the same widths after them.
#include "gui/common/font_choices.h"

namespace kavrel {

namespace {

constexpr FontChoice kControlFonts[] = {
    {"Liberation Sans", 10},       {"Arimo", 10},      {"Nimbus Sans", 10},
    {"DejaVu Sans Condensed", 10}, {"DejaVu Sans", 9},
};
constexpr FontChoice kSerifFonts[] = {
    {"Liberation Serif", 24}, {"Tinos", 24}, {"Nimbus Roman", 24}, {"DejaVu Serif", 24}};

}  // namespace

std::span<const FontChoice> ControlFontChoices() { return kControlFonts; }
std::span<const FontChoice> SerifFontChoices() { return kSerifFonts; }

}  // namespace kavrel
