#include "gui/standard_dialogs/start_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <array>
#include <string_view>

namespace kavrel {

namespace {

// The kernel's pseudo file systems. tmpfs is not among them: it holds ordinary files.
constexpr std::array<std::string_view, 22> kKernelFileSystems = {
    "autofs",    "binfmt_misc", "bpf",      "cgroup",   "cgroup2",    "configfs",
    "debugfs",   "devpts",      "devtmpfs", "efivarfs", "fusectl",    "hugetlbfs",
    "mqueue",    "nsfs",        "proc",     "pstore",   "rpc_pipefs", "securityfs",
    "selinuxfs", "sysfs",       "tracefs",  "usbfs",
};

}  // namespace

bool IsKernelFileSystem(const QString& type) {
  const QByteArray name = type.toLatin1();
  const std::string_view wanted(name.constData(), static_cast<std::size_t>(name.size()));
  return std::find(kKernelFileSystems.begin(), kKernelFileSystems.end(), wanted) !=
         kKernelFileSystems.end();
}

bool IsUsableStartFolder(const QString& folder) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
  const QStorageInfo storage(folder);
  // A folder whose file system cannot be told is taken: the dialog then shows what it can.
  return !storage.isValid() || !IsKernelFileSystem(QString::fromLatin1(storage.fileSystemType()));
}

QString FirstStartFolder() {
  const QString current = QDir::currentPath();
  return IsUsableStartFolder(current) ? current : QDir::homePath();
}

QString NextStartFolder(const QString& chosenFolder, const QString& previous) {
  return IsUsableStartFolder(chosenFolder) ? chosenFolder : previous;
}

}  // namespace kavrel
