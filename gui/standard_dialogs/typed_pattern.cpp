/*
 * Splits text typed into a name field at its last slash into a folder and a list of patterns, or
 * returns nothing if it is no pattern.
 */
#include "gui/standard_dialogs/typed_pattern.h"

#include <algorithm>

namespace kavrel {

namespace {

bool HasWildcard(const QString& text) { return text.contains(u'*') || text.contains(u'?'); }

}  // namespace

std::optional<TypedPattern> ParseTypedPattern(const QString& text) {
  const QString trimmed = text.trimmed();
  const qsizetype slash = trimmed.lastIndexOf(u'/');
  TypedPattern typed;
  typed.folder = slash < 0 ? QString() : trimmed.left(slash == 0 ? 1 : slash);
  if (HasWildcard(typed.folder)) return std::nullopt;
  for (const QString& part : trimmed.mid(slash + 1).split(u';', Qt::SkipEmptyParts)) {
    const QString pattern = part.trimmed();
    if (!pattern.isEmpty()) typed.patterns.push_back(pattern);
  }
  // One wildcard is enough: "a.txt;*.png" yields both entries.
  const bool anyWildcard = std::any_of(typed.patterns.begin(), typed.patterns.end(),
                                       [](const QString& pattern) { return HasWildcard(pattern); });
  if (!anyWildcard) return std::nullopt;
  return typed;
}

}  // namespace kavrel
