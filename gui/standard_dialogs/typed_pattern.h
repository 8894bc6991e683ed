// What a user means by typing a wildcard pattern into a file dialog's name field: show the
// files that match it, not look for a file of that name.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kavrel {

struct TypedPattern {
  QString folder;        // the folder typed before the patterns; empty for the folder shown
  QStringList patterns;  // each as typed, without surrounding spaces
  friend bool operator==(const TypedPattern&, const TypedPattern&) = default;
};

// The patterns in `text`: one or more, separated by semicolons, at least one holding * or
// ?, after an optional folder ("*", "*.png;*.gif", "/photos/*.png", "sub/*"). Nothing when
// the text names a file, or when the folder part holds a wildcard itself.
std::optional<TypedPattern> ParseTypedPattern(const QString& text);

}  // namespace kavrel
