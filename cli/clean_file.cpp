#include "cli/clean_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>

#include "cli/replacement.h"
#include "cli/verify_cleaned.h"
#include "platform/posix/posix_file_services.h"

namespace kavrel::cli {

namespace {

struct SplitPath {
  std::string folder;  // without the trailing '/', "/" for the root
  std::string name;
};

SplitPath Split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// What a refused read says, for the few codes the file layer gives on POSIX.
std::string ReadError(IoResult code) {
  switch (code) {
    case io::kAccessDenied:
      return "cannot read the file: Permission denied";
    case io::kFileNotOpen:
    case io::kInvalidHandle:
      return "cannot read the file: the file is not open";
    default:
      return "cannot read the file: input/output error (" + std::to_string(code) + ")";
  }
}

// Makes `folder` and the folders on its way, as mkdir -p does.
std::string MakeFolders(const std::string& folder) {
  std::size_t at = 0;
  while (at != std::string::npos) {
    at = folder.find('/', at + 1);
    const std::string part = folder.substr(0, at);
    if (part.empty()) continue;
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      return SystemError("cannot make the output folder", errno);
    }
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return "cannot make the output folder: " + folder + " is no folder";
  }
  return {};
}

// The size up to which a file is read into memory whole: far above a camera photo's, low
// enough that a buffer on every thread costs little.
constexpr std::int64_t kInMemoryLimit = 16 << 20;

// Reads the whole file of `size` bytes into this thread's buffer; false (errno set, or 0
// when the file ended early) when it cannot.
bool ReadWhole(int descriptor, std::int64_t size, std::span<const std::uint8_t>& bytes) {
  thread_local std::unique_ptr<std::uint8_t[]> buffer;
  thread_local std::int64_t capacity = 0;
  if (size > capacity) {
    buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
    capacity = size;
  }
  std::int64_t done = 0;
  while (done < size) {
    const ssize_t got =
        ::pread(descriptor, buffer.get() + done, static_cast<std::size_t>(size - done), done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = 0;
      return false;
    }
    done += got;
  }
  bytes = {buffer.get(), static_cast<std::size_t>(size)};
  return true;
}

// The bytes of `range` in `bytes`, cut to what there is.
std::span<const std::uint8_t> Stretch(std::span<const std::uint8_t> bytes, ByteRange range) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  const std::int64_t from = std::clamp<std::int64_t>(range.offset, 0, size);
  const std::int64_t to = std::clamp<std::int64_t>(range.offset + range.length, from, size);
  return bytes.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

bool SameState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The backup's name as the report shows it: beside the name the user gave, when that is the
// file itself, else beside the file a link led to.
std::string ShownBackup(const WorkItem& item, const std::string& name, const std::string& suffix) {
  const std::size_t slash = item.shown.rfind('/');
  const std::string shownName =
      slash == std::string::npos ? item.shown : item.shown.substr(slash + 1);
  return (shownName == name ? item.shown : item.target) + suffix;
}

class FileCleaning {
 public:
  FileCleaning(const WorkItem& item, const CleanSettings& settings, FolderLocks& locks)
      : item_(item), settings_(settings), locks_(locks) {
    report_.path = item.shown;
    report_.output = item.output;
  }

