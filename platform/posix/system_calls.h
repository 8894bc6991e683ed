// The system calls the POSIX file services make, as a table of functions.
//
// The services call through this table, never the system directly, so that a test can put a
// failing or missing call in the place of a real one and see the layer's fallbacks work: no
// copy_file_range (block copy), no RENAME_NOREPLACE (link and unlink), no hard links either
// (a checked rename), a full disk, a lock the file system does not keep, a sync that fails.
// RealSystemCalls() is the system itself. kavrel's walk lists its folders through the table;
// the file services' own listings, and their look at a path's folder that tells "path not
// found" from "file not found", call the system directly.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

namespace kavrel {

struct PosixSystemCalls {
  int (*close)(int descriptor);
  ssize_t (*pread)(int descriptor, void* into, size_t count, off_t offset);
  ssize_t (*pwrite)(int descriptor, const void* bytes, size_t count, off_t offset);
  int (*fstat)(int descriptor, struct stat* info);
  int (*fsync)(int descriptor);
  int (*syncfs)(int descriptor);
  int (*fstatfs)(int descriptor, struct statfs* info);
  int (*futimens)(int descriptor, const struct timespec times[2]);
  ssize_t (*copy_file_range)(int from, off_t* fromOffset, int to, off_t* toOffset, size_t count,
                             unsigned int flags);
  int (*fchmod)(int descriptor, mode_t mode);
  int (*fchown)(int descriptor, uid_t owner, gid_t group);
  int (*flock)(int descriptor, int operation);
  // Calls relative to a folder's descriptor (AT_FDCWD: the current folder, or a whole path).
  int (*openat)(int folder, const char* path, int flags, mode_t mode);
  int (*fstatat)(int folder, const char* path, struct stat* info, int flags);
  int (*fchmodat)(int folder, const char* path, mode_t mode, int flags);
  int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
  int (*unlinkat)(int folder, const char* path, int flags);
  int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
  int (*renameat2)(int fromFolder, const char* from, int toFolder, const char* to,
                   unsigned int flags);
  int (*mkdirat)(int folder, const char* path, mode_t mode);
  // Extended attributes of an open file.
  ssize_t (*fgetxattr)(int descriptor, const char* name, void* value, size_t size);
  int (*fsetxattr)(int descriptor, const char* name, const void* value, size_t size, int flags);
  ssize_t (*flistxattr)(int descriptor, char* names, size_t size);
  int (*fremovexattr)(int descriptor, const char* name);
  ssize_t (*lgetxattr)(const char* path, const char* name, void* value, size_t size);
  // Folder listings.
  DIR* (*fdopendir)(int descriptor);
  struct dirent* (*readdir)(DIR* folder);
  int (*closedir)(DIR* folder);
  // Names and rights.
  char* (*realpath)(const char* path, char* resolved);
  int (*access)(const char* path, int mode);
  uid_t (*geteuid)();
  gid_t (*getegid)();
};

const PosixSystemCalls& RealSystemCalls();

}  // namespace kavrel
