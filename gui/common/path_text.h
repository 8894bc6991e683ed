// File names travel through the engine as the host's bytes and reach the user as Qt texts;
// these two conversions are the only place where one becomes the other.
//
// On POSIX the bytes are the file system's own, in the locale's encoding. On Windows they are
// UTF-8, as the Win32 file services take them (they hand every name to the system as UTF-16),
// and folders are separated by backslashes as Windows spells them: Qt writes '/' in the paths
// its dialogs and drops give, which the user would otherwise see in the list.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace kavrel {

QString PathText(std::string_view path);
std::string PathBytes(const QString& path);

}  // namespace kavrel
