// The icon of the JPEG file type, as the desktop shows it.
#pragma once

#include <QIcon>

namespace kavrel {

// On Linux the icon theme's icon for image/jpeg (or its generic image icon); `builtIn` where
// the theme has neither. On Windows (file_type_icon_windows.cpp) the icon the registry gives
// the .jpg file type; `builtIn` where .jpg has no class or its class no icon, and no icon at
// all where the system cannot give the one it names.
QIcon JpegFileTypeIcon(const QIcon& builtIn);

}  // namespace kavrel
