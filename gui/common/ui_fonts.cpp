#include "gui/common/ui_fonts.h"

#include <QFontInfo>
#include <QString>

#include <span>

#include "gui/common/ui_text.h"

namespace kavrel {

namespace {

enum class SizeUnit { kPixels, kPoints };

struct FontChoice {
  const char* family;
  int size;
  SizeUnit unit = SizeUnit::kPixels;
};

#ifdef _WIN32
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
#else
constexpr FontChoice kControlFonts[] = {
    {"Liberation Sans", 10},       {"Arimo", 10},      {"Nimbus Sans", 10},
    {"DejaVu Sans Condensed", 10}, {"DejaVu Sans", 9},
};
constexpr FontChoice kSerifFonts[] = {
    {"Liberation Serif", 24}, {"Tinos", 24}, {"Nimbus Roman", 24}, {"DejaVu Serif", 24}};
#endif
constexpr int kFallbackControlPixels = 9;
constexpr int kProductLabelPixels = 24;

// Whether the font system has `family` itself rather than a substitute for it.
bool Installed(const QString& family) {
  const QString resolved = QFontInfo(QFont(family)).family();
  return resolved.compare(family, Qt::CaseInsensitive) == 0 ||
         resolved.startsWith(family + QStringLiteral(" ["), Qt::CaseInsensitive);
}

// The first installed choice, or a font of `hint` at `fallbackPixels`.
QFont FirstInstalled(std::span<const FontChoice> choices, QFont::StyleHint hint,
                     int fallbackPixels) {
  for (const FontChoice& choice : choices) {
    const QString family = UiText(choice.family);
    if (!Installed(family)) continue;
    QFont font(family);
    if (choice.unit == SizeUnit::kPoints) {
      font.setPointSize(choice.size);
    } else {
      font.setPixelSize(choice.size);
    }
    return font;
  }
  QFont font;
  font.setStyleHint(hint);
  font.setFamily(font.defaultFamily());
  font.setPixelSize(fallbackPixels);
  return font;
}

}  // namespace

QFont ControlFont() {
  return FirstInstalled(kControlFonts, QFont::SansSerif, kFallbackControlPixels);
}

QFont ProductLabelFont() {
  QFont font = FirstInstalled(kSerifFonts, QFont::Serif, kProductLabelPixels);
  font.setBold(true);
  font.setItalic(true);
  return font;
}

}  // namespace kavrel
