/*
 * Gives tests a private folder on the real file system and small helpers to fill, list and inspect
 * it, with a Windows and a POSIX branch where attributes or times are involved. The constructor
 * creates the folder under the system's temporary directory, and the destructor lifts restrictions
 * before deleting the tree. Most helpers throw std::runtime_error when a system call fails, so a
 * broken set-up ends the test instead of skewing its result. Times pass through as whole seconds
 * since 1970 plus nanoseconds.
 */
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <windows.h>

#include <optional>
#include <random>

#include "platform/win32/win32_file_time.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace kavrel::testing {

namespace {

#ifdef _WIN32
// The file at `path`, opened to read or set its times (a folder too).
HANDLE OpenForTimes(const std::filesystem::path& path, DWORD access) {
  // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW cannot open a folder. Sharing everything lets
  // the call work while the file is open elsewhere, if that handle shares in turn.
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}
#endif

}  // namespace

TempFolder::TempFolder() {
#ifdef _WIN32
  // A name nobody has: CreateDirectory fails on one that exists, and the next is tried.
  std::random_device seed;
  std::mt19937_64 random(seed());
  // path_ stays empty until a folder is made, which both ends the loop and tells success from 100
  // failed attempts.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const std::filesystem::path candidate =
        std::filesystem::temp_directory_path() /
        ("kavrel-test-" + std::to_string(random() % 1000000000));
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
#else
  // mkdtemp overwrites the six X's in place and creates the folder, so it needs a writable string,
  // and the name is taken from that string afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "kavrel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

TempFolder::~TempFolder() {
  // Read-only files and folders made by a test must not stop the clean-up.
  std::error_code ignored;
  // The iterator enters a folder only when it advances, after the loop body has run, so a folder
  // without read or search permission is opened up before its contents are visited.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
#ifdef _WIN32
    ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
#else
    ::chmod(entry.path().c_str(), 0700);
#endif
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::operator/(std::string_view name) const {
  // An absolute name would replace the folder instead of being joined to it, so names must be
  // relative.
  return (path_ / name).make_preferred().string();
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // The stream-buffer iterators deliver every byte, white space included, and an empty file gives
  // an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::filesystem::path& path) {
  std::error_code ignored;
  // Looks at the link itself, so a symbolic link whose target is gone still counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::vector<std::string> ListFolder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no promised order, so sorting makes lists comparable between systems.
  std::sort(names.begin(), names.end());
  return names;
}

void MakeReadOnly(const std::filesystem::path& path) {
#ifdef _WIN32
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // The flag is added to the present attributes, so others such as hidden survive.
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !::SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY)) {
    throw std::runtime_error("SetFileAttributes failed");
  }
#else
  // This drops the search permission too, so the entries of a folder treated this way cannot be
  // reached by an ordinary user.
  if (::chmod(path.c_str(), 0444) != 0) throw std::runtime_error("chmod failed");
#endif
}

void SetModificationTime(const std::filesystem::path& path, std::int64_t seconds,
                         std::int32_t nanoseconds) {
#ifdef _WIN32
  const HANDLE file = OpenForTimes(path, FILE_WRITE_ATTRIBUTES);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open for its times");
  const std::optional<std::uint64_t> ticks = win32::TicksFromFileTime({seconds, nanoseconds});
  if (!ticks) throw std::runtime_error("a time Windows cannot keep");
  // FILETIME holds the 64-bit count as two halves, low first. The first cast keeps the lower 32
  // bits.
  const FILETIME written{static_cast<DWORD>(*ticks), static_cast<DWORD>(*ticks >> 32)};
  // The null pointers leave the creation and access times as they are.
  const bool set = ::SetFileTime(file, nullptr, nullptr, &written);
  ::CloseHandle(file);
  if (!set) throw std::runtime_error("SetFileTime failed");
#else
  // The first element is the access time, left alone by UTIME_OMIT, and the second is the
  // modification time.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("utimensat failed");
  }
#endif
}

Timestamp ModificationTime(const std::filesystem::path& path) {
#ifdef _WIN32
  const HANDLE file = OpenForTimes(path, FILE_READ_ATTRIBUTES);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open for its times");
  FILETIME written{};
  const bool got = ::GetFileTime(file, nullptr, nullptr, &written);
  ::CloseHandle(file);
  if (!got) throw std::runtime_error("GetFileTime failed");
  // The high half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
  // undefined.
  const FileTime time = win32::FileTimeFromTicks((std::uint64_t{written.dwHighDateTime} << 32) |
                                                 written.dwLowDateTime);
  return {time.seconds, time.nanoseconds};
#else
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("stat failed");
  return {info.st_mtim.tv_sec, static_cast<std::int32_t>(info.st_mtim.tv_nsec)};
#endif
}

}  // namespace kavrel::testing
