#include "gui/common/ui_fonts.h"

#include <QFontInfo>
#include <QString>

#include <span>

#include "gui/common/ui_text.h"

namespace kavrel {

namespace {

struct FontChoice {
  const char* family;
  int pixelSize;
};

constexpr FontChoice kControlFonts[] = {
    {"Liberation Sans", 10},       {"Arimo", 10},      {"Nimbus Sans", 10},
    {"DejaVu Sans Condensed", 10}, {"DejaVu Sans", 9},
};
constexpr int kFallbackControlPixels = 9;

constexpr FontChoice kSerifFonts[] = {
    {"Liberation Serif", 24}, {"Tinos", 24}, {"Nimbus Roman", 24}, {"DejaVu Serif", 24}};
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
    font.setPixelSize(choice.pixelSize);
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
