/*
 * Keeps files as shared nodes of content, time, mode and owner in a map keyed by full path, with a
 * separate set of folder paths beside it. Open and Create hand out file objects that hold the node
 * itself, so they keep working when its name is erased, moved or given to another node. Delete,
 * Rename, Replace and Link only change the map, and only after their checks have passed, so a
 * refused call leaves the names as they were. A write comes back to the services for room under
 * the capacity and for a clock time, so the services must outlive the files being written.
 */
#include "platform/memory/memory_file_services.h"

#include <algorithm>
#include <cstring>

#include "platform/listed_search.h"
#include "platform/wildcard.h"

namespace kavrel {

namespace {

// This bit alone decides whether a file is read-only, while making a file read-only clears all
// three bits of kAnyWrite: 0644 becomes 0444.
constexpr std::uint32_t kOwnerWrite = 0200;
constexpr std::uint32_t kAnyWrite = 0222;
constexpr std::uint32_t kFolderMode = 0755;
constexpr std::uint32_t kPermissionBits = 0777;

// The folder part of a path without its trailing '/', empty when there is none.
std::string_view FolderOf(std::string_view path) {
  // "a/b" gives "a"; "/x" and "x" both give the empty text, which FolderExists takes as a folder
  // that is there.
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

std::string_view NameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string WithoutTrailingSlashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

bool ReadOnly(const MemoryFileServices::Node& node) { return (node.mode & kOwnerWrite) == 0; }

// A null node stands for a folder, which has no node of its own and so gets the fixed mode 0755
// and is never read-only. The hidden flag comes from a leading '.' in the name, so `name` must be
// the last part of the path, not the whole of it.
FileAttributes AttributesOf(const MemoryFileServices::Node* node, std::string_view name) {
  FileAttributes attributes;
  attributes.hostMode = node != nullptr ? node->mode : kFolderMode;
  if (node != nullptr && ReadOnly(*node)) attributes.flags |= attr::kReadOnly;
  if (!name.empty() && name.front() == '.') attributes.flags |= attr::kHidden;
  attributes.flags |= node != nullptr ? attr::kArchive : attr::kDirectory;
  return attributes;
}

class MemoryFile final : public File {
 public:
  // `writable` is settled when the file is opened and not asked of the node again, so a later
  // SetAttributes does not stop a handle that may already write.
  MemoryFile(MemoryFileServices& owner, std::shared_ptr<MemoryFileServices::Node> node,
             bool writable)
      : owner_(owner), node_(std::move(node)), writable_(writable) {}

  // With 10 bytes stored and the position at 8, a buffer of 5 gets 2 bytes and kOk. At 15, past
  // the end, the difference is -5, which the clamp turns into 0: the end of the file shows as a
  // count of 0, not as an error.
  ReadResult Read(std::span<std::byte> into) override {
    if (!open_) return {io::kFileNotOpen, 0};
    const auto size = static_cast<std::int64_t>(node_->bytes.size());
    const std::int64_t count =
        std::clamp<std::int64_t>(size - position_, 0, static_cast<std::int64_t>(into.size()));
    // With nothing to copy the position may lie past the content and either pointer may be null,
    // so memcpy must not be reached.
    if (count > 0) {
      std::memcpy(into.data(), node_->bytes.data() + position_, static_cast<std::size_t>(count));
    }
    position_ += count;
    return {io::kOk, count};
  }

  IoResult Write(std::span<const std::byte> bytes) override {
    if (!open_) return io::kFileNotOpen;
    if (!writable_) return io::kAccessDenied;
    const auto size = static_cast<std::int64_t>(node_->bytes.size());
    const auto wanted = static_cast<std::int64_t>(bytes.size());
    // Only bytes past the present end need room; overwriting costs none, so it succeeds even when
    // the store is full.
    const std::int64_t growth = std::max<std::int64_t>(0, position_ + wanted - size);
    const std::int64_t room = owner_.Room(growth);
    // What fits: everything, or up to the end the remaining room allows.
    const std::int64_t stored =
        room >= growth ? wanted : std::clamp<std::int64_t>(size + room - position_, 0, wanted);
    // With size 10, position 8, 5 bytes wanted and room for 1, the growth is 3 and 10 + 1 - 8 = 3
    // bytes are stored; the file ends at 11 and the call gives kDiskFull. A write that stores
    // nothing neither resizes the file nor takes a clock time.
    if (stored > 0) {
      if (position_ + stored > size) {
        // When the position was past the end, the resize also fills the gap before it with zero
        // bytes. That gap is part of the growth, so it too must fit in the room.
        node_->bytes.resize(static_cast<std::size_t>(position_ + stored));
      }
      std::memcpy(node_->bytes.data() + position_, bytes.data(), static_cast<std::size_t>(stored));
      node_->modified = owner_.Tick();
    }
    position_ += stored;
    return stored == wanted ? io::kOk : io::kDiskFull;
  }

  // Any position from 0 up is accepted, even past the end; the file does not grow until something
  // is written there.
  IoResult Seek(std::int64_t offset) override {
    if (!open_) return io::kFileNotOpen;
    if (offset < 0) return io::kSeekError;
    position_ = offset;
    return io::kOk;
  }

  SizeResult Size() override {
    if (!open_) return {io::kFileNotOpen, 0};
    return {io::kOk, static_cast<std::int64_t>(node_->bytes.size())};
  }

  TimeResult GetModificationTime() override {
    if (!open_) return {io::kFileNotOpen, {}};
    return {io::kOk, node_->modified};
  }

  IoResult SetModificationTime(FileTime time) override {
    if (!open_) return io::kFileNotOpen;
    node_->modified = time;
    return io::kOk;
  }

  IoResult Sync() override { return open_ ? io::kOk : io::kFileNotOpen; }

  // The first part is 0 for every file, so two handles have the same identity exactly when their
  // nodes have the same index, as with two names made by Link.
  IdentityResult Identity() override {
    if (!open_) return {io::kFileNotOpen, {}};
    return {io::kOk, {0, node_->index}};
  }

  // Needs no open file, since the node is held until this object goes. The leading true marks the
  // access as known, which is what Create tests before it takes over the mode, owner and group.
  FileAccess Access() override {
    return {true, node_->mode & kPermissionBits, node_->owner, node_->group};
  }

  IoResult Close() override {
    if (!open_) return io::kFileNotOpen;
    open_ = false;
    return io::kOk;
  }

  // Works only between two in-memory files; for another kind of target it gives kNotSupported
  // before anything is read or moved.
  ReadResult TransferTo(File& target, std::int64_t count) override {
    auto* destination = dynamic_cast<MemoryFile*>(&target);
    if (destination == nullptr) return {io::kNotSupported, 0};
    if (!open_ || !destination->open_) return {io::kFileNotOpen, 0};
    // Through a copy, so that a file may be copied onto itself.
    const auto size = static_cast<std::int64_t>(node_->bytes.size());
    const std::int64_t available = std::clamp<std::int64_t>(size - position_, 0, count);
    // The position may be past the end after a Seek, and an iterator beyond end() is undefined, so
    // it is held to the size.
    const auto from = node_->bytes.begin() + static_cast<std::ptrdiff_t>(std::min(position_, size));
    const std::vector<std::byte> moved(from, from + static_cast<std::ptrdiff_t>(available));
    const std::int64_t before = destination->position_;
    const IoResult wrote = destination->Write(moved);
    // Write returns only a code, so the number of bytes stored is read off the target's position.
    // If 3 of 5 bytes fit, the source moves on by 3 as well and the result is kDiskFull with 3.
    const std::int64_t done = destination->position_ - before;
    position_ += done;
    return {wrote, done};
  }

 private:
  MemoryFileServices& owner_;
  std::shared_ptr<MemoryFileServices::Node> node_;
  bool writable_;
  bool open_ = true;
  std::int64_t position_ = 0;
};

}  // namespace

MemoryFileServices::MemoryFileServices() = default;
MemoryFileServices::~MemoryFileServices() = default;

// "a/b/" adds "a/b" and then "a". Folders are kept without a trailing '/' because FolderOf gives
// them that way and lookups compare the text exactly.
void MemoryFileServices::AddFolder(std::string_view path) {
  // The folders on the way exist too.
  for (std::string folder = WithoutTrailingSlashes(path); !folder.empty();
       folder = std::string(FolderOf(folder))) {
    folders_.insert(folder);
  }
}

// Sets a file up directly: the capacity, the clock and the read-only state of a file already there
// are not consulted. An existing name gets a new node, so handles open on the old one keep the old
// content.
void MemoryFileServices::AddFile(std::string_view path, std::span<const std::uint8_t> bytes,
                                 FileTime modified, bool readOnly) {
  AddFolder(FolderOf(path));
  auto node = NewNode();
  const auto raw = std::as_bytes(bytes);
  node->bytes.assign(raw.begin(), raw.end());
  node->modified = modified;
  if (readOnly) node->mode &= ~kAnyWrite;
  files_.insert_or_assign(std::string(path), std::move(node));
}

std::optional<std::vector<std::uint8_t>> MemoryFileServices::Contents(std::string_view path) const {
  const auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  std::vector<std::uint8_t> bytes(found->second->bytes.size());
  if (!bytes.empty()) std::memcpy(bytes.data(), found->second->bytes.data(), bytes.size());
  return bytes;
}

std::optional<FileTime> MemoryFileServices::ModificationTime(std::string_view path) const {
  const auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  return found->second->modified;
}

bool MemoryFileServices::Exists(std::string_view path) const {
  return files_.contains(path) || folders_.contains(path);
}

// Keys are full paths, so every entry is looked at and kept only if its folder part equals
// `folder`; deeper entries drop out. The sort merges the names from the two containers into one
// order.
std::vector<std::string> MemoryFileServices::Names(std::string_view folder) const {
  const std::string inside = WithoutTrailingSlashes(folder);
  std::vector<std::string> names;
  for (const auto& [path, node] : files_) {
    if (FolderOf(path) == inside) names.emplace_back(NameOf(path));
  }
  for (const std::string& path : folders_) {
    if (FolderOf(path) == inside) names.emplace_back(NameOf(path));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::int64_t MemoryFileServices::StoredBytes() const {
  std::int64_t total = 0;
  for (const auto& [path, node] : files_) total += static_cast<std::int64_t>(node->bytes.size());
  return total;
}

// `wanted` must not be negative, as it is the clamp's upper bound. The lower bound of 0 covers a
// capacity set below what is already stored.
std::int64_t MemoryFileServices::Room(std::int64_t wanted) const {
  if (!capacity_) return wanted;
  return std::clamp<std::int64_t>(*capacity_ - StoredBytes(), 0, wanted);
}

// Indexes count up from 1 and are not given out again, so a file made under a deleted file's name
// can be told from the old one.
std::shared_ptr<MemoryFileServices::Node> MemoryFileServices::NewNode() {
  auto node = std::make_shared<Node>();
  node->index = nextIndex_++;
  return node;
}

std::optional<FileAccess> MemoryFileServices::AccessOf(std::string_view path) const {
  const auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  const Node& node = *found->second;
  return FileAccess{true, node.mode & kPermissionBits, node.owner, node.group};
}

// Gives the time before the step: the first change gets 1800000000, the next 1800000001. Both are
// later than AddFile's default time, so a changed file looks newer than one just set up.
FileTime MemoryFileServices::Tick() {
  const FileTime now = clock_;
  clock_.seconds += 1;
  return now;
}

bool MemoryFileServices::FolderExists(std::string_view folder) const {
  return folder.empty() || folders_.contains(folder);
}

// Tells the two failures apart by the parent: with no folder "a", "a/b" gives kPathNotFound; with
// it, kFileNotFound. It expects that the caller has already failed to find the path.
IoResult MemoryFileServices::Missing(std::string_view path) const {
  return FolderExists(FolderOf(path)) ? io::kFileNotFound : io::kPathNotFound;
}

OpenResult MemoryFileServices::Open(std::string_view path, OpenMode mode) {
  if (folders_.contains(path)) return {io::kAccessDenied, nullptr};
  const auto found = files_.find(path);
  if (found == files_.end()) return {Missing(path), nullptr};
  const bool writing = mode == OpenMode::kReadWrite;
  if (writing && ReadOnly(*found->second)) return {io::kAccessDenied, nullptr};
  return {io::kOk, std::make_unique<MemoryFile>(*this, found->second, writing)};
}

OpenResult MemoryFileServices::Create(std::string_view path, const FileAccess& access) {
  if (folders_.contains(path)) return {io::kAccessDenied, nullptr};
  if (!FolderExists(FolderOf(path))) return {io::kPathNotFound, nullptr};
  // An existing file gives up the name; handles open on it keep its content.
  if (const auto found = files_.find(path); found != files_.end()) {
    // Refused before the erase, so a read-only file keeps its name and content.
    if (ReadOnly(*found->second)) return {io::kAccessDenied, nullptr};
    files_.erase(found);
  }
  auto node = NewNode();
  node->modified = Tick();
  if (access.known) {
    // The owner's write bit is always added, so a copy of a 0444 file starts as 0644 and can be
    // reopened for writing; the caller makes it read-only afterwards with SetAttributes. If the
    // access is not known, the node's defaults stay.
    node->mode = (access.mode & kPermissionBits) | kOwnerWrite;
    node->owner = access.owner;
    node->group = access.group;
  }
  files_.emplace(std::string(path), node);
  return {io::kOk, std::make_unique<MemoryFile>(*this, std::move(node), true)};
}

IoResult MemoryFileServices::Delete(std::string_view path) {
  if (folders_.contains(path)) return io::kAccessDenied;
  const auto found = files_.find(path);
  if (found == files_.end()) return Missing(path);
  if (ReadOnly(*found->second)) return io::kAccessDenied;
  files_.erase(found);
  return io::kOk;
}

IoResult MemoryFileServices::Rename(std::string_view from, std::string_view to) {
  const auto found = files_.find(from);
  if (found == files_.end()) return folders_.contains(from) ? io::kAccessDenied : Missing(from);
  if (files_.contains(to) || folders_.contains(to)) return io::kAlreadyExists;
  if (!FolderExists(FolderOf(to))) return io::kPathNotFound;
  // Holds the node across the erase, which drops the map's reference and makes `found` invalid.
  std::shared_ptr<Node> node = found->second;
  files_.erase(found);
  files_.emplace(std::string(to), std::move(node));
  return io::kOk;
}

// Differs from Rename in that a file at `to` gives way, and its read-only state is not asked. Its
// node lives on only while another name or an open handle holds it.
IoResult MemoryFileServices::Replace(std::string_view from, std::string_view to) {
  const auto found = files_.find(from);
  if (found == files_.end()) return folders_.contains(from) ? io::kAccessDenied : Missing(from);
  if (folders_.contains(to)) return io::kAccessDenied;
  if (!FolderExists(FolderOf(to))) return io::kPathNotFound;
  if (from == to) return io::kOk;
  std::shared_ptr<Node> node = found->second;
  files_.erase(found);
  files_.insert_or_assign(std::string(to), std::move(node));
  return io::kOk;
}

IoResult MemoryFileServices::Link(std::string_view from, std::string_view to) {
  const auto found = files_.find(from);
  if (found == files_.end()) return folders_.contains(from) ? io::kAccessDenied : Missing(from);
  if (files_.contains(to) || folders_.contains(to)) return io::kAlreadyExists;
  if (!FolderExists(FolderOf(to))) return io::kPathNotFound;
  // Both names point to one node, so a write, a new time or a new mode through either shows under
  // both, and deleting one leaves the other whole.
  files_.emplace(std::string(to), found->second);
  return io::kOk;
}

AttributesResult MemoryFileServices::GetAttributes(std::string_view path) {
  if (folders_.contains(path)) return {io::kOk, AttributesOf(nullptr, NameOf(path))};
  const auto found = files_.find(path);
  if (found == files_.end()) return {Missing(path), {}};
  return {io::kOk, AttributesOf(found->second.get(), NameOf(path))};
}

IoResult MemoryFileServices::SetAttributes(std::string_view path, FileAttributes attributes) {
  if (folders_.contains(path)) return io::kOk;
  const auto found = files_.find(path);
  if (found == files_.end()) return Missing(path);
  Node& node = *found->second;
  // A host mode other than 0 wins over the flags and is taken whole, with the set-ID and sticky
  // bits. With 0 the read-only flag decides: 0664 becomes 0444, and clearing the flag then gives
  // 0644, as only the owner's write bit comes back.
  if (attributes.hostMode != 0) {
    node.mode = attributes.hostMode & 07777;
  } else if (attributes.ReadOnly()) {
    node.mode &= ~kAnyWrite;
  } else {
    node.mode |= kOwnerWrite;
  }
  return io::kOk;
}

// The mask is split at its last '/': wildcards count only in the name part, and the folder part
// must be a folder's exact path.
FindResult MemoryFileServices::FindFirst(std::string_view mask, std::uint32_t attributes) {
  const std::string_view folder = FolderOf(mask);
  const std::string_view pattern = NameOf(mask);
  if (!FolderExists(folder)) return {io::kPathNotFound, nullptr, {}};
  const bool wantFolders = (attributes & attr::kDirectory) != 0;

  std::vector<FoundEntry> matches;
  bool folderMatched = false;
  for (const auto& [path, node] : files_) {
    if (FolderOf(path) != folder || !MatchesWildcard(pattern, NameOf(path))) continue;
    FoundEntry entry;
    entry.name = NameOf(path);
    entry.attributes = AttributesOf(node.get(), entry.name).flags;
    entry.size = static_cast<std::int64_t>(node->bytes.size());
    entry.modified = node->modified;
    matches.push_back(std::move(entry));
  }
  for (const std::string& path : folders_) {
    if (FolderOf(path) != folder || !MatchesWildcard(pattern, NameOf(path))) continue;
    if (!wantFolders) {
      // Remembered so that an empty result can say why: kNoMoreFiles when only folders matched and
      // they were not asked for, kFileNotFound when nothing matched at all.
      folderMatched = true;
      continue;
    }
    FoundEntry entry;
    entry.name = NameOf(path);
    entry.attributes = AttributesOf(nullptr, entry.name).flags;
    matches.push_back(std::move(entry));
  }
  return StartListedSearch(std::move(matches),
                           folderMatched ? io::kNoMoreFiles : io::kFileNotFound);
}

// Success comes with a null lock, so a caller has to go by the result code and not by the pointer.
LockResult MemoryFileServices::LockFolder(std::string_view) { return {io::kOk, nullptr}; }

IoResult MemoryFileServices::SyncFile(std::string_view path) {
  return files_.contains(path) ? io::kOk : Missing(path);
}

IoResult MemoryFileServices::SyncFolder(std::string_view) { return io::kOk; }

IoResult MemoryFileServices::SyncFileSystem(std::string_view) { return io::kOk; }

}  // namespace kavrel
