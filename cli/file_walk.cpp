/*
 * Walks the command's paths depth-first and collects work items in one list. WalkPaths hands the
 * operands in turn to a Walker, which sends a folder to Folder and other paths to File; Folder
 * calls itself for sub-folders. The Walker's sets of folders met and outputs taken span all
 * operands, so overlaps between operands are noticed too. Failures join the same list as items
 * with a problem text, which keeps reports in walking order. KeysOf then derives from a finished
 * item the hashes by which jobs touching the same file are kept apart.
 */
#include "cli/file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <unordered_set>

namespace kavrel::cli {

namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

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
std::string RealPath(const std::string& path) {
  // realpath allocates the result with malloc when given no buffer, hence free. On failure nothing
  // is freed, so errno still tells the callers why.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// An absolute form of a path that may not exist yet: real as far as it exists.
std::string AbsolutePath(const std::string& path) {
  if (std::string real = RealPath(path); !real.empty()) return real;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// Inode numbers repeat across file systems; only together with the device do they identify a file.
FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

class Walker {
 public:
  explicit Walker(const WalkSettings& settings) : settings_(settings) {
    // Resolved once, before the walk, so that outputs can be compared as absolute paths with
    // targets and with each other.
    if (!settings.outputFolder.empty()) outputRoot_ = AbsolutePath(settings.outputFolder);
  }

  void Operand(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      Problem(path, std::strerror(errno));
      return;
    }
    if (S_ISDIR(info.st_mode)) {
      if (!settings_.recursive) {
        Problem(path, "is a folder (-r cleans the photos in it)");
        return;
      }
      // The walk opens folders by their real path, while reports keep the name as the user typed
      // it.
      const std::string real = RealPath(path);
      if (real.empty()) {
        Problem(path, std::strerror(errno));
        return;
      }
      // The empty relative path leaves the operand's own name out of the output: with -o clean,
      // holiday/sub/a.jpg goes to clean/sub/a.jpg.
      Folder(path, real, "", info);
      return;
    }
    // A file operand keeps just its last name under -o, so x/a.jpg and y/a.jpg both ask for a.jpg,
    // and File turns the second into a problem.
    File(path, RealPath(path), LastName(path), info);
  }

  std::vector<WorkItem> Take() { return std::move(items_); }

 private:
  void Problem(const std::string& shown, std::string problem) {
    WorkItem item;
    item.shown = shown;
    item.problem = std::move(problem);
    items_.push_back(std::move(item));
  }

  // A file to clean: `relative` is its path below the operand, for -o.
  void File(const std::string& shown, const std::string& target, const std::string& relative,
            const struct stat& info) {
    // `info` must describe the file a link leads to, not the link, or links would be refused here
    // and the identity would be the link's.
    if (!S_ISREG(info.st_mode)) {
      Problem(shown, "not a regular file");
      return;
    }
    if (target.empty()) {
      Problem(shown, std::strerror(errno));
      return;
    }
    WorkItem item;
    item.shown = shown;
    item.target = target;
    item.identity = IdentityOf(info);
    if (!settings_.outputFolder.empty()) {
      item.output = Joined(settings_.outputFolder, relative);
      item.outputFull = Joined(outputRoot_, relative);
      if (item.outputFull == item.target) {
        Problem(shown, "-o would put the cleaned file over the file itself");
        return;
      }
      // insert reports whether the path was new: the first file in walking order keeps the output,
      // a later one becomes a problem instead of overwriting it.
      if (!outputs_.insert(item.outputFull).second) {
        Problem(shown, "an earlier file already goes to " + item.output);
        return;
      }
    }
    items_.push_back(std::move(item));
  }

  void Folder(const std::string& shown, const std::string& real, const std::string& relative,
              const struct stat& info) {
    // The set also covers operands that overlap: with "photos photos/sub", the second finds its
    // folder already walked and adds nothing.
    if (!foldersSeen_.insert(IdentityOf(info)).second) return;  // met already (a bind mount)
    std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(real.c_str()));
    if (!directory) {
      Problem(shown, std::string("cannot read the folder: ") + std::strerror(errno));
      return;
    }
    struct Entry {
      std::string name;
      unsigned char type;
    };
    std::vector<Entry> entries;
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(directory.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      entries.push_back({std::string(name), entry->d_type});
    }
    if (errno != 0) {
      Problem(shown, std::string("cannot read the folder: ") + std::strerror(errno));
      return;
    }
    // This descriptor belongs to the stream and is closed with it, so the stream stays open during
    // the loop, sub-folders included: one open descriptor per level of depth.
    const int folder = ::dirfd(directory.get());
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& entry : entries) {
      const std::string entryShown = Joined(shown, entry.name);
      const std::string entryReal = Joined(real, entry.name);
      const std::string entryRelative = Joined(relative, entry.name);
      unsigned char type = entry.type;
      struct stat own {};
      // Some file systems don't report entry types. The entry itself is examined, not what a link
      // names, so that links still take the link branch below; DT_FIFO stands for whatever is
      // neither folder, link nor regular file.
      if (type == DT_UNKNOWN) {
        if (::fstatat(folder, entry.name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(own.st_mode)   ? DT_DIR
               : S_ISLNK(own.st_mode) ? DT_LNK
               : S_ISREG(own.st_mode) ? DT_REG
                                      : DT_FIFO;
      }
      if (type == DT_DIR) {
        if (::fstatat(folder, entry.name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
          Problem(entryShown, std::strerror(errno));
          continue;
        }
        Folder(entryShown, entryReal, entryRelative, own);
        continue;
      }
      // Tested after folders are handled, so a folder needs no JPEG name to be walked. For a link
      // its own name counts, not that of its target.
      if (!HasJpegExtension(entry.name)) continue;
      struct stat info {};
      // Flag 0 follows links, so the type and identity passed on are those of the real file.
      if (::fstatat(folder, entry.name.c_str(), &info, 0) != 0) {
        Problem(entryShown, type == DT_LNK ? "a symbolic link to nothing" : std::strerror(errno));
        continue;
      }
      if (type == DT_LNK) {
        if (S_ISDIR(info.st_mode)) continue;  // links to folders are not walked into
        File(entryShown, RealPath(entryReal), entryRelative, info);
        continue;
      }
      // No realpath is needed: the folder's path is already resolved and this entry is not a link.
      File(entryShown, entryReal, entryRelative, info);
    }
  }

  const WalkSettings& settings_;
  std::string outputRoot_;
  std::vector<WorkItem> items_;
  std::set<FileIdentity> foldersSeen_;
  std::unordered_set<std::string> outputs_;
};

// Two different texts may hash alike; their jobs then merely run one after the other without need.
std::uint64_t KeyOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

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

std::vector<WorkItem> WalkPaths(const std::vector<std::string>& paths,
                                const WalkSettings& settings) {
  Walker walker(settings);
  for (const std::string& path : paths) walker.Operand(path);
  return walker.Take();
}

JobKeys KeysOf(const WorkItem& item, const std::optional<std::string>& backupSuffix) {
  // An item with a problem touches no file, so it shares no key and waits for no other job.
  if (!item.problem.empty()) return {};
  // Paths are absolute, so no path can look like the identity's key.
  JobKeys keys{KeyOf(item.target), KeyOf("identity " + std::to_string(item.identity.volume) + ":" +
                                         std::to_string(item.identity.index))};
  if (!item.outputFull.empty()) keys.push_back(KeyOf(item.outputFull));
  // With the suffix "~", cleaning /p/a.jpg also writes /p/a.jpg~; if that file is itself an
  // operand, the shared key keeps the two jobs from overlapping.
  if (backupSuffix) keys.push_back(KeyOf(item.target + *backupSuffix));
  return keys;
}

}  // namespace kavrel::cli
