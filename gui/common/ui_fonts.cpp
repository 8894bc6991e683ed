/*
 * Walks an ordered list of font choices and builds the first the system has, or a default family
 * of the wanted style when none is installed.
 */
#include "gui/common/ui_fonts.h"

#include <QFontInfo>
#include <QString>

#include <span>

#include "gui/common/font_choices.h"
#include "gui/common/ui_text.h"

namespace kavrel {

namespace {

constexpr int kFallbackControlPixels = 9;
constexpr int kProductLabelPixels = 24;

// Whether the font system has `family` itself rather than a substitute for it.
bool Installed(const QString& family) {
  // QFontInfo gives the family really used, and Qt may add a foundry, so a resolved "Helvetica
  // [Adobe]" still counts as "Helvetica".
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
    // Points scale with the screen's dpi; pixels do not.
    if (choice.unit == SizeUnit::kPoints) {
      font.setPointSize(choice.size);
    } else {
      font.setPixelSize(choice.size);
    }
    return font;
  }
  QFont font;
  // The hint goes first, since defaultFamily() picks its family by it.
  font.setStyleHint(hint);
  font.setFamily(font.defaultFamily());
  font.setPixelSize(fallbackPixels);
  return font;
}

}  // namespace

QFont ControlFont() {
  return FirstInstalled(ControlFontChoices(), QFont::SansSerif, kFallbackControlPixels);
}

QFont ProductLabelFont() {
  QFont font = FirstInstalled(SerifFontChoices(), QFont::Serif, kProductLabelPixels);
  // Set afterwards, so the fallback gets them too.
  font.setBold(true);
  font.setItalic(true);
  return font;
}

}  // namespace kavrel
