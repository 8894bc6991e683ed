#include "platform/dos_real/int21_file_services.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "platform/dos_real/dos_date_time.h"
#include "platform/dos_real/dos_error_codes.h"
#include "platform/dos_real/dos_name_rules.h"
#include "runtime/dos16/dos16.h"
#include "runtime/dos16/int21.h"

namespace kavrel {

using dos16::CallDos;
using dos16::CallDosOn;
using dos16::DosRegisters;
using dos16::Near;

namespace {

// The longest path DOS takes, without its closing zero byte.
constexpr std::size_t kLongestPath = 127;
// The most one read or write of the program's own memory asks for.
constexpr std::size_t kLargestPiece = 0xFFF0;
// The block of a transfer through the transfer segment.
constexpr std::uint16_t kTransferBlock = 65528;
// What the engine takes from the heap for one file at most: its 16 KB block for the scan,
// the file's names, a few small nodes.
constexpr std::size_t kRoomForOneFile = 20 * 1024;
// The names one file's cleaning adds to the table of the run's names at most: its
// temporary copy, its backup, the copy under the source's name, and one to spare.
constexpr std::size_t kNamesForOneFile = 4;
// The attributes DOS lets a program set: read-only, hidden, system, archive.
constexpr std::uint32_t kSettableAttributes = 0x27;
// Function 68h is missing before DOS 3.3: then DOS writes at close anyway.
constexpr std::uint16_t kInvalidFunction = 1;
// 5Bh on a name that exists.
constexpr std::uint16_t kFileExists = 80;
// The high word of the last position a file can have (2 GB less one byte).
constexpr std::int64_t kHighestPositionWord = 0x7FFF;

// The critical-error handler's report of the call just made.
std::optional<std::uint8_t> CriticalCode() {
  const dos16::CriticalError error = dos16::TakeCriticalError();
  if (!error.happened) return std::nullopt;
  return error.code;
}

// A DOS call; a report left by an earlier call is dropped first.
DosRegisters Call(DosRegisters in) {
  dos16::TakeCriticalError();
  return CallDos(in);
}

IoResult FileLayer(const DosRegisters& out) {
  return out.carry ? FileLayerError(out.ax, CriticalCode()) : io::kOk;
}

IoResult Service(const DosRegisters& out) {
  return out.carry ? ServiceError(out.ax, CriticalCode()) : io::kOk;
}

// A path as DOS takes it: its characters and a zero byte.
class DosPath {
 public:
  explicit DosPath(std::string_view path)
      : fits_(path.size() <= kLongestPath && path.find('\0') == std::string_view::npos) {
    if (!fits_) return;
    std::memcpy(text_.data(), path.data(), path.size());
    text_[path.size()] = '\0';
  }
  bool Fits() const { return fits_; }
  std::uint16_t Offset() const { return Near(text_.data()); }

 private:
  std::array<char, kLongestPath + 1> text_{};
  bool fits_;
};

bool EqualLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

FileTime ToFileTime(std::uint16_t date, std::uint16_t time) {
  const std::optional<FileTime> converted = FromDosDateTime({date, time});
  return converted ? *converted : FileTime{};
}

}  // namespace

// An open DOS file handle; closed quietly when the object goes.
class Int21File final : public File {
 public:
  Int21File(Int21FileServices& services, std::uint16_t handle, std::string_view name)
      : services_(services), handle_(handle), name_(name) {
    services_.Register(this);
  }
  ~Int21File() override {
    if (open_) Call({.ax = 0x3E00, .bx = handle_});
    services_.Unregister(this);
  }

  ReadResult Read(std::span<std::byte> into) override {
    if (!open_) return {io::kFileNotOpen, 0};
    std::int64_t total = 0;
    while (!into.empty()) {
      const auto asked = static_cast<std::uint16_t>(std::min(into.size(), kLargestPiece));
      const DosRegisters out =
          Call({.ax = 0x3F00, .bx = handle_, .cx = asked, .dx = Near(into.data())});
      if (const IoResult failed = FileLayer(out); failed != io::kOk) return {failed, total};
      total += out.ax;
      position_ += out.ax;
      if (out.ax < asked) break;  // the end of the file
      into = into.subspan(asked);
    }
    return {io::kOk, total};
  }

