#include "platform/win32/win32_file_services.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/listed_search.h"
#include "platform/wildcard.h"
#include "platform/win32/win32_file_time.h"

namespace kavrel {

namespace {

// The largest piece one ReadFile or WriteFile call is given.
constexpr DWORD kMaxTransfer = 1u << 30;

// The attribute bits the programs know; Win32 has more (normal, compressed, ...).
constexpr DWORD kKnownAttributes = attr::kReadOnly | attr::kHidden | attr::kSystem |
                                   attr::kVolumeLabel | attr::kDirectory | attr::kArchive |
                                   attr::kReparsePoint;
// Those a file can be given.
constexpr DWORD kSettableAttributes =
    attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive;

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The code of the call that just failed. A failure never reads as success, even when the
// system left no code behind.
IoResult ErrorFrom(DWORD error) {
  if (error == ERROR_SUCCESS || error > static_cast<DWORD>(INT_MAX)) return io::kGeneralFailure;
  return static_cast<IoResult>(error);
}

IoResult LastError() { return ErrorFrom(::GetLastError()); }

std::string Terminated(std::string_view path) { return std::string(path); }

FileTime FromFileTime(const FILETIME& time) {
  return win32::FileTimeFromTicks((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                  time.dwLowDateTime);
}

bool IsReadOnly(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_READONLY) != 0; }
bool IsDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }

  ReadResult Read(std::span<std::byte> into) override {
    if (handle_ == INVALID_HANDLE_VALUE) return {io::kFileNotOpen, 0};
    std::size_t done = 0;
    while (done < into.size()) {
      const auto asked =
          static_cast<DWORD>(std::min<std::size_t>(into.size() - done, kMaxTransfer));
      DWORD got = 0;
      if (!::ReadFile(handle_, into.data() + done, asked, &got, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF) break;
        return {ErrorFrom(error), 0};
      }
      done += got;
      // A disk file delivers less than asked only where it ends: no second call to learn it.
      if (got < asked) break;
    }
    return {io::kOk, static_cast<std::int64_t>(done)};
  }

  IoResult Write(std::span<const std::byte> bytes) override {
    if (handle_ == INVALID_HANDLE_VALUE) return io::kFileNotOpen;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const auto asked =
          static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kMaxTransfer));
      DWORD put = 0;
      if (!::WriteFile(handle_, bytes.data() + done, asked, &put, nullptr)) return LastError();
      if (put == 0) return io::kDiskFull;  // the medium took nothing more
      done += put;
    }
    return io::kOk;
  }

  IoResult Seek(std::int64_t offset) override {
    if (handle_ == INVALID_HANDLE_VALUE) return io::kFileNotOpen;
    if (offset < 0) return io::kSeekError;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return ::SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN) ? io::kOk : LastError();
  }

  SizeResult Size() override {
    if (handle_ == INVALID_HANDLE_VALUE) return {io::kFileNotOpen, 0};
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_, &size)) return {LastError(), 0};
    return {io::kOk, size.QuadPart};
  }

  TimeResult GetModificationTime() override {
    if (handle_ == INVALID_HANDLE_VALUE) return {io::kFileNotOpen, {}};
    FILETIME written;
    if (!::GetFileTime(handle_, nullptr, nullptr, &written)) return {LastError(), {}};
    return {io::kOk, FromFileTime(written)};
  }

  // Only the last-write time, as the programs keep it; creation and access times stay.
  IoResult SetModificationTime(FileTime time) override {
    if (handle_ == INVALID_HANDLE_VALUE) return io::kFileNotOpen;
    const std::optional<std::uint64_t> ticks = win32::TicksFromFileTime(time);
    if (!ticks) return ErrorFrom(ERROR_INVALID_PARAMETER);
    FILETIME written;
    written.dwLowDateTime = static_cast<DWORD>(*ticks);
    written.dwHighDateTime = static_cast<DWORD>(*ticks >> 32);
    return ::SetFileTime(handle_, nullptr, nullptr, &written) ? io::kOk : LastError();
  }

  IoResult Sync() override {
    if (handle_ == INVALID_HANDLE_VALUE) return io::kFileNotOpen;
    return ::FlushFileBuffers(handle_) ? io::kOk : LastError();
  }

  IdentityResult Identity() override {
    if (handle_ == INVALID_HANDLE_VALUE) return {io::kFileNotOpen, {}};
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle_, &information)) return {LastError(), {}};
    return {io::kOk,
            {information.dwVolumeSerialNumber,
             (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                 information.nFileIndexLow}};
  }

  // Windows keeps who may use a file in its access-control list, which a new file inherits
  // from its folder.
  FileAccess Access() override { return {}; }

  IoResult Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return io::kFileNotOpen;
    const BOOL closed = ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;  // gone, whatever CloseHandle said
    return closed ? io::kOk : LastError();
  }

 private:
  HANDLE handle_;
};

