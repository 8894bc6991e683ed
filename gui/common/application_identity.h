// The application-wide values the program sets once at start, its title and its help file,
// kept as properties of the application object so that every window can read them.
//
// The title is not Qt's application display name: on Linux that one is appended to the
// caption of every window ("JPG Preview - Kavrel 95 v1.9"), which the small tool windows
// cannot show.
#pragma once

#include <QString>

class QCoreApplication;

namespace kavrel {

inline constexpr char kApplicationTitleProperty[] = "applicationTitle";
inline constexpr char kHelpFileProperty[] = "helpFile";

// The help file's name; it stands beside the program.
inline constexpr char kHelpFile[] = "kavrel95.hlp";

// Names the application "kavrel95" and gives it the product's title and the help file.
void SetApplicationIdentity(QCoreApplication& application);

// The title set at start ("" before).
QString ApplicationTitle();
// The help file set at start ("" before).
QString ApplicationHelpFile();

}  // namespace kavrel
