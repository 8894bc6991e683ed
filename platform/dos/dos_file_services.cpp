#include "platform/dos/dos_file_services.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/dos/dos_errors.h"
#include "platform/listed_search.h"
#include "platform/wildcard.h"

namespace kavrel {

namespace {

// What ends the folder part of a DOS path: both slashes and the drive colon.
constexpr std::string_view kFolderEnds = "\\/:";
// The attribute bits a DOS search record has room for: read-only to archive.
constexpr std::uint32_t kDosAttributeBits = 0x3F;
// The most DOS function 40h writes in one call.
constexpr std::size_t kLargestOutputWrite = 65535;

// A host file seen through the DOS file layer: the same calls, DOS error numbers.
class DosFile final : public File {
 public:
  explicit DosFile(std::unique_ptr<File> host) : host_(std::move(host)) {}

  ReadResult Read(std::span<std::byte> into) override {
    ReadResult read = host_->Read(into);
    read.code = DosFileLayerResult(read.code);
    return read;
  }
  IoResult Write(std::span<const std::byte> bytes) override {
    return DosFileLayerResult(host_->Write(bytes));
  }
  IoResult Seek(std::int64_t offset) override { return DosFileLayerResult(host_->Seek(offset)); }
  SizeResult Size() override {
    SizeResult size = host_->Size();
    size.code = DosFileLayerResult(size.code);
    return size;
  }
  // The file date and time are DOS services (function 57h), not the file layer's.
  TimeResult GetModificationTime() override {
    TimeResult time = host_->GetModificationTime();
    time.code = DosServiceResult(time.code);
    return time;
  }
  IoResult SetModificationTime(FileTime time) override {
    return DosServiceResult(host_->SetModificationTime(time));
  }
  IoResult Sync() override { return DosFileLayerResult(host_->Sync()); }
  bool ChangedSinceOpened() override { return host_->ChangedSinceOpened(); }
  IdentityResult Identity() override {
    IdentityResult identity = host_->Identity();
    identity.code = DosServiceResult(identity.code);
    return identity;
  }
  FileAccess Access() override { return host_->Access(); }
  IoResult Close() override { return DosFileLayerResult(host_->Close()); }

  ReadResult TransferTo(File& target, std::int64_t count) override {
    auto* destination = dynamic_cast<DosFile*>(&target);
    if (destination == nullptr) return {io::kNotSupported, 0};
    ReadResult moved = host_->TransferTo(*destination->host_, count);
    moved.code = DosFileLayerResult(moved.code);
    return moved;
  }

