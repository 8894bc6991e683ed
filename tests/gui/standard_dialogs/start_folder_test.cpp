// Where the file and folder dialogs open: never on one of the kernel's file systems.
#include "gui/standard_dialogs/start_folder.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

using testing::TempFolder;

TEST(StartFolder, KernelFileSystemsAreNoPlaceToStartIn) {
  for (const char* type : {"proc", "sysfs", "devtmpfs", "devpts", "debugfs", "cgroup2"}) {
    EXPECT_TRUE(IsKernelFileSystem(QString::fromLatin1(type))) << type;
  }
  for (const char* type : {"ext4", "tmpfs", "btrfs", "xfs", "nfs", "vfat", "overlay", ""}) {
    EXPECT_FALSE(IsKernelFileSystem(QString::fromLatin1(type))) << type;
  }
  TempFolder folder;
  const QString ordinary = QString::fromStdString(folder.Path().string());
  EXPECT_TRUE(IsUsableStartFolder(ordinary));
  EXPECT_FALSE(IsUsableStartFolder(ordinary + QStringLiteral("/missing")));
  EXPECT_FALSE(IsUsableStartFolder(QString()));
#ifndef _WIN32  // Wine shows Linux's /proc to Windows programs as a folder of drive Z:
  if (QFileInfo(QStringLiteral("/proc/self")).isDir()) {
    EXPECT_FALSE(IsUsableStartFolder(QStringLiteral("/proc")));
    EXPECT_FALSE(IsUsableStartFolder(QStringLiteral("/proc/self")));
    EXPECT_EQ(NextStartFolder(QStringLiteral("/proc"), ordinary), ordinary);
  }
#endif
  EXPECT_EQ(NextStartFolder(ordinary, QStringLiteral("/elsewhere")), ordinary);
}

}  // namespace
}  // namespace kavrel