  IoResult Write(std::span<const std::byte> bytes) override {
    if (!open_) return io::kFileNotOpen;
    // A write of 0 bytes would cut the file at the current position: nothing is asked.
    while (!bytes.empty()) {
      const auto asked = static_cast<std::uint16_t>(std::min(bytes.size(), kLargestPiece));
      const DosRegisters out =
          Call({.ax = 0x4000, .bx = handle_, .cx = asked, .dx = Near(bytes.data())});
      if (const IoResult failed = FileLayer(out); failed != io::kOk) return failed;
      Wrote(out.ax);
      if (out.ax < asked) return io::kDiskFull;
      bytes = bytes.subspan(asked);
    }
    return io::kOk;
  }

  IoResult Seek(std::int64_t offset) override {
    if (!open_) return io::kFileNotOpen;
    if (offset < 0 || (offset >> 16) > kHighestPositionWord) return io::kSeekError;
    const IoResult moved = FileLayer(Move(0, static_cast<std::uint32_t>(offset)));
    if (moved == io::kOk) position_ = offset;
    return moved;
  }

  SizeResult Size() override {
    if (!open_) return {io::kFileNotOpen, 0};
    const DosRegisters here = Move(1, 0);
    if (const IoResult failed = FileLayer(here); failed != io::kOk) return {failed, 0};
    const DosRegisters end = Move(2, 0);
    if (const IoResult failed = FileLayer(end); failed != io::kOk) return {failed, 0};
    // DOS holds a size in 32 bits: a host file of 4 GiB or more (DOSBox) gives its size less
    // a multiple of 4 GiB, and reads on from there. Such a file would be cut: a seek error.
    std::uint8_t beyond = 0;
    (void)Move(0, Position(end));
    const DosRegisters more = Call({.ax = 0x3F00, .bx = handle_, .cx = 1, .dx = Near(&beyond)});
    const bool goesOn = !more.carry && more.ax != 0;
    const IoResult back = FileLayer(Move(0, Position(here)));
    if (goesOn) return {io::kSeekError, 0};
    return {back, back == io::kOk ? static_cast<std::int64_t>(Position(end)) : 0};
  }

  TimeResult GetModificationTime() override {
    if (!open_) return {io::kFileNotOpen, {}};
    const DosRegisters out = Call({.ax = 0x5700, .bx = handle_});
    if (const IoResult failed = Service(out); failed != io::kOk) return {failed, {}};
    const std::optional<FileTime> time = FromDosDateTime({out.dx, out.cx});
    if (!time) return {dos::kInvalidData, {}};
    return {io::kOk, *time};
  }

  // DOS keeps the date and time set here when the handle is closed after writing.
  IoResult SetModificationTime(FileTime time) override {
    if (!open_) return io::kFileNotOpen;
    const std::optional<DosDateTime> stamp = ToDosDateTime(time);
    if (!stamp) return dos::kInvalidData;
    return Service(Call({.ax = 0x5701, .bx = handle_, .cx = stamp->time, .dx = stamp->date}));
  }

  // DOS gives a program no file numbers. What the engine would tell by them, a backup made
  // earlier in the run, the services keep themselves (RunNames): such a backup is never
  // opened for writing nor deleted again in the run.
  IdentityResult Identity() override {
    if (!open_) return {io::kFileNotOpen, {}};
    return {io::kNotSupported, {}};
  }

  FileAccess Access() override { return {}; }  // DOS keeps no permissions

  IoResult Sync() override {
    if (!open_) return io::kFileNotOpen;
    const DosRegisters out = Call({.ax = 0x6800, .bx = handle_});
    if (out.carry && out.ax == kInvalidFunction) return io::kOk;
    return FileLayer(out);
  }

