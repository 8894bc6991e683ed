// Where the program's file and folder dialogs open.
//
// The first dialog opens in the folder the program was started from; later ones open where
// the user last chose something. A folder of a kernel file system (/proc, /sys, /dev and
// their kind) is never carried over: its entries are not files a user keeps photos in, and
// some of them block whoever reads them.
#pragma once

#include <QString>

namespace kavrel {

// Whether `type`, a file system type as the system names it ("proc", "sysfs", "ext4"), is
// one of the kernel's own file systems, which expose the system's state as files.
bool IsKernelFileSystem(const QString& type);

// Whether a dialog may open in `folder`: an existing folder on an ordinary file system.
bool IsUsableStartFolder(const QString& folder);

// The folder the first dialog opens in: the current folder, or the home folder when the
// current one is not usable.
QString FirstStartFolder();

// The folder the next dialog opens in once the user chose something in `chosenFolder`:
// that folder, or `previous` when it is not usable.
QString NextStartFolder(const QString& chosenFolder, const QString& previous);

}  // namespace kavrel