  FileReport Run() {
    if (!item_.problem.empty()) return Fail(item_.problem);
    const SplitPath source = Split(item_.target);
    const bool inPlace = item_.outputFull.empty();
    const SplitPath destination = inPlace ? source : Split(item_.outputFull);

    // Another Kavrel program cleaning in the folder where the names are made waits, and
    // this run waits for it; a dry run makes no names.
    FolderLocks::Hold hold;
    if (!settings_.dryRun) {
      if (!inPlace) {
        if (std::string failed = MakeFolders(destination.folder); !failed.empty()) {
          return Fail(failed);
        }
      }
      hold = locks_.Acquire(destination.folder);
      if (hold.code != io::kOk) {
        return Fail("another Kavrel program keeps cleaning in this folder; left alone");
      }
    }

    UniqueFd sourceFolder(::open(source.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!sourceFolder.Valid()) return Fail(SystemError("cannot open the folder", errno));
    // The name is the real file's; should a link have taken its place since the walk, the
    // open fails rather than follow it.
    const int descriptor = ::openat(sourceFolder.Get(), source.name.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return Fail(SystemError("cannot open the file", errno));
    const std::unique_ptr<File> sourceFile = AdoptDescriptor(descriptor);
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) return Fail(SystemError("cannot open the file", errno));
    if (!S_ISREG(info.st_mode)) return Fail("not a regular file");
    report_.bytesBefore = info.st_size;
    report_.bytesAfter = info.st_size;
    if (inPlace && info.st_nlink > 1 && !settings_.breakHardLinks) {
      const auto others = static_cast<long long>(info.st_nlink - 1);
      report_.outcome = Outcome::kHardLinked;
      report_.message = "has " + std::to_string(others) +
                        (others == 1 ? " other hard link" : " other hard links") +
                        "; left alone (--break-hardlinks cleans this name)";
      return report_;
    }

    // A photo of usual size is read once into memory, planned there and written from there:
    // each of its bytes passes once from the disk cache and once into the copy. A bigger
    // file is read and copied in blocks, in constant memory. The designed cut reads only the
    // segments before the tables: its copy is made by the system, from file to file.
    std::span<const std::uint8_t> bytes;
    const bool inMemory = !settings_.policy.designed && info.st_size <= kInMemoryLimit;
    if (inMemory && !ReadWhole(descriptor, info.st_size, bytes)) {
      return Fail(errno != 0 ? SystemError("cannot read the file", errno)
                             : "the file got shorter while it was cleaned; left alone");
    }
    const PolicyResult planned = inMemory
                                     ? PlanWithPolicy(bytes, settings_.policy)
                                     : PlanWithPolicy(*sourceFile, info.st_size, settings_.policy);
    if (planned.code != io::kOk) return Fail(ReadError(planned.code));
    FileReport plannedReport = PlannedReport(planned, settings_.policy);
    report_.segments = std::move(plannedReport.segments);
    CleaningPlan plan = planned.plan;
    switch (planned.status) {
      case PolicyStatus::kNotJpeg:
      case PolicyStatus::kBroken:
        report_.outcome = plannedReport.outcome;
        report_.message = std::move(plannedReport.message);
        return report_;
      case PolicyStatus::kAlreadyClean:
        report_.outcome = Outcome::kAlreadyClean;
        if (inPlace || settings_.dryRun) return report_;
        plan = {};
        plan.Copy({0, info.st_size});  // to the output folder as it is
        break;
      case PolicyStatus::kCleanable:
        report_.written = std::move(plannedReport.written);
        report_.bytesAfter = plan.OutputSize();
        report_.note = std::move(plannedReport.note);
        if (settings_.dryRun) {
          report_.outcome = Outcome::kWouldClean;
          return report_;
        }
        report_.outcome = Outcome::kCleaned;
        break;
    }

    UniqueFd outputFolder;
    if (!inPlace) {
      outputFolder = UniqueFd(::open(destination.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!outputFolder.Valid()) {
        return Fail(SystemError("cannot open the output folder", errno));
      }
    }
    Replacement copy(inPlace ? sourceFolder.Get() : outputFolder.Get(), destination.name);
    if (std::string failed = Write(copy, descriptor, inMemory, bytes, planned, plan, info);
        !failed.empty()) {
      return Fail(failed);
    }

    // The copy replaces only what it was made from: the file must still be at its name, as
    // it was when it was read.
    struct stat now {};
    struct stat named {};
    if (::fstat(descriptor, &now) != 0 || !SameState(info, now) ||
        ::fstatat(sourceFolder.Get(), source.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != info.st_dev || named.st_ino != info.st_ino) {
      return Fail("the file changed while it was cleaned; left alone");
    }
    const std::string backupName =
        settings_.backupSuffix ? source.name + *settings_.backupSuffix : std::string();
    if (std::string failed = copy.Commit(settings_.backupSuffix ? &backupName : nullptr);
        !failed.empty()) {
      return Fail(failed);
    }
    if (settings_.backupSuffix) {
      report_.backup = ShownBackup(item_, source.name, *settings_.backupSuffix);
    }
    return report_;
  }

 private:
  // Writes the copy: the stretches it keeps come from `bytes` when the source is in memory,
  // from `source` otherwise.
  std::string Write(Replacement& copy, int source, bool inMemory,
                    std::span<const std::uint8_t> bytes, const PolicyResult& planned,
                    const CleaningPlan& plan, const struct stat& info) {
    if (std::string failed = copy.Create(); !failed.empty()) return failed;
    std::int64_t at = 0;
    for (const PlanPiece& piece : plan.pieces) {
      std::string failed;
      if (!piece.IsCopy()) {
        failed = WriteAt(copy.Descriptor(), piece.written, at);
      } else if (inMemory) {
        failed = WriteAt(copy.Descriptor(), Stretch(bytes, piece.copied), at);
      } else {
        failed = CopyAt(source, piece.copied.offset, copy.Descriptor(), at, piece.copied.length);
      }
      if (!failed.empty()) return failed;
      at += piece.Size();
    }
    if (settings_.verify) {
      if (std::string failed =
              VerifyCleaned(source, planned, plan, copy.Descriptor(), settings_.policy);
          !failed.empty()) {
        return failed;
      }
    }
    if (std::string failed = copy.CopyAttributesFrom(source, info); !failed.empty()) return failed;
    if (std::string failed = copy.SetTimesFrom(info); !failed.empty()) return failed;
    return copy.Sync();
  }

  FileReport Fail(std::string message) {
    report_.outcome = Outcome::kFailed;
    report_.message = std::move(message);
    report_.written.clear();
    report_.bytesAfter = report_.bytesBefore;
    return report_;
  }

  const WorkItem& item_;
  const CleanSettings& settings_;
  FolderLocks& locks_;
  FileReport report_;
};

}  // namespace

FileReport CleanFile(const WorkItem& item, const CleanSettings& settings, FolderLocks& locks) {
  return FileCleaning(item, settings, locks).Run();
}

}  // namespace kavrel::cli