  IoResult Close() override {
    if (!open_) return io::kFileNotOpen;
    open_ = false;
    const IoResult closed = FileLayer(Call({.ax = 0x3E00, .bx = handle_}));
    if (closed != io::kOk || !written_) return closed;
    // A written file is measured once it is closed: DOSBox on a host disk a few bytes short
    // of the data drops the error of the last flush, and the file ends up shorter than what
    // was written without any call failing. A short file is a failed write.
    const SizeResult stored = services_.StoredSize(name_);
    if (stored.code != io::kOk) return stored.code;
    return stored.size < extent_ ? io::kDiskFull : io::kOk;
  }

  ReadResult TransferTo(File& target, std::int64_t count) override {
    if (!services_.IsOpenFile(&target)) return {io::kNotSupported, 0};
    auto& destination = static_cast<Int21File&>(target);
    if (!open_ || !destination.open_) return {io::kFileNotOpen, 0};
    const std::uint16_t buffer = dos16::TransferSegment();
    std::int64_t moved = 0;
    while (moved < count) {
      const auto asked =
          static_cast<std::uint16_t>(std::min<std::int64_t>(count - moved, kTransferBlock));
      const DosRegisters read = TransferCall(buffer, {.ax = 0x3F00, .bx = handle_, .cx = asked});
      if (const IoResult failed = FileLayer(read); failed != io::kOk) return {failed, moved};
      position_ += read.ax;
      if (read.ax == 0) break;
      const DosRegisters wrote =
          TransferCall(buffer, {.ax = 0x4000, .bx = destination.handle_, .cx = read.ax});
      if (const IoResult failed = FileLayer(wrote); failed != io::kOk) return {failed, moved};
      destination.Wrote(wrote.ax);
      if (wrote.ax < read.ax) return {io::kDiskFull, moved};
      moved += read.ax;
      if (read.ax < asked) break;  // the end of the source
    }
    return {io::kOk, moved};
  }

 private:
  friend class Int21FileServices;

  static DosRegisters TransferCall(std::uint16_t segment, DosRegisters in) {
    dos16::TakeCriticalError();
    return CallDosOn(segment, in);
  }

  // 42h: moves the position by `offset` from the start (0), the current position (1) or
  // the end (2); DX:AX is the new position.
  DosRegisters Move(std::uint8_t from, std::uint32_t offset) {
    return Call({.ax = static_cast<std::uint16_t>(0x4200 | from),
                 .bx = handle_,
                 .cx = static_cast<std::uint16_t>(offset >> 16),
                 .dx = static_cast<std::uint16_t>(offset)});
  }
  static std::uint32_t Position(const DosRegisters& out) {
    return (static_cast<std::uint32_t>(out.dx) << 16) | out.ax;
  }

  // `count` bytes went to the file at the current position.
  void Wrote(std::uint16_t count) {
    written_ = true;
    position_ += count;
    if (position_ > extent_) extent_ = position_;
  }

  Int21FileServices& services_;
  std::uint16_t handle_;
  bool open_ = true;
  bool written_ = false;
  std::int64_t position_ = 0;
  std::int64_t extent_ = 0;  // the end of what was written
  std::string name_;
  Int21File* next_ = nullptr;
};

namespace {

// A search: its record is the disk transfer area of every call it makes.
class Int21Search final : public FileSearch {
 public:
  // The record as 4Eh and 4Fh fill it.
  static constexpr std::size_t kRecordSize = 43;
  static constexpr std::size_t kAttributeAt = 0x15;
  static constexpr std::size_t kTimeAt = 0x16;
  static constexpr std::size_t kDateAt = 0x18;
  static constexpr std::size_t kSizeAt = 0x1A;
  static constexpr std::size_t kNameAt = 0x1E;
  static constexpr std::size_t kNameLength = 13;

  explicit Int21Search(Int21FileServices& services) : services_(services) {}