// Refuses writing to an open file that carries the read-only attribute. Windows refuses the
// open itself; Wine lets a privileged user through, so the layer looks for itself, on the
// handle, which names the very file that was opened.
IoResult CheckWritable(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(handle, &information)) return LastError();
  return IsReadOnly(information.dwFileAttributes) ? io::kAccessDenied : io::kOk;
}

struct OpenedFile {
  IoResult code = io::kOk;
  std::unique_ptr<Win32File> file;  // set exactly when code is kOk
};

OpenedFile OpenHandle(const std::string& path, DWORD disposition, bool forWriting) {
  const DWORD access = GENERIC_READ | (forWriting ? GENERIC_WRITE : 0);
  HANDLE handle = ::CreateFileA(path.c_str(), access, kShareReadWrite, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {LastError(), nullptr};
  auto file = std::make_unique<Win32File>(handle);
  // A file this call created is new and empty: there is nothing to check.
  if (forWriting && disposition != CREATE_NEW) {
    const IoResult writable = CheckWritable(handle);
    if (writable != io::kOk) return {writable, nullptr};
  }
  return {io::kOk, std::move(file)};
}

OpenResult AsOpenResult(OpenedFile opened) { return {opened.code, std::move(opened.file)}; }

// The attributes of an existing name, or the code of the failure to read them.
struct NameAttributes {
  IoResult code = io::kOk;
  DWORD attributes = 0;
};

NameAttributes AttributesOfName(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {LastError(), 0};
  return {io::kOk, attributes};
}

// The last component of a mask: what the entries' names must match. Before it stand the
// folders, ended by '\' or '/', or a drive ("C:*.jpg").
std::string_view PatternOf(std::string_view mask) {
  const std::size_t end = mask.find_last_of("\\/:");
  return end == std::string_view::npos ? mask : mask.substr(end + 1);
}

FoundEntry EntryOf(const WIN32_FIND_DATAA& data) {
  FoundEntry entry;
  entry.name = data.cFileName;
  entry.attributes = data.dwFileAttributes & kKnownAttributes;
  entry.size =
      IsDirectory(data.dwFileAttributes)
          ? 0
          : static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                      data.nFileSizeLow);
  entry.modified = FromFileTime(data.ftLastWriteTime);
  return entry;
}

}  // namespace

OpenResult Win32FileServices::Open(std::string_view path, OpenMode mode) {
  return AsOpenResult(OpenHandle(Terminated(path), OPEN_EXISTING, mode == OpenMode::kReadWrite));
}

OpenResult Win32FileServices::Create(std::string_view path, const FileAccess&) {
  const std::string name = Terminated(path);
  // A new file every time: an existing one is deleted first, never emptied in place, so a
  // stale hidden or system file under the name cannot pass its attributes on to the copy.
  for (int attempt = 0; attempt < 3; ++attempt) {
    OpenedFile fresh = OpenHandle(name, CREATE_NEW, /*forWriting=*/true);
    if (fresh.code != ERROR_FILE_EXISTS && fresh.code != ERROR_ALREADY_EXISTS) {
      return AsOpenResult(std::move(fresh));
    }
    const IoResult deleted = Delete(name);
    if (deleted != io::kOk && deleted != ERROR_FILE_NOT_FOUND) return {deleted, nullptr};
  }
  return {io::kAccessDenied, nullptr};
}

