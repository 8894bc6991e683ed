// The icon of the JPEG file type, as the desktop shows it.
#pragma once

#include <QIcon>

namespace kavrel {

// The icon theme's icon for image/jpeg (or its generic image icon); `builtIn` where the
// theme has neither.
QIcon JpegFileTypeIcon(const QIcon& builtIn);

}  // namespace kavrel