 private:
  std::unique_ptr<File> host_;
};

OpenResult Wrap(OpenResult host) {
  if (host.code != io::kOk) return {DosFileLayerResult(host.code), nullptr};
  return {io::kOk, std::make_unique<DosFile>(std::move(host.file))};
}

// Hidden, system and directory entries are found only when the search attribute asks for
// them; read-only and archive files always are.
bool AttributesWanted(std::uint32_t entry, std::uint32_t search) {
  const std::uint32_t special = entry & (attr::kHidden | attr::kSystem | attr::kDirectory);
  return (special & ~search) == 0;
}

}  // namespace

DosFileServices::Place DosFileServices::Split(std::string_view path) {
  const std::size_t last = path.find_last_of(kFolderEnds);
  const std::size_t folderEnd = last == std::string_view::npos ? 0 : last + 1;
  const std::string_view folder = path.substr(0, folderEnd);
  Place place;
  if (folder.find(':') != std::string_view::npos) {
    place.code = dos::kInvalidDrive;
    return place;
  }
  if (folder.size() > kDosFolderLength) {
    place.code = io::kPathNotFound;
    return place;
  }
  place.hostFolder = folder;
  std::replace(place.hostFolder.begin(), place.hostFolder.end(), '\\', '/');
  place.name = path.substr(folderEnd);
  return place;
}

DosFileServices::Place DosFileServices::Locate(std::string_view path, bool listNewFolder) {
  Place place = Split(path);
  if (place.code != io::kOk) return place;
  auto [names, added] = folders_.try_emplace(place.hostFolder);
  place.names = &names->second;
  // A folder that cannot be listed leaves its table empty: names are then taken as given,
  // and the host says what becomes of them.
  if (added && listNewFolder) List(place.hostFolder, *place.names);
  return place;
}

IoResult DosFileServices::List(const std::string& hostFolder, FolderAliases& names) {
  FindResult found = host_.FindFirst(hostFolder + "*", attr::kSearchAll);
  std::vector<FoundEntry> listing;
  if (found.code == io::kOk) {
    listing.push_back(std::move(found.first));
    for (FileSearch::NextResult next = found.search->FindNext(); next.code == io::kOk;
         next = found.search->FindNext()) {
      listing.push_back(std::move(next.entry));
    }
  } else if (found.code != io::kFileNotFound) {  // not found: an empty folder
    return DosServiceResult(found.code);
  }
  names.Update(std::move(listing));
  return io::kOk;
}

DosFileServices::HostName DosFileServices::Resolve(const Place& place) {
  if (const FolderAliases::Entry* entry = place.names->Find(place.name)) {
    return {entry->hostName, entry->present};
  }
  return {place.name, false};
}

std::string DosFileServices::HostPath(const Place& place, std::string_view hostName) {
  return place.hostFolder + std::string(hostName);
}

OpenResult DosFileServices::Open(std::string_view path, OpenMode mode) {
  const Place place = Locate(path);
  if (place.code != io::kOk) return {place.code, nullptr};
  return Wrap(host_.Open(HostPath(place, Resolve(place).name), mode));
}

OpenResult DosFileServices::Create(std::string_view path, const FileAccess& access) {
  const Place place = Locate(path);
  if (place.code != io::kOk) return {place.code, nullptr};
  const HostName target = Resolve(place);
  OpenResult created = host_.Create(HostPath(place, target.name), access);
  if (created.code == io::kOk) place.names->Occupy(target.name);
  return Wrap(std::move(created));
}

IoResult DosFileServices::Delete(std::string_view path) {
  const Place place = Locate(path);
  if (place.code != io::kOk) return place.code;
  const HostName target = Resolve(place);
  const IoResult deleted = DosFileLayerResult(host_.Delete(HostPath(place, target.name)));
  if (deleted == io::kOk) place.names->Vacate(target.name);
  return deleted;
}

IoResult DosFileServices::Move(std::string_view from, std::string_view to, Naming naming) {
  const Place source = Locate(from);
  if (source.code != io::kOk) return source.code;
  const Place target = Locate(to);
  if (target.code != io::kOk) return target.code;
  const HostName sourceName = Resolve(source);
  const HostName targetName = Resolve(target);
  // DOS sees one name where the host may hold it in another case: it is taken all the same.
  if (naming != Naming::kReplace && targetName.present) return io::kAccessDenied;
  const std::string sourcePath = HostPath(source, sourceName.name);
  const std::string targetPath = HostPath(target, targetName.name);
  IoResult moved = io::kOk;
  switch (naming) {
    case Naming::kRename:
      moved = host_.Rename(sourcePath, targetPath);
      break;
    case Naming::kReplace:
      moved = host_.Replace(sourcePath, targetPath);
      break;
    case Naming::kLink:
      moved = host_.Link(sourcePath, targetPath);
      break;
  }
  // Not supported passes through as it is: the caller renames instead.
  if (moved == io::kNotSupported) return moved;
  moved = DosFileLayerResult(moved);
  if (moved == io::kOk) {
    if (naming != Naming::kLink) source.names->Vacate(sourceName.name);
    target.names->Occupy(targetName.name);
  }
  return moved;
}

IoResult DosFileServices::Rename(std::string_view from, std::string_view to) {
  return Move(from, to, Naming::kRename);
}

IoResult DosFileServices::Replace(std::string_view from, std::string_view to) {
  return Move(from, to, Naming::kReplace);
}

IoResult DosFileServices::Link(std::string_view from, std::string_view to) {
  return Move(from, to, Naming::kLink);
}

AttributesResult DosFileServices::GetAttributes(std::string_view path) {
  const Place place = Locate(path);
  if (place.code != io::kOk) return {place.code, {}};
  AttributesResult attributes = host_.GetAttributes(HostPath(place, Resolve(place).name));
  attributes.code = DosServiceResult(attributes.code);
  return attributes;
}

IoResult DosFileServices::SetAttributes(std::string_view path, FileAttributes attributes) {
  const Place place = Locate(path);
  if (place.code != io::kOk) return place.code;
  return DosServiceResult(host_.SetAttributes(HostPath(place, Resolve(place).name), attributes));
}

FindResult DosFileServices::FindFirst(std::string_view mask, std::uint32_t attributes) {
  const Place place = Locate(mask, /*listNewFolder=*/false);
  if (place.code != io::kOk) return {place.code, nullptr, {}};
  // A search sees the folder as it is now, whatever the table made of it before.
  if (const IoResult listed = List(place.hostFolder, *place.names); listed != io::kOk) {
    return {listed, nullptr, {}};
  }

  std::vector<FoundEntry> matches;
  bool directoryMatched = false;
  for (const FolderAliases::Entry* entry : place.names->Present()) {
    if (!MatchesWildcard(place.name, entry->dosName) &&
        !MatchesWildcard(place.name, entry->hostName)) {
      continue;
    }
    if (!AttributesWanted(entry->attributes, attributes)) {
      directoryMatched = directoryMatched || (entry->attributes & attr::kDirectory) != 0;
      continue;
    }
    matches.push_back({.name = entry->dosName,
                       .attributes = entry->attributes & kDosAttributeBits,
                       .size = entry->size,
                       .modified = entry->modified});
  }
  // The search record holds the whole search: the matches, taken when it started, in the
  // host's order (by upper-cased host name, not by DOS name).
  return StartSearchInOrder(std::move(matches),
                            directoryMatched ? io::kNoMoreFiles : io::kFileNotFound);
}

LockResult DosFileServices::LockFolder(std::string_view folder) {
  // The folder is named as a folder part ends: by its last separator.
  const Place place = Split(std::string(folder) + "*");
  if (place.code != io::kOk) return {io::kOk, nullptr};  // the file's own steps say why
  LockResult locked = host_.LockFolder(place.hostFolder);
  locked.code = DosServiceResult(locked.code);
  return locked;
}

IoResult DosFileServices::SyncFile(std::string_view path) {
  const Place place = Locate(path);
  if (place.code != io::kOk) return place.code;
  return DosFileLayerResult(host_.SyncFile(HostPath(place, Resolve(place).name)));
}

IoResult DosFileServices::SyncFolder(std::string_view folder) {
  const Place place = Split(std::string(folder) + "*");
  if (place.code != io::kOk) return place.code;
  return DosFileLayerResult(host_.SyncFolder(place.hostFolder));
}

IoResult DosFileServices::SyncFileSystem(std::string_view folder) {
  const Place place = Split(std::string(folder) + "*");
  if (place.code != io::kOk) return place.code;
  return DosFileLayerResult(host_.SyncFileSystem(place.hostFolder));
}

void DosStandardOutput::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kLargestOutputWrite);
    host_.Write(piece);
    bytes.remove_prefix(piece.size());
  }
}

}  // namespace kavrel
