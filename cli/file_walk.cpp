#include "cli/file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

#include "platform/posix/atomic_replacement.h"
#include "platform/posix/link_rule.h"

namespace kavrel::cli {

namespace {

// An empty folder adds no slash, so a path below the operand starts as plain "a.jpg"; "photos" and
// "photos/" both give "photos/a.jpg".
std::string Joined(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string joined(folder);
  if (joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

std::string LastName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The real path of an existing file or folder, every link resolved; empty when there is none.
std::string RealPath(const PosixSystemCalls& calls, const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(calls.realpath(path.c_str(), nullptr),
                                                   &std::free);
  return real ? std::string(real.get()) : std::string();
}

// An absolute form of a path that may not exist yet: real as far as it exists.
std::string AbsolutePath(const std::string& path) {
  if (std::string real = RealPath(RealSystemCalls(), path); !real.empty()) return real;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// Inode numbers repeat across file systems; only together with the device do they identify a file.
FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool SameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Opens a folder for reading (so that it can be listed and synced); a folder that may be
// entered but not read is opened as a path only.
int OpenFolderAt(const PosixSystemCalls& calls, int parent, const char* name, int extraFlags) {
  int descriptor = calls.openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags, 0);
  if (descriptor < 0 && errno == EACCES) {
    descriptor = calls.openat(parent, name, O_PATH | O_DIRECTORY | O_CLOEXEC | extraFlags, 0);
  }
  return descriptor;
}

// A name with its ASCII letters in lower case: how FAT and exFAT compare names.
std::string Folded(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Whether the file system of `folder` may take names that differ only in case for one name:
// FAT and exFAT, in the kernel or through FUSE (where the look-ups do not say so, and each
// spelling gets an inode number of its own).
bool IgnoresCase(const OpenFolder& folder) { return LazyFileSystem(folder.FileSystemType()); }

// The name of the file whose backup the file `name` in `folder` is marked as; empty when it
// carries no such mark (or the file system keeps no marks).
std::string BackupMark(const PosixSystemCalls& calls, const OpenFolder& folder,
                       const std::string& name) {
  const std::string path = folder.OwnName() + "/" + name;
  std::array<char, NAME_MAX + 1> mark{};
  const ssize_t size = calls.lgetxattr(path.c_str(), kBackupAttribute, mark.data(), mark.size());
  if (size <= 0) return {};
  return std::string(mark.data(), static_cast<std::size_t>(size));
}

constexpr const char* kChangedWhileWalked = "changed while it was walked; left alone";

class Walker {
 public:
  Walker(const WalkSettings& settings, const PosixSystemCalls& calls)
      : settings_(settings), calls_(calls) {
    if (!settings.outputFolder.empty()) {
      outputRoot_ = AbsolutePath(settings.outputFolder);
      mirrorRoot_ = std::make_shared<MirroredFolder>();
    }
  }

  void Operand(const std::string& path) {
    struct stat info {};
    if (calls_.fstatat(AT_FDCWD, path.c_str(), &info, 0) != 0) {
      Problem(path, std::strerror(errno));
      return;
    }
    if (S_ISDIR(info.st_mode)) {
      if (!settings_.recursive) {
        Problem(path, "is a folder (-r cleans the photos in it)");
        return;
      }
      const std::string real = RealPath(calls_, path);
      if (real.empty()) {
        Problem(path, std::strerror(errno));
        return;
      }
      // An operand that is a link to a folder is followed, as it always was.
      const int descriptor =
          calls_.openat(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
      if (descriptor < 0) {
        Problem(path, std::string("cannot read the folder: ") + std::strerror(errno));
        return;
      }
      struct stat opened {};
      if (calls_.fstat(descriptor, &opened) != 0 || !SameIdentity(opened, info)) {
        calls_.close(descriptor);
        Problem(path, kChangedWhileWalked);
        return;
      }
      const auto folder = Shared(descriptor);
      Folder(path, real, "", folder, opened, mirrorRoot_);
      return;
    }
    File(path, RealPath(calls_, path), LastName(path), info, mirrorRoot_);
  }

  std::vector<WorkItem> Take() { return std::move(items_); }

 private:
  void Problem(const std::string& shown, std::string problem) {
    WorkItem item;
    item.shown = shown;
    item.problem = std::move(problem);
    items_.push_back(std::move(item));
  }

  // A file to clean, a link resolved to `target`: its folder is opened by that real path
  // and must hold the very file at its name.
  void File(const std::string& shown, const std::string& target, const std::string& relative,
            const struct stat& info, const std::shared_ptr<const MirroredFolder>& mirror) {
    if (!S_ISREG(info.st_mode)) {
      Problem(shown, "not a regular file");
      return;
    }
    if (target.empty()) {
      Problem(shown, std::strerror(errno));
      return;
    }
    const int descriptor = OpenFolderAt(calls_, AT_FDCWD, FolderPart(target).c_str(), 0);
    if (descriptor < 0) {
      Problem(shown, std::string("cannot open the folder: ") + std::strerror(errno));
      return;
    }
    const auto folder = Shared(descriptor);
    const std::string name = LastName(target);
    struct stat named {};
    if (calls_.fstatat(folder->Descriptor(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameIdentity(named, info)) {
      Problem(shown, kChangedWhileWalked);
      return;
    }
    Add(shown, target, relative, info, folder, mirror);
  }

  // The item's file is the last name of `target` in `folder`.
  void Add(const std::string& shown, const std::string& target, const std::string& relative,
           const struct stat& info, const std::shared_ptr<const OpenFolder>& folder,
           const std::shared_ptr<const MirroredFolder>& mirror) {
    WorkItem item;
    item.shown = shown;
    item.target = target;
    item.identity = IdentityOf(info);
    item.folder = folder;
    const bool ignoresCase = IgnoresCase(*folder);
    if (ignoresCase) {
      // The same file named in other letters: its identity cannot tell, so its name does. It
      // is cleaned once, under the first name; two jobs on it at once would each take the
      // other's fresh backup for an old one.
      const std::string key = std::to_string(folder->Device()) + " " + Folded(target);
      const auto [known, added] = foldedTargets_.try_emplace(key, target, shown);
      if (!added && known->second.first != target) {
        Problem(shown, "is " + known->second.second +
                           " named again in other letters (the file system ignores case);"
                           " cleaned once");
        items_.back().identity = item.identity;
        return;
      }
    }
    if (!settings_.outputFolder.empty()) {
      item.output = Joined(settings_.outputFolder, relative);
      item.outputFull = Joined(outputRoot_, relative);
      item.outputFolder = mirror;
      // Where the file system ignores case, the output folder may be the source folder
      // spelled in other letters.
      if (item.outputFull == item.target ||
          (ignoresCase && Folded(item.outputFull) == Folded(item.target))) {
        // Still a file of the run: no other output may replace it either.
        Problem(shown, "-o would put the cleaned file over the file itself");
        items_.back().identity = item.identity;
        return;
      }
      if (!outputs_.insert(item.outputFull).second) {
        Problem(shown, "an earlier file already goes to " + item.output);
        return;
      }
    }
    items_.push_back(std::move(item));
  }

  void Folder(const std::string& shown, const std::string& real, const std::string& relative,
              const std::shared_ptr<const OpenFolder>& folder, const struct stat& info,
              const std::shared_ptr<const MirroredFolder>& mirror) {
    if (!foldersSeen_.insert(IdentityOf(info)).second) return;  // met already (a bind mount)
    const int listing =
        calls_.openat(folder->Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    std::unique_ptr<DIR, int (*)(DIR*)> directory(listing < 0 ? nullptr : calls_.fdopendir(listing),
                                                  calls_.closedir);
    if (!directory) {
      const int error = errno;
      if (listing >= 0) calls_.close(listing);
      Problem(shown, std::string("cannot read the folder: ") + std::strerror(error));
      return;
    }
    struct Entry {
      std::string name;
      unsigned char type;
    };
    std::vector<Entry> entries;
    errno = 0;
    while (const dirent* entry = calls_.readdir(directory.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      entries.push_back({std::string(name), entry->d_type});
    }
    if (errno != 0) {
      Problem(shown, std::string("cannot read the folder: ") + std::strerror(errno));
      return;
    }
    directory.reset();
    const int descriptor = folder->Descriptor();
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& entry : entries) {
      const std::string entryShown = Joined(shown, entry.name);
      const std::string entryReal = Joined(real, entry.name);
      const std::string entryRelative = Joined(relative, entry.name);
      unsigned char type = entry.type;
      struct stat own {};
      if (type == DT_UNKNOWN) {
        if (calls_.fstatat(descriptor, entry.name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0)
          continue;
        type = S_ISDIR(own.st_mode)   ? DT_DIR
               : S_ISLNK(own.st_mode) ? DT_LNK
               : S_ISREG(own.st_mode) ? DT_REG
                                      : DT_FIFO;
      }
      if (type == DT_DIR) {
        SubFolder(entryShown, entryReal, entryRelative, descriptor, entry.name, mirror);
        continue;
      }
      if (!HasJpegExtension(entry.name)) continue;
      // The listing's name as it stands, no link followed: a file is worked at this folder.
      struct stat info {};
      if (calls_.fstatat(descriptor, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        Problem(entryShown, std::strerror(errno));
        continue;
      }
      if (S_ISLNK(info.st_mode)) {
        struct stat target {};
        if (calls_.fstatat(descriptor, entry.name.c_str(), &target, 0) != 0) {
          Problem(entryShown, "a symbolic link to nothing");
          continue;
        }
        if (S_ISDIR(target.st_mode)) continue;  // links to folders are not walked into
        Link(entryShown, entryReal, entryRelative, *folder, entry.name, info, target, mirror);
        continue;
      }
      if (type == DT_LNK) {
        Problem(entryShown, kChangedWhileWalked);
        continue;
      }
      if (!S_ISREG(info.st_mode)) {
        Problem(entryShown, "not a regular file");
        continue;
      }
      // A backup kavrel made (with a suffix like .jpg) is an original, perhaps the only one:
      // a walk never cleans it.
      // A mark with the file's own name is no backup's: a run killed as it began to make the
      // file's backup left it.
      if (const std::string original = BackupMark(calls_, *folder, entry.name);
          !original.empty() && original != entry.name) {
        Problem(entryShown, "is kavrel's backup of " + original + "; left alone");
        continue;
      }
      Add(entryShown, entryReal, entryRelative, info, folder, mirror);
    }
  }

  void SubFolder(const std::string& shown, const std::string& real, const std::string& relative,
                 int parent, const std::string& name,
                 const std::shared_ptr<const MirroredFolder>& mirror) {
    struct stat listed {};
    if (calls_.fstatat(parent, name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) != 0) {
      Problem(shown, std::strerror(errno));
      return;
    }
    // Never through a link: a folder swapped for one since it was listed is not entered.
    const int descriptor =
        calls_.openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (descriptor < 0) {
      const int error = errno;
      Problem(shown, error == ELOOP || error == ENOTDIR
                         ? std::string(kChangedWhileWalked)
                         : std::string("cannot read the folder: ") + std::strerror(error));
      return;
    }
    struct stat opened {};
    if (calls_.fstat(descriptor, &opened) != 0 || !SameIdentity(opened, listed)) {
      calls_.close(descriptor);
      Problem(shown, kChangedWhileWalked);
      return;
    }
    const auto folder = Shared(descriptor);
    std::shared_ptr<const MirroredFolder> below;
    if (mirror) below = std::make_shared<MirroredFolder>(MirroredFolder{mirror, name, opened});
    Folder(shown, real, relative, folder, opened, below);
  }

  // A link to a file met in a walked folder: followed only when it is the caller's or its
  // owner owns the file it leads to (MayFollowLink).
  void Link(const std::string& shown, const std::string& viaFolder, const std::string& relative,
            const OpenFolder& folder, const std::string& name, const struct stat& link,
            const struct stat& info, const std::shared_ptr<const MirroredFolder>& mirror) {
    if (!MayFollowLink(link, info, calls_.geteuid())) {
      Problem(shown, "a symbolic link of another user to a file that is not theirs; left alone");
      return;
    }
    // Resolved from the folder's descriptor, not from the path the walk came by.
    std::string target = RealPath(calls_, folder.OwnName() + "/" + name);
    if (target.empty()) target = RealPath(calls_, viaFolder);
    File(shown, target, relative, info, mirror);
  }

  // One open folder per folder, however many operands and links lead into it.
  // A folder no item holds closes when the walk leaves it, so that a tree of many folders
  // keeps open only those with files to clean.
  std::shared_ptr<const OpenFolder> Shared(int descriptor) {
    auto folder = std::make_shared<const OpenFolder>(descriptor, calls_);
    if (folder->Key().empty()) return folder;
    std::weak_ptr<const OpenFolder>& known = openFolders_[folder->Key()];
    if (auto open = known.lock()) return open;  // `folder`, a second descriptor, closes
    known = folder;
    return folder;
  }

  const WalkSettings& settings_;
  const PosixSystemCalls& calls_;
  std::map<std::string, std::weak_ptr<const OpenFolder>> openFolders_;
  std::string outputRoot_;
  std::shared_ptr<MirroredFolder> mirrorRoot_;
  std::vector<WorkItem> items_;
  std::set<FileIdentity> foldersSeen_;
  std::unordered_set<std::string> outputs_;
  // Where case is ignored: "device folded-target" -> the target and the name first shown.
  std::map<std::string, std::pair<std::string, std::string>> foldedTargets_;
};

// Two different texts may hash alike; their jobs then merely run one after the other without need.
std::uint64_t KeyOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

OpenFolder::OpenFolder(int descriptor, const PosixSystemCalls& calls)
    : descriptor_(descriptor), calls_(calls) {
  struct stat info {};
  if (descriptor >= 0 && calls_.fstat(descriptor, &info) == 0) {
    key_ = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    device_ = info.st_dev;
  }
  struct statfs system {};
  if (descriptor >= 0 && calls_.fstatfs(descriptor, &system) == 0) {
    fileSystemType_ = static_cast<long>(system.f_type);
  }
}

OpenFolder::~OpenFolder() {
  if (descriptor_ >= 0) calls_.close(descriptor_);
}

bool HasJpegExtension(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kExtensions{".jpg", ".jpeg", ".jpe", ".jfif",
                                                               ".jfi"};
  for (const std::string_view extension : kExtensions) {
    // A name must have something before the extension: "a.jpg" counts, ".jpg" alone does not.
    if (name.size() <= extension.size()) continue;
    const std::string_view end = name.substr(name.size() - extension.size());
    const bool same = std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
      // Only the name's letters are lowered, so the extensions in the table must be lower case.
      return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
    if (same) return true;
  }
  return false;
}

std::vector<WorkItem> WalkPaths(const std::vector<std::string>& paths, const WalkSettings& settings,
                                const PosixSystemCalls& calls) {
  Walker walker(settings, calls);
  for (const std::string& path : paths) walker.Operand(path);
  return walker.Take();
}

JobKeys KeysOf(const WorkItem& item, const std::optional<std::string>& backupSuffix) {
  if (!item.problem.empty()) return {};
  // Paths are absolute, so no path can look like the identity's key.
  JobKeys keys{KeyOf(item.target), KeyOf("identity " + std::to_string(item.identity.volume) + ":" +
                                         std::to_string(item.identity.index))};
  // Names that differ only in case may meet on a file system that ignores case.
  keys.push_back(KeyOf("folded " + Folded(item.target)));
  if (!item.outputFull.empty()) {
    keys.push_back(KeyOf(item.outputFull));
    keys.push_back(KeyOf("folded " + Folded(item.outputFull)));
  }
  if (backupSuffix) {
    keys.push_back(KeyOf(item.target + *backupSuffix));
    keys.push_back(KeyOf("folded " + Folded(item.target + *backupSuffix)));
  }
  return keys;
}

}  // namespace kavrel::cli
