/*
 * Binds the call table to the C library: each entry points straight at the function of the same
 * name, except openat, which goes through a small adapter.
 */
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

// openat(2) is variadic; the table's entry always passes the mode.
int OpenAtWithMode(int folder, const char* path, int flags, mode_t mode) {
  // Without O_CREAT or O_TMPFILE in the flags the mode is ignored, so passing it on every call is
  // harmless.
  return ::openat(folder, path, flags, mode);
}

}  // namespace

const PosixSystemCalls& RealSystemCalls() {
  // Designated initializers must keep the struct's declaration order, and an entry left out here
  // would be a null pointer.
  static const PosixSystemCalls calls{
      .close = &::close,
      .pread = &::pread,
      .pwrite = &::pwrite,
      .fstat = &::fstat,
      .fsync = &::fsync,
      .syncfs = &::syncfs,
      .fstatfs = &::fstatfs,
      .futimens = &::futimens,
      .copy_file_range = &::copy_file_range,
      .fchmod = &::fchmod,
      .fchown = &::fchown,
      .flock = &::flock,
      .openat = &OpenAtWithMode,
      .fstatat = &::fstatat,
      .fchmodat = &::fchmodat,
      .linkat = &::linkat,
      .unlinkat = &::unlinkat,
      .renameat = &::renameat,
      .renameat2 = &::renameat2,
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
  // The static table lives until the program exits, so PosixFileServices can keep a reference to
  // it.
  return calls;
}

}  // namespace kavrel