IoResult Win32FileServices::Delete(std::string_view path) {
  const std::string name = Terminated(path);
  const NameAttributes found = AttributesOfName(name);
  if (found.code != io::kOk) return found.code;
  if (IsDirectory(found.attributes) || IsReadOnly(found.attributes)) return io::kAccessDenied;
  return ::DeleteFileA(name.c_str()) ? io::kOk : LastError();
}

IoResult Win32FileServices::Rename(std::string_view from, std::string_view to) {
  return ::MoveFileA(Terminated(from).c_str(), Terminated(to).c_str()) ? io::kOk : LastError();
}

IoResult Win32FileServices::Link(std::string_view from, std::string_view to) {
  const std::string target = Terminated(to);
  if (::CreateHardLinkA(target.c_str(), Terminated(from).c_str(), nullptr)) return io::kOk;
  const DWORD error = ::GetLastError();
  // FAT and network shares keep one name per file.
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
      error == ERROR_TOO_MANY_LINKS || error == ERROR_NOT_SAME_DEVICE) {
    return io::kNotSupported;
  }
  return ErrorFrom(error);
}

IoResult Win32FileServices::Replace(std::string_view from, std::string_view to) {
  const std::string target = Terminated(to);
  // A read-only file keeps its name, as on Windows itself.
  if (const NameAttributes found = AttributesOfName(target);
      found.code == io::kOk && IsReadOnly(found.attributes)) {
    return io::kAccessDenied;
  }
  return ::MoveFileExA(Terminated(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)
             ? io::kOk
             : LastError();
}

AttributesResult Win32FileServices::GetAttributes(std::string_view path) {
  const NameAttributes found = AttributesOfName(Terminated(path));
  if (found.code != io::kOk) return {found.code, {}};
  return {io::kOk, {found.attributes & kKnownAttributes, 0}};
}

IoResult Win32FileServices::SetAttributes(std::string_view path, FileAttributes attributes) {
  DWORD flags = attributes.flags & kSettableAttributes;
  if (flags == 0) flags = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileAttributesA(Terminated(path).c_str(), flags) ? io::kOk : LastError();
}

FindResult Win32FileServices::FindFirst(std::string_view mask, std::uint32_t attributes) {
  const std::string searched = Terminated(mask);
  const std::string_view pattern = PatternOf(mask);
  WIN32_FIND_DATAA data;
  HANDLE search = ::FindFirstFileA(searched.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return {LastError(), nullptr, {}};

  // Directories and volume labels only when asked for; "." and ".." never.
  const DWORD excluded = (attr::kDirectory | attr::kVolumeLabel) & ~attributes;
  std::vector<FoundEntry> matches;
  bool excludedMatched = false;
  do {
    const std::string_view name = data.cFileName;
    if (name == "." || name == ".." || !MatchesWildcard(pattern, name)) continue;
    if ((data.dwFileAttributes & excluded) != 0) {
      excludedMatched = true;
      continue;
    }
    matches.push_back(EntryOf(data));
  } while (::FindNextFileA(search, &data));
  const DWORD ended = ::GetLastError();
  ::FindClose(search);

  // A listing cut short by a failure serves as far as it got; with nothing in it, the failure
  // is the search's.
  if (matches.empty() && ended != ERROR_NO_MORE_FILES) return {ErrorFrom(ended), nullptr, {}};
  return StartListedSearch(std::move(matches),
                           excludedMatched ? io::kNoMoreFiles : io::kFileNotFound);
}

Win32StandardOutput::Win32StandardOutput() : handle_(::GetStdHandle(STD_OUTPUT_HANDLE)) {}

void Win32StandardOutput::Write(std::string_view bytes) {
  if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) return;  // no console at all
  while (!bytes.empty()) {
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kMaxTransfer));
    DWORD put = 0;
    // Nowhere to write to: the console programs carry on regardless.
    if (!::WriteFile(handle_, bytes.data(), asked, &put, nullptr) || put == 0) return;
    bytes.remove_prefix(put);
  }
}

LockResult Win32FileServices::LockFolder(std::string_view) { return {io::kOk, nullptr}; }

}  // namespace kavrel