  IoResult First(const DosPath& mask, std::uint32_t attributes) {
    IoResult found =
        Search({.ax = 0x4E00, .cx = static_cast<std::uint16_t>(attributes), .dx = mask.Offset()});
    while (found == io::kOk && IsDeviceName(Entry().name)) found = Search({.ax = 0x4F00});
    return found;
  }

  // Between two files: a break the user asked for during the last one, or memory that would
  // not hold the next, ends the search here, and with it the run, with its summary.
  // A run that ends with its last match is complete, whatever came during it.
  NextResult FindNext() override {
    // A stopped search says so by a failure, not as the end of the matches: what looks for
    // another file in the folder must not take it for a complete listing.
    if (services_.Stopped() != RunStop::kNone) return {io::kGeneralFailure, {}};
    // DOS's devices answer under their names in every folder (a host file "nul.jpg" in
    // DOSBox is the device NUL): they are passed over, as folders are.
    IoResult found = Search({.ax = 0x4F00});
    while (found == io::kOk && IsDeviceName(Entry().name)) found = Search({.ax = 0x4F00});
    if (found != io::kOk) return {found, {}};
    if (services_.StopBeforeNextFile() != RunStop::kNone) return {io::kGeneralFailure, {}};
    return {io::kOk, Entry()};
  }

  // The next match as DOS gives it, devices included, whatever the run's state.
  IoResult Next() { return Search({.ax = 0x4F00}); }

  FoundEntry Entry() const {
    FoundEntry entry;
    const char* name = reinterpret_cast<const char*>(record_.data() + kNameAt);
    entry.name.assign(name, strnlen(name, kNameLength));
    entry.attributes = record_[kAttributeAt];
    entry.size =
        static_cast<std::int64_t>(Word(kSizeAt) | (std::uint32_t{Word(kSizeAt + 2)} << 16));
    entry.modified = ToFileTime(Word(kDateAt), Word(kTimeAt));
    return entry;
  }

 private:
  IoResult Search(DosRegisters call) {
    Call({.ax = 0x1A00, .dx = Near(record_.data())});
    return Service(Call(call));
  }
  std::uint16_t Word(std::size_t at) const {
    return static_cast<std::uint16_t>(record_[at] | (record_[at + 1] << 8));
  }
  static std::size_t strnlen(const char* text, std::size_t most) {
    std::size_t length = 0;
    while (length < most && text[length] != '\0') ++length;
    return length;
  }

