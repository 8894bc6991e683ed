#include "platform/win32/win32_file_services.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/listed_search.h"
#include "platform/wildcard.h"
#include "platform/win32/long_path.h"
#include "platform/win32/utf16_text.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_file_time.h"

namespace kavrel {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide characters are UTF-16 units");

// The largest piece one ReadFile or WriteFile call is given.
constexpr DWORD kMaxTransfer = 1u << 30;
// The largest piece one WriteConsoleW call is given, in units.
constexpr std::size_t kMaxConsoleUnits = 8192;

// The attribute bits the programs know; Win32 has more (normal, compressed, ...).
constexpr DWORD kKnownAttributes = attr::kReadOnly | attr::kHidden | attr::kSystem |
                                   attr::kVolumeLabel | attr::kDirectory | attr::kArchive |
                                   attr::kReparsePoint;
// Those a file can be given.
constexpr DWORD kSettableAttributes =
    attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive;

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

constexpr IoResult kInvalidName = win32::IoResultFromError(win32::kErrorInvalidName);

IoResult ErrorFrom(DWORD error) { return win32::IoResultFromError(error); }

IoResult LastError() { return ErrorFrom(::GetLastError()); }

std::wstring FullPath(const std::wstring& path);

// A name as the wide calls take it; one whose full path is long in the form Windows takes at
// any length (long_path.h). None for a text that is no UTF-8, or that holds a NUL, which would end
// the name early and so name another file.
std::optional<std::wstring> WideName(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::optional<std::u16string> units = win32::Utf16FromUtf8(text);
  if (!units) return std::nullopt;
  std::wstring name(units->begin(), units->end());
  // A short name in a deep folder makes a long path too.
  const std::wstring full = FullPath(name);
  const std::u16string fullUnits(full.begin(), full.end());
  if (full.empty() || !win32::NeedsLongPathForm(fullUnits)) return name;
  const std::u16string longForm = win32::LongPathForm(fullUnits);
  return std::wstring(longForm.begin(), longForm.end());
}

// A name the system gave, as the programs keep it.
std::string Utf8Name(const wchar_t* text) {
  const std::u16string units(text, text + std::wcslen(text));
  return win32::Utf8FromUtf16(units);
}

FileTime FromFileTime(const FILETIME& time) {
  return win32::FileTimeFromTicks((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                  time.dwLowDateTime);
}

bool IsReadOnly(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_READONLY) != 0; }
bool IsDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
  return {
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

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
    return {io::kOk, IdentityOf(information)};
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

OpenedFile OpenHandle(const std::wstring& path, DWORD disposition, bool forWriting) {
  const DWORD access = GENERIC_READ | (forWriting ? GENERIC_WRITE : 0);
  HANDLE handle = ::CreateFileW(path.c_str(), access, kShareReadWrite, nullptr, disposition,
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

NameAttributes AttributesOfName(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {LastError(), 0};
  return {io::kOk, attributes};
}

// Opens a file or a folder ("." the current one, "P:" the current one of drive P) for
// looking at it only: backup semantics open a folder, and no access to the contents is asked
// for.
HANDLE OpenToLookAt(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The file index of a folder, the same whatever its spelling (case, short names, relative or
// absolute). None when it cannot be opened. Only the index is asked for: the volume's serial
// number, which GetFileInformationByHandle gives as well, costs Wine a tenth of a millisecond
// or more on every call.
std::optional<std::uint64_t> FolderIndex(const std::wstring& folder) {
  HANDLE handle = OpenToLookAt(folder);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  struct {
    LARGE_INTEGER index;  // FILE_INTERNAL_INFORMATION
  } information{};
  IO_STATUS_BLOCK status{};
  constexpr auto kFileInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);
  const NTSTATUS queried = ::NtQueryInformationFile(handle, &status, &information,
                                                    sizeof information, kFileInternalInformation);
  ::CloseHandle(handle);
  if (!NT_SUCCESS(queried)) return std::nullopt;
  return static_cast<std::uint64_t>(information.index.QuadPart);
}

// A path's last component and the folder before it ("." when it has none).
struct NameInFolder {
  std::wstring folder;
  std::wstring name;
};

NameInFolder SplitName(const std::wstring& path) {
  const std::size_t end = path.find_last_of(L"\\/:");
  if (end == std::wstring::npos) return {L".", path};
  return {path.substr(0, end + 1), path.substr(end + 1)};
}

// The path of the file an open handle reaches, as the system resolved it; empty when the
// system cannot tell.
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);  // the length with the terminating NUL
  }
  return {};
}

// Two paths or names that Windows takes for one, its letters compared without regard to case.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The absolute form of a path, made from its text and the current folders alone; empty when
// it has none.
std::wstring FullPath(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return {};
  full.resize(length);
  return full;
}

std::wstring WithoutLongPathPrefix(const std::wstring& path) {
  return path.starts_with(L"\\\\?\\") ? path.substr(4) : path;
}

std::wstring WithoutTrailingSeparator(std::wstring path) {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

// Whether `path` reaches a file under another name or in another folder than it says: a link
// that the system does not show as one. Wine shows a POSIX symbolic link as the file it points
// to, and deletes or renames that very file through it, so such a name is never deleted or
// renamed: a link planted under a temporary or backup name cannot make a run delete another
// folder's file or bring it here. The system's own links (reparse points) are deleted and
// renamed as names by the system itself. When the system cannot tell, the name counts as
// what it says.
bool LeadsElsewhere(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
  HANDLE handle = OpenToLookAt(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::wstring reachedPath = FinalPath(handle);
  ::CloseHandle(handle);
  if (reachedPath.empty()) return false;

  // Mostly the path, made absolute, is the very path the system reached: nothing more to ask.
  if (SamePath(FullPath(path), WithoutLongPathPrefix(reachedPath))) return false;

  const NameInFolder said = SplitName(path);
  const NameInFolder reached = SplitName(reachedPath);
  if (!SamePath(said.name, reached.name)) return true;
  // The same name; the same folder when the system resolves the folder the path names (its
  // spelling may hold short names or another drive) to the folder the file was reached in.
  HANDLE folder = OpenToLookAt(said.folder);
  if (folder == INVALID_HANDLE_VALUE) return false;
  const std::wstring saidFolder = WithoutTrailingSeparator(FinalPath(folder));
  ::CloseHandle(folder);
  return !saidFolder.empty() && !SamePath(saidFolder, WithoutTrailingSeparator(reached.folder));
}

IoResult DeleteName(const std::wstring& name) {
  const NameAttributes found = AttributesOfName(name);
  if (found.code != io::kOk) return found.code;
  if (IsDirectory(found.attributes) || IsReadOnly(found.attributes) ||
      LeadsElsewhere(name, found.attributes)) {
    return io::kAccessDenied;
  }
  return ::DeleteFileW(name.c_str()) ? io::kOk : LastError();
}

// A source that is a link the system does not show as one is never moved: that would move
// the file it points to.
IoResult CheckMovable(const std::wstring& source) {
  const NameAttributes found = AttributesOfName(source);
  if (found.code != io::kOk) return io::kOk;  // the move itself says what is wrong
  return LeadsElsewhere(source, found.attributes) ? io::kAccessDenied : io::kOk;
}

// Whether the file named `source` may lose that name now: no other program holds it open
// without sharing delete. A name that cannot be opened at all passes; the step after says
// what is wrong with it.
IoResult CheckReplaceable(const std::wstring& source) {
  const HANDLE handle = ::CreateFileW(
      source.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_SHARING_VIOLATION ? ErrorFrom(error) : io::kOk;
  }
  ::CloseHandle(handle);
  return io::kOk;
}

// The last component of a mask: what the entries' names must match. Before it stand the
// folders, ended by '\' or '/', or a drive ("C:*.jpg").
std::string_view PatternOf(std::string_view mask) {
  const std::size_t end = mask.find_last_of("\\/:");
  return end == std::string_view::npos ? mask : mask.substr(end + 1);
}

FoundEntry EntryOf(const WIN32_FIND_DATAW& data, std::string name) {
  FoundEntry entry;
  entry.name = std::move(name);
  entry.attributes = data.dwFileAttributes & kKnownAttributes;
  entry.size =
      IsDirectory(data.dwFileAttributes)
          ? 0
          : static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                      data.nFileSizeLow);
  entry.modified = FromFileTime(data.ftLastWriteTime);
  return entry;
}

// The session-wide name of the lock of the folder with file index `index`. Two folders of
// different volumes may share an index and so a lock: one run then waits for the other, which
// costs time, never safety.
std::wstring FolderMutexName(std::uint64_t index) {
  std::wstring name = L"Local\\Kavrel.Folder.0000000000000000";
  for (std::size_t at = name.size(); index != 0; index >>= 4) {
    name[--at] = L"0123456789ABCDEF"[index & 0xF];
  }
  return name;
}

class Win32FolderLock final : public FolderLock {
 public:
  explicit Win32FolderLock(HANDLE mutex) : mutex_(mutex) {}
  ~Win32FolderLock() override {
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;
};

// A standard handle worth writing to: one that is open now. A number that names nothing yet
// may name a file the program opens later.
bool IsOpenHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  ::SetLastError(ERROR_SUCCESS);
  return ::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == ERROR_SUCCESS;
}

}  // namespace

OpenResult Win32FileServices::Open(std::string_view path, OpenMode mode) {
  const std::optional<std::wstring> name = WideName(path);
  if (!name) return {kInvalidName, nullptr};
  return AsOpenResult(OpenHandle(*name, OPEN_EXISTING, mode == OpenMode::kReadWrite));
}

OpenResult Win32FileServices::Create(std::string_view path, const FileAccess&) {
  const std::optional<std::wstring> name = WideName(path);
  if (!name) return {kInvalidName, nullptr};
  // A new file every time: what holds the name is deleted first, never emptied or opened, so
  // a stale hidden or system file cannot pass its attributes on to the copy and a link cannot
  // take the copy's bytes to another file.
  for (int attempt = 0; attempt < 3; ++attempt) {
    OpenedFile fresh = OpenHandle(*name, CREATE_NEW, /*forWriting=*/true);
    if (fresh.code == io::kOk) {
      const std::lock_guard<std::mutex> guard(createdLock_);
      created_.insert(*name);
    }
    if (fresh.code != ERROR_FILE_EXISTS && fresh.code != ERROR_ALREADY_EXISTS) {
      return AsOpenResult(std::move(fresh));
    }
    const IoResult deleted = DeleteName(*name);
    if (deleted != io::kOk && deleted != ERROR_FILE_NOT_FOUND) return {deleted, nullptr};
  }
  return {io::kAccessDenied, nullptr};
}

IoResult Win32FileServices::Delete(std::string_view path) {
  const std::optional<std::wstring> name = WideName(path);
  if (!name) return kInvalidName;
  TakeCreated(*name);
  return DeleteName(*name);
}

bool Win32FileServices::TakeCreated(const std::wstring& name) {
  const std::lock_guard<std::mutex> guard(createdLock_);
  return created_.erase(name) != 0;
}

IoResult Win32FileServices::Rename(std::string_view from, std::string_view to) {
  const std::optional<std::wstring> source = WideName(from);
  const std::optional<std::wstring> target = WideName(to);
  if (!source || !target) return kInvalidName;
  if (!TakeCreated(*source)) {
    if (const IoResult movable = CheckMovable(*source); movable != io::kOk) return movable;
  }
  return ::MoveFileExW(source->c_str(), target->c_str(), MOVEFILE_WRITE_THROUGH) ? io::kOk
                                                                                 : LastError();
}

IoResult Win32FileServices::Link(std::string_view from, std::string_view to) {
  const std::optional<std::wstring> source = WideName(from);
  const std::optional<std::wstring> target = WideName(to);
  if (!source || !target) return kInvalidName;
  // A name that leads to another file gets no second name, as it is not renamed either.
  if (const IoResult movable = CheckMovable(*source); movable != io::kOk) return movable;
  // A file another program holds open without sharing delete can get a second name, but
  // neither name can then be replaced or removed: the copy could not take the name and the
  // second name would stay behind. Such a file gets none, and the swap ends before it starts.
  if (const IoResult held = CheckReplaceable(*source); held != io::kOk) return held;
  if (::CreateHardLinkW(target->c_str(), source->c_str(), nullptr)) return io::kOk;
  const DWORD error = ::GetLastError();
  // FAT and network shares keep one name per file.
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
      error == ERROR_TOO_MANY_LINKS || error == ERROR_NOT_SAME_DEVICE) {
    return io::kNotSupported;
  }
  return ErrorFrom(error);
}

IoResult Win32FileServices::Replace(std::string_view from, std::string_view to) {
  const std::optional<std::wstring> source = WideName(from);
  const std::optional<std::wstring> target = WideName(to);
  if (!source || !target) return kInvalidName;
  if (!TakeCreated(*source)) {
    if (const IoResult movable = CheckMovable(*source); movable != io::kOk) return movable;
  }
  // A read-only file keeps its name, as on Windows itself; so does a link to another file.
  if (const NameAttributes found = AttributesOfName(*target);
      found.code == io::kOk &&
      (IsReadOnly(found.attributes) || LeadsElsewhere(*target, found.attributes))) {
    return io::kAccessDenied;
  }
  return ::MoveFileExW(source->c_str(), target->c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? io::kOk
             : LastError();
}

AttributesResult Win32FileServices::GetAttributes(std::string_view path) {
  const std::optional<std::wstring> name = WideName(path);
  if (!name) return {kInvalidName, {}};
  const NameAttributes found = AttributesOfName(*name);
  if (found.code != io::kOk) return {found.code, {}};
  return {io::kOk, {found.attributes & kKnownAttributes, 0}};
}

IoResult Win32FileServices::SetAttributes(std::string_view path, FileAttributes attributes) {
  const std::optional<std::wstring> name = WideName(path);
  if (!name) return kInvalidName;
  DWORD flags = attributes.flags & kSettableAttributes;
  if (flags == 0) flags = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileAttributesW(name->c_str(), flags) ? io::kOk : LastError();
}

FindResult Win32FileServices::FindFirst(std::string_view mask, std::uint32_t attributes) {
  const std::optional<std::wstring> searched = WideName(mask);
  if (!searched) return {kInvalidName, nullptr, {}};
  const std::string_view pattern = PatternOf(mask);
  WIN32_FIND_DATAW data;
  HANDLE search = ::FindFirstFileW(searched->c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return {LastError(), nullptr, {}};

  // Directories and volume labels only when asked for; "." and ".." never.
  const DWORD excluded = (attr::kDirectory | attr::kVolumeLabel) & ~attributes;
  std::vector<FoundEntry> matches;
  bool excludedMatched = false;
  do {
    std::string name = Utf8Name(data.cFileName);
    if (name == "." || name == ".." || !MatchesWildcard(pattern, name)) continue;
    if ((data.dwFileAttributes & excluded) != 0) {
      excludedMatched = true;
      continue;
    }
    matches.push_back(EntryOf(data, std::move(name)));
  } while (::FindNextFileW(search, &data));
  const DWORD ended = ::GetLastError();
  ::FindClose(search);

  // A listing cut short by a failure serves as far as it got; with nothing in it, the failure
  // is the search's.
  if (matches.empty() && ended != ERROR_NO_MORE_FILES) return {ErrorFrom(ended), nullptr, {}};
  return StartListedSearch(std::move(matches),
                           excludedMatched ? io::kNoMoreFiles : io::kFileNotFound);
}

IoResult Win32FileServices::SyncFile(std::string_view) { return io::kOk; }

IoResult Win32FileServices::SyncFolder(std::string_view) { return io::kOk; }

IoResult Win32FileServices::SyncFileSystem(std::string_view) { return io::kOk; }

LockResult Win32FileServices::LockFolder(std::string_view folder) {
  // A folder that cannot be opened is cleaned unlocked, as it would be anyway: what fails
  // then fails at the file's own steps.
  const std::optional<std::wstring> name = WideName(folder.empty() ? "." : folder);
  if (!name) return {io::kOk, nullptr};
  const std::optional<std::uint64_t> index = FolderIndex(*name);
  if (!index) return {io::kOk, nullptr};
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, FolderMutexName(*index).c_str());
  if (mutex == nullptr) return {io::kOk, nullptr};

  const auto waitMs = static_cast<DWORD>(
      std::clamp<std::chrono::milliseconds::rep>(lockWait_.count(), 0, INFINITE - 1));
  switch (::WaitForSingleObject(mutex, waitMs)) {
    case WAIT_OBJECT_0:
    // Its holder ended without letting it go (it was killed): the folder is free now, and
    // what that run left behind is what a killed run leaves.
    case WAIT_ABANDONED:
      return {io::kOk, std::make_unique<Win32FolderLock>(mutex)};
    case WAIT_TIMEOUT:
      ::CloseHandle(mutex);
      return {io::kSharingViolation, nullptr};
    default:
      ::CloseHandle(mutex);
      return {io::kOk, nullptr};
  }
}

Win32StandardOutput::Win32StandardOutput() : handle_(::GetStdHandle(STD_OUTPUT_HANDLE)) {
  if (!IsOpenHandle(handle_)) {
    handle_ = nullptr;
    return;
  }
  DWORD mode = 0;
  console_ = ::GetConsoleMode(handle_, &mode) != 0;
}

void Win32StandardOutput::Write(std::string_view bytes) {
  if (handle_ == nullptr) return;  // no standard output at all
  if (console_) {
    WriteToConsole(bytes);
  } else {
    WriteBytes(bytes);
  }
}

void Win32StandardOutput::WriteBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kMaxTransfer));
    DWORD put = 0;
    // Nowhere to write to: the console programs carry on regardless.
    if (!::WriteFile(handle_, bytes.data(), asked, &put, nullptr) || put == 0) return;
    bytes.remove_prefix(put);
  }
}

void Win32StandardOutput::WriteToConsole(std::string_view bytes) {
  pending_.append(bytes);
  const std::size_t complete = win32::CompleteUtf8Length(pending_);
  const std::optional<std::u16string> units =
      win32::Utf16FromUtf8(std::string_view(pending_).substr(0, complete));
  if (!units) {
    // Not text the programs make; shown byte for byte rather than not at all.
    WriteBytes(std::string_view(pending_).substr(0, complete));
    pending_.erase(0, complete);
    return;
  }
  pending_.erase(0, complete);
  const std::wstring wide(units->begin(), units->end());
  std::wstring_view left(wide);
  while (!left.empty()) {
    std::size_t piece = std::min(left.size(), kMaxConsoleUnits);
    // A surrogate pair stays in one piece.
    if (piece < left.size() && left[piece - 1] >= 0xD800 && left[piece - 1] < 0xDC00) --piece;
    DWORD put = 0;
    if (!::WriteConsoleW(handle_, left.data(), static_cast<DWORD>(piece), &put, nullptr) ||
        put == 0) {
      return;
    }
    left.remove_prefix(std::min<std::size_t>(put, left.size()));
  }
}

}  // namespace kavrel
