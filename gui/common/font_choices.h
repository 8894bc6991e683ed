// The fonts the windows are drawn in, by the system's names for them: for the controls and for
// the product label, each a list of choices in order of preference, of which the first one
// installed is taken (ui_fonts.h).
#pragma once

#include <span>

namespace kavrel {

enum class SizeUnit { kPixels, kPoints };

struct FontChoice {
  const char* family;
  int size;
  SizeUnit unit = SizeUnit::kPixels;
};

std::span<const FontChoice> ControlFontChoices();
std::span<const FontChoice> SerifFontChoices();

}  // namespace kavrel