  Int21FileServices& services_;
  std::array<std::uint8_t, kRecordSize> record_{};
};

}  // namespace

void Int21FileServices::Register(Int21File* file) {
  file->next_ = openFiles_;
  openFiles_ = file;
}

void Int21FileServices::Unregister(Int21File* file) {
  for (Int21File** link = &openFiles_; *link != nullptr; link = &(*link)->next_) {
    if (*link == file) {
      *link = file->next_;
      return;
    }
  }
}

bool Int21FileServices::IsOpenFile(const File* file) const {
  for (const Int21File* open = openFiles_; open != nullptr; open = open->next_) {
    if (open == file) return true;
  }
  return false;
}

Int21FileServices::Int21FileServices(RecordStore& names) : names_(names) {}

RunStop Int21FileServices::StopBeforeNextFile() {
  if (stop_ == RunStop::kNone && dos16::TakeBreakRequest()) stop_ = RunStop::kBreak;
  // The table of names and the heap hold what one more file needs, or the run ends here,
  // never in the middle of a file with its names half swapped.
  if (stop_ == RunStop::kNone &&
      (!names_.HasRoomFor(kNamesForOneFile) || !dos16::HeapCanHold(kRoomForOneFile))) {
    stop_ = RunStop::kNoMemory;
  }
  return stop_;
}

SizeResult Int21FileServices::StoredSize(std::string_view path) {
  OpenResult opened = Open(path, OpenMode::kRead);
  if (opened.code != io::kOk) return {opened.code, 0};
  const SizeResult size = opened.file->Size();
  const IoResult closed = opened.file->Close();
  if (size.code != io::kOk) return size;
  return {closed, size.size};
}

bool Int21FileServices::Guarded(const NameKey& key) const {
  return names_.OriginOf(key) == NameOrigin::kBackupOfThisRun;
}

// A name DOSBox or a DOS file system may have made up stands for a file that another made-up
// name could stand for later: such a name is never removed as an old backup or a left-over
// copy unless this run put the file there.
bool Int21FileServices::MayNotRemove(std::string_view path, const NameKey& key) const {
  if (Guarded(key)) return true;
  return MayBeInventedAlias(path) && !names_.MadeByRun(key);
}

NameKey Int21FileServices::KeyOf(std::string_view path) {
  const DosPath name(path);
  if (!name.Fits()) return KeyOfFullName(path);
  std::array<char, kLongestPath + 1> trueName{};
  const DosRegisters out = Call({.ax = 0x6000, .si = name.Offset(), .di = Near(trueName.data())});
  if (out.carry) return KeyOfFullName(path);  // no such drive or folder: the name as given
  return KeyOfFullName(std::string_view(trueName.data()));
}

OpenResult Int21FileServices::Open(std::string_view path, OpenMode mode) {
  const DosPath name(path);
  if (!name.Fits()) return {io::kPathNotFound, nullptr};
  if (mode == OpenMode::kReadWrite && Guarded(KeyOf(path))) return {io::kAccessDenied, nullptr};
  const std::uint16_t access = mode == OpenMode::kRead ? 0x3D00 : 0x3D02;
  const DosRegisters out = Call({.ax = access, .dx = name.Offset()});
  if (const IoResult failed = FileLayer(out); failed != io::kOk) return {failed, nullptr};
  return {io::kOk, std::make_unique<Int21File>(*this, out.ax, path)};
}

OpenResult Int21FileServices::Create(std::string_view path, const FileAccess&) {
  const DosPath name(path);
  if (!name.Fits()) return {io::kPathNotFound, nullptr};
  const NameKey key = KeyOf(path);
  if (MayNotRemove(path, key) && GetAttributes(path).code == io::kOk) {
    return {io::kAccessDenied, nullptr};
  }
  const DosRegisters deleted = Call({.ax = 0x4100, .dx = name.Offset()});
  if (!deleted.carry) names_.Deleted(key);
  if (const IoResult failed = FileLayer(deleted);
      failed != io::kOk && failed != io::kFileNotFound) {
    return {failed, nullptr};
  }
  const DosRegisters created = Call({.ax = 0x5B00, .cx = 0, .dx = name.Offset()});
  if (created.carry && created.ax == kFileExists) return {io::kAccessDenied, nullptr};
  if (const IoResult failed = FileLayer(created); failed != io::kOk) return {failed, nullptr};
  names_.Created(key);
  return {io::kOk, std::make_unique<Int21File>(*this, created.ax, path)};
}

IoResult Int21FileServices::Delete(std::string_view path) {
  const DosPath name(path);
  if (!name.Fits()) return io::kPathNotFound;
  const NameKey key = KeyOf(path);
  if (MayNotRemove(path, key)) return io::kAccessDenied;
  const IoResult deleted = FileLayer(Call({.ax = 0x4100, .dx = name.Offset()}));
  if (deleted == io::kOk) names_.Deleted(key);
  return deleted;
}

// DOSBox makes up the short names of a host folder's long names from their first letters and
// a number, and numbers them again whenever a rename changes the folder: once one file of a
// family (SUMMER~1.JPG, SUMMER~2.JPG) has a new name, its old name may stand for another
// file, and neither its cleaned copy nor the file itself could take it back. So a file under
// a made-up name whose folder holds another made-up name that starts as it does (its first
// four letters at most: the numbers take up to four) keeps its name.
bool Int21FileServices::NameMayMove(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/:");
  const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
  const std::string_view name = path.substr(nameStart);
  const std::string_view base = name.substr(0, name.find('.'));
  const std::size_t tilde = base.find('~');
  const std::size_t kept = std::min<std::size_t>(tilde, 4);
  const std::string mask =
      std::string(path.substr(0, nameStart)) + std::string(base.substr(0, kept)) + "*.*";
  const DosPath pattern(mask);
  if (!pattern.Fits()) return true;
  Int21Search search(*this);
  for (IoResult found = search.First(pattern, attr::kSearchAll); found == io::kOk;
       found = search.Next()) {
    const std::string other = search.Entry().name;
    const std::string_view otherBase = std::string_view(other).substr(0, other.find('.'));
    if (MayBeInventedAlias(other) && !EqualLetters(otherBase, base)) return true;
  }
  return false;
}

IoResult Int21FileServices::Rename(std::string_view from, std::string_view to) {
  const DosPath oldName(from);
  const DosPath newName(to);
  if (!oldName.Fits() || !newName.Fits()) return io::kPathNotFound;
  const NameKey oldKey = KeyOf(from);
  const NameKey newKey = KeyOf(to);
  if (MayBeInventedAlias(from) && !names_.MadeByRun(oldKey) && NameMayMove(from)) {
    return io::kAccessDenied;
  }
  const IoResult renamed =
      FileLayer(Call({.ax = 0x5600, .dx = oldName.Offset(), .di = newName.Offset()}));
  if (renamed == io::kOk) names_.Renamed(oldKey, newKey);
  return renamed;
}

IoResult Int21FileServices::Link(std::string_view, std::string_view) { return io::kNotSupported; }

IoResult Int21FileServices::Replace(std::string_view from, std::string_view to) {
  const AttributesResult target = GetAttributes(to);
  if (target.code == io::kOk) {
    if (target.attributes.ReadOnly() || target.attributes.Directory()) return io::kAccessDenied;
    if (const IoResult deleted = Delete(to); deleted != io::kOk) return deleted;
  }
  return Rename(from, to);
}

AttributesResult Int21FileServices::GetAttributes(std::string_view path) {
  const DosPath name(path);
  if (!name.Fits()) return {io::kPathNotFound, {}};
  const DosRegisters out = Call({.ax = 0x4300, .dx = name.Offset()});
  if (const IoResult failed = Service(out); failed != io::kOk) return {failed, {}};
  return {io::kOk, {out.cx, 0}};
}

IoResult Int21FileServices::SetAttributes(std::string_view path, FileAttributes attributes) {
  const DosPath name(path);
  if (!name.Fits()) return io::kPathNotFound;
  const auto flags = static_cast<std::uint16_t>(attributes.flags & kSettableAttributes);
  return Service(Call({.ax = 0x4301, .cx = flags, .dx = name.Offset()}));
}

FindResult Int21FileServices::FindFirst(std::string_view mask, std::uint32_t attributes) {
  const DosPath pattern(mask);
  if (!pattern.Fits()) return {io::kPathNotFound, nullptr, {}};
  auto search = std::make_unique<Int21Search>(*this);
  if (const IoResult failed = search->First(pattern, attributes); failed != io::kOk) {
    return {failed, nullptr, {}};
  }
  FoundEntry first = search->Entry();
  return {io::kOk, std::move(search), std::move(first)};
}

LockResult Int21FileServices::LockFolder(std::string_view) { return {io::kOk, nullptr}; }

IoResult Int21FileServices::SyncFile(std::string_view) { return io::kOk; }

IoResult Int21FileServices::SyncFolder(std::string_view) { return io::kOk; }

IoResult Int21FileServices::SyncFileSystem(std::string_view) { return io::kOk; }

void Int21StandardOutput::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kLargestPiece);
    CallDos({.ax = 0x4000,
             .bx = 1,
             .cx = static_cast<std::uint16_t>(piece.size()),
             .dx = Near(piece.data())});
    bytes.remove_prefix(piece.size());
  }
}

}  // namespace kavrel
