#include "platform/posix/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kavrel {

namespace {

// open(2) is variadic; the table's entry always passes the mode.
int OpenWithMode(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int OpenAtWithMode(int folder, const char* path, int flags, mode_t mode) {
  return ::openat(folder, path, flags, mode);
}

}  // namespace

const PosixSystemCalls& RealSystemCalls() {
  static const PosixSystemCalls calls{
      .open = &OpenWithMode,
      .close = &::close,
      .pread = &::pread,
      .pwrite = &::pwrite,
      .fstat = &::fstat,
      .stat = &::stat,
      .lstat = &::lstat,
      .fsync = &::fsync,
      .syncfs = &::syncfs,
      .fstatfs = &::fstatfs,
      .futimens = &::futimens,
      .copy_file_range = &::copy_file_range,
      .renameat2 = &::renameat2,
      .rename = &::rename,
      .link = &::link,
      .unlink = &::unlink,
      .chmod = &::chmod,
      .fchmod = &::fchmod,
      .fchown = &::fchown,
      .flock = &::flock,
      .openat = &OpenAtWithMode,
      .fstatat = &::fstatat,
      .linkat = &::linkat,
      .unlinkat = &::unlinkat,
      .mkdirat = &::mkdirat,
      .fgetxattr = &::fgetxattr,
      .fsetxattr = &::fsetxattr,
      .flistxattr = &::flistxattr,
      .fremovexattr = &::fremovexattr,
      .lgetxattr = &::lgetxattr,
      .fdopendir = &::fdopendir,
      .readdir = &::readdir,
      .closedir = &::closedir,
      .realpath = &::realpath,
      .access = &::access,
      .geteuid = &::geteuid,
      .getegid = &::getegid,
  };
  return calls;
}

}  // namespace kavrel
