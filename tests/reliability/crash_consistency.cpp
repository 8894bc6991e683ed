// kavrel_crash_test: kills a cleaning run with SIGKILL at random moments, many times over,
// and checks after every kill, and after a complete run that follows it, that no image was
// lost.
//
//   kavrel_crash_test --program PATH/kavrel32 [--files N] [--kills K] [--seed S]
//   kavrel_crash_test --dos-program PATH/KAVREL [--files N] [--kills K] [--seed S]
//   kavrel_crash_test --desktop backup|replace [--files N] [--kills K] [--seed S]
//
// It writes a folder of generated photos (camera and editor files of several sizes, plus a
// few that cannot be cleaned) under plain names and odd ones: long names with blanks and
// several dots, names in UTF-8 outside ASCII, names that differ only in case. It works out
// what each must become from a plain model of the header scan, and checks that an
// uninterrupted run makes exactly that. Then it cleans a fresh copy of the folder and kills
// the run after a random delay. After each kill every image is checked: its name holds the
// original bytes or exactly the cleaned bytes (with the original under its backup name),
// or else its name holds nothing and its backup the original. Then a copy of the folder as
// the kill left it gets a second run, which goes to its end, and the same check follows,
// stricter: every photo still under its name must now be cleaned. The killed folder itself
// goes on with the next run, which may be killed again, until a run gets through or nothing
// is left to clean; then the folder starts afresh. Each kill falls at a random moment of the
// time the remaining work takes.
//
// --program runs a console program ('*.jpg' in the folder); --dos-program one that shows
// the folder under DOS names (KAVREL), whose backup and temporary names are made from those
// names. --desktop runs the desktop edition's engine in a child process instead, with
// Backup on or off; without a backup the name must hold a complete image at every moment.
//
// Prints the kills (and where they fell), the second runs and the files checked; exits with
// 1 when an image was lost or a run went wrong, 2 for a wrong command line.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/designed/clean_jpg.h"
#include "gen/photo_generator.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/folder_aliases.h"
#include "platform/posix/posix_file_services.h"
#include "tests/reliability/clean_harness.h"

namespace kavrel::reliability {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string program;    // a console program, or empty
  bool dosNames = false;  // the program shows DOS names
  std::string desktop;    // "backup" or "replace", or empty
  int files = 300;
  int kills = 200;
  std::uint64_t seed = 0;
  bool seedGiven = false;
};

struct Photo {
  std::string name;
  Bytes original;
  Bytes cleaned;  // what the name must hold once cleaned; the original when it cannot be
  bool readOnly = false;
};

int Usage() {
  std::fputs(
      "usage: kavrel_crash_test --program PROGRAM [--files N] [--kills K] [--seed S]\n"
      "       kavrel_crash_test --dos-program PROGRAM [--files N] [--kills K] [--seed S]\n"
      "       kavrel_crash_test --desktop backup|replace [--files N] [--kills K] [--seed S]\n",
      stderr);
  return 2;
}

std::optional<std::uint64_t> Number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view key = argv[i];
    const std::string_view value = argv[i + 1];
    if (key == "--program" || key == "--dos-program") {
      // The run starts in the photos' folder: the program is found from anywhere.
      options.program = fs::absolute(value).string();
      options.dosNames = key == "--dos-program";
    } else if (key == "--desktop" && (value == "backup" || value == "replace")) {
      options.desktop = value;
    } else if (key == "--files" || key == "--kills" || key == "--seed") {
      const std::optional<std::uint64_t> number = Number(value);
      if (!number || (key != "--seed" && (*number < 1 || *number > 100000))) return std::nullopt;
      if (key == "--files") options.files = static_cast<int>(*number);
      if (key == "--kills") options.kills = static_cast<int>(*number);
      if (key == "--seed") {
        options.seed = *number;
        options.seedGiven = true;
      }
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0) return std::nullopt;
  if (options.program.empty() == options.desktop.empty()) return std::nullopt;
  return options;
}

bool WriteWhole(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::optional<Bytes> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The name of the i-th photo. Most are camera names; among every twelve there are a long
// name with blanks, one with several dots, two in UTF-8 outside ASCII, and two pairs of case
// twins, 8.3 names (PIC0003.JPG, pic0003.jpg) and long ones (Sunset 3.jpg, sunset 3.jpg).
// With `extensionTwins` a camera name also comes with its extension in another case
// (IMG_0003.jpg, IMG_0003.JPG): only an edition that shows such twins under names of their
// own keeps their backups apart; the others make one backup name of both.
std::string PhotoName(int i, bool extensionTwins) {
  // The names after the four camera names of each twelve, numbered by the twelve.
  static constexpr const char* kOddNames[] = {
      "Holiday photo %d.jpg",
      "beach.2024.%d.final.jpg",
      "caf\xc3\xa9 cr\xc3\xa8me %d.jpg",
      "\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe5\xa4\x8f %d.JPG",
      "PIC%04d.JPG",
      "pic%04d.jpg",
      "Sunset %d.jpg",
      "sunset %d.jpg",
  };
  const int place = i % 12;
  char name[64];
  if (place == 3 && extensionTwins) {
    std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);  // the twin of the name before
  } else if (place < 4) {
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i + 1);
  } else {
    std::snprintf(name, sizeof name, kOddNames[place - 4], i / 12);
  }
  return name;
}

// The photos of the folder: a few distinct images of several sizes, each dressed in several
// ways, repeated under the names above; every 25th file cannot be cleaned.
std::optional<std::vector<Photo>> MakePhotos(int count, bool extensionTwins) {
  struct Size {
    int width, height;
  };
  const Size sizes[] = {{160, 120}, {320, 240}, {640, 480}, {1024, 768}};
  std::vector<Bytes> plain;
  for (std::uint64_t seed = 1; const Size size : sizes) {
    const gen::BytesResult encoded =
        gen::EncodePhoto({.width = size.width, .height = size.height, .seed = seed++});
    if (!encoded.ok()) {
      std::fprintf(stderr, "kavrel_crash_test: %s\n", encoded.error.c_str());
      return std::nullopt;
    }
    plain.push_back(encoded.bytes);
  }
  using gen::Segment;
  const std::vector<std::vector<Segment>> dressings = {
      {Segment::kJfif, Segment::kExif, Segment::kXmp, Segment::kComment},
      {Segment::kJfif, Segment::kIcc, Segment::kXmp},
      {Segment::kExif, Segment::kJfif, Segment::kComment},
      {Segment::kJfif, Segment::kComment, Segment::kIcc, Segment::kExif},
  };
  std::vector<Bytes> variants;
  for (const Bytes& image : plain) {
    for (const auto& segments : dressings) {
      gen::Dressing dressing;
      dressing.segments = segments;
      const gen::BytesResult dressed = gen::DressPhoto(image, dressing);
      if (!dressed.ok()) {
        std::fprintf(stderr, "kavrel_crash_test: %s\n", dressed.error.c_str());
        return std::nullopt;
      }
      variants.push_back(dressed.bytes);
    }
  }

  std::vector<Photo> photos;
  for (int i = 0; i < count; ++i) {
    Photo photo;
    photo.name = PhotoName(i, extensionTwins);
    photo.original = variants[static_cast<std::size_t>(i) % variants.size()];
    switch (i % 25) {
      case 7:  // already clean
        photo.original = plain[static_cast<std::size_t>(i) % plain.size()];
        break;
      case 14:  // cut off inside its metadata
        photo.original.resize(700);
        break;
      case 21:  // read-only: the console programs cannot open it for writing
        photo.readOnly = true;
        break;
      default:
        break;
    }
    const ModelScan scan = ModelHeaderScan(photo.original);
    photo.cleaned = scan.outcome == ScanOutcome::kCleanable ? ModelCleanedFile(photo.original, scan)
                                                            : photo.original;
    photos.push_back(std::move(photo));
  }
  return photos;
}

// Empties the folder and writes the original photos into it.
bool ResetFolder(const fs::path& folder, const std::vector<Photo>& photos) {
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder, error);
  if (error) return false;
  for (const Photo& photo : photos) {
    const fs::path path = folder / photo.name;
    if (!WriteWhole(path, photo.original)) return false;
    if (photo.readOnly && ::chmod(path.c_str(), 0444) != 0) return false;
  }
  return true;
}

// Makes `copy` a copy of `folder`, names, bytes and permission bits, for a run of its own.
bool CopyFolder(const fs::path& folder, const fs::path& copy) {
  std::error_code error;
  fs::remove_all(copy, error);
  fs::copy(folder, copy, fs::copy_options::recursive, error);
  return !error;
}

// A file of the folder as a search lists it.
FoundEntry Listed(std::string name) {
  FoundEntry entry;
  entry.name = std::move(name);
  entry.attributes = attr::kArchive;
  return entry;
}

// The names a run makes for the photos besides their own: every backup name a run made for
// each photo since the folder was fresh, and the temporary names of the last run. A DOS
// program's names can change from one run to the next: once pic0003.jpg is gone, its twin
// PIC0003.JPG is shown under its plain name, no longer under its alias, and so backed up.
struct MadeNames {
  std::vector<std::set<std::string>> backups;
  std::vector<std::string> temporaries;
};

// Notes the names the next run in `folder` gives each photo. The host editions make them
// from the name before its last dot; a DOS program from the DOS name its layer shows for the
// photo in the folder as the run finds it. A photo whose name is gone gets none.
void NoteNamesOfNextRun(const Options& options, const fs::path& folder,
                        const std::vector<Photo>& photos, MadeNames& made) {
  made.backups.resize(photos.size());
  made.temporaries.resize(photos.size());
  if (!options.dosNames) {
    for (std::size_t i = 0; i < photos.size(); ++i) {
      const std::string stem = photos[i].name.substr(0, photos[i].name.rfind('.'));
      made.backups[i].insert(stem + ".BAK");
      made.temporaries[i] = stem + ".TMP";
    }
    return;
  }
  std::vector<FoundEntry> listing;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    listing.push_back(Listed(entry.path().filename().string()));
  }
  FolderAliases names;
  names.Update(std::move(listing));
  // A DOS name stands for the host file shown under it, or else is a new host name as it is.
  auto hostName = [&](const std::string& dosName) {
    const FolderAliases::Entry* entry = names.Find(dosName);
    return entry != nullptr ? entry->hostName : dosName;
  };
  std::map<std::string, std::string> shownAs;  // host name -> DOS name
  for (const FolderAliases::Entry* entry : names.Present()) {
    shownAs[entry->hostName] = entry->dosName;
  }
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const auto shown = shownAs.find(photos[i].name);
    if (shown == shownAs.end()) continue;
    const std::string stem = shown->second.substr(0, shown->second.find('.'));
    made.backups[i].insert(hostName(stem + ".BAK"));
    made.temporaries[i] = hostName(stem + ".TMP");
  }
}

// How many photos a DOS program shows under an alias numbered past ~1: names that give the
// same alias. Such a photo moves to the lower number once the other name is gone.
long NumberedAliases(const std::vector<Photo>& photos) {
  std::vector<FoundEntry> listing;
  for (const Photo& photo : photos) listing.push_back(Listed(photo.name));
  FolderAliases names;
  names.Update(std::move(listing));
  const std::vector<const FolderAliases::Entry*> shown = names.Present();
  return std::count_if(shown.begin(), shown.end(), [](const FolderAliases::Entry* entry) {
    return entry->dosName != DosNameOf(entry->hostName) &&
           entry->dosName != DosAlias(entry->hostName, 1);
  });
}

// The desktop edition's engine over the folder's photos, in the order a batch takes them.
[[noreturn]] void RunDesktopEngine(const fs::path& folder, const std::vector<Photo>& photos,
                                   bool backup) {
  class Silent final : public Reporter {
    void Write(std::string_view) override {}
    void WriteLn(std::string_view) override {}
    void ShowIOError(IoResult) override {}
  } silent;
  PosixFileServices files;
  CleanTotals totals;
  CleanOptions options;
  options.Backup = backup;
  CleanEngine engine(Edition::kGui, files, silent, totals, options);
  for (const Photo& photo : photos) engine.CleanJPG((folder / photo.name).string());
  std::_Exit(0);
}

// Starts one cleaning run of the folder in a child process.
pid_t StartRun(const Options& options, const fs::path& folder, const std::vector<Photo>& photos) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  if (!options.desktop.empty()) RunDesktopEngine(folder, photos, options.desktop == "backup");
  const int quiet = ::open("/dev/null", O_WRONLY);
  if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);
  if (::chdir(folder.c_str()) != 0) std::_Exit(127);
  const char* arguments[] = {options.program.c_str(), "*.jpg", nullptr};
  ::execv(options.program.c_str(), const_cast<char* const*>(arguments));
  std::_Exit(127);
}

struct RunEnd {
  bool killed = false;
  bool finishedWell = false;  // exited by itself with code 0
};

// Kills the run after `delay` unless it ended before.
RunEnd AwaitRun(pid_t child, std::chrono::microseconds delay) {
  const auto deadline = Clock::now() + delay;
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) return {false, WIFEXITED(status) && WEXITSTATUS(status) == 0};
    if (Clock::now() >= deadline) break;
    const timespec pause{0, 20000};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  return {killed, !killed && WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// How long a complete run from a fresh folder takes now: the median of the last few such
// runs that ended by themselves. The kills fall within this time; every file a run finishes
// is synced, so on a busy machine one run can take several times as long as the next, and a
// range set by one slow run would let nearly every later run end before its kill.
class RunTime {
 public:
  explicit RunTime(Clock::duration first) { Add(first); }

  void Add(Clock::duration took) {
    last_.push_back(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
    if (last_.size() > kKept) last_.erase(last_.begin());
  }

  long Microseconds() const {
    std::vector<long> sorted = last_;
    std::sort(sorted.begin(), sorted.end());
    return std::max<long>(1000, sorted[sorted.size() / 2]);
  }

 private:
  static constexpr std::size_t kKept = 5;
  std::vector<long> last_;
};

struct Tally {
  long filesChecked = 0;
  long original = 0;
  long cleaned = 0;
  long backupOnly = 0;
  long lost = 0;
  long leftUncleaned = 0;  // after a complete run: a photo under its name not cleaned
  // After a complete run: a photo not cleaned because a read-only file holds its temporary
  // name. The desktop edition gives the copy the source's attributes before the renames; a
  // kill just then leaves it, and the next runs report that they cannot write it.
  long heldBack = 0;
  long leftTemporary = 0;
};

bool ReadOnlyFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  constexpr fs::perms kWrite =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  return !error && fs::is_regular_file(status) &&
         (status.permissions() & kWrite) == fs::perms::none;
}

bool Changes(const Photo& photo) { return photo.cleaned != photo.original; }

enum class Check {
  kAfterKill,         // each photo as the kill may leave it
  kAfterCompleteRun,  // and every photo still under its name is cleaned
};

// Checks every image of the folder; prints what is wrong with each lost one. Gives the number
// of photos still waiting to be cleaned.
long CheckFolder(const fs::path& folder, const std::vector<Photo>& photos, const MadeNames& made,
                 bool backupMade, Check check, Tally& tally) {
  long waiting = 0;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const Photo& photo = photos[i];
    ++tally.filesChecked;
    if (!made.temporaries[i].empty() && fs::exists(folder / made.temporaries[i])) {
      ++tally.leftTemporary;
    }
    const std::optional<Bytes> held = ReadWhole(folder / photo.name);
    if (held && *held == photo.original) {
      if (Changes(photo)) ++waiting;
      if (Changes(photo) && check == Check::kAfterCompleteRun) {
        if (!made.temporaries[i].empty() && ReadOnlyFile(folder / made.temporaries[i])) {
          ++tally.heldBack;
        } else {
          ++tally.leftUncleaned;
          std::fprintf(stderr, "kavrel_crash_test: a complete run left %s uncleaned\n",
                       photo.name.c_str());
          continue;
        }
      }
      ++tally.original;
      continue;
    }
    // What the photo's backup names hold: the original under one of them, or else the first
    // other thing found.
    std::optional<Bytes> backup;
    for (const std::string& name : made.backups[i]) {
      std::optional<Bytes> content = ReadWhole(folder / name);
      if (content && (!backup || *content == photo.original)) backup = std::move(content);
    }
    const bool backupIsOriginal = backup && *backup == photo.original;
    if (held && *held == photo.cleaned && (!backupMade || backupIsOriginal)) {
      ++tally.cleaned;
    } else if (!held && backupMade && backupIsOriginal) {
      ++tally.backupOnly;
    } else {
      ++tally.lost;
      std::fprintf(stderr, "kavrel_crash_test: %s is lost: its name holds %s, its backup %s\n",
                   photo.name.c_str(),
                   !held                    ? "nothing"
                   : *held == photo.cleaned ? "the cleaned copy"
                                            : "neither the original nor the cleaned copy",
                   !backup            ? "nothing"
                   : backupIsOriginal ? "the original"
                                      : "something else");
    }
  }
  return waiting;
}

// An uninterrupted run must make exactly what the model says, backups included.
bool CheckUninterruptedRun(const Options& options, const fs::path& folder,
                           const std::vector<Photo>& photos, bool backupMade,
                           Clock::duration& took) {
  if (!ResetFolder(folder, photos)) return false;
  MadeNames made;
  NoteNamesOfNextRun(options, folder, photos, made);
  const auto started = Clock::now();
  const RunEnd end = AwaitRun(StartRun(options, folder, photos), std::chrono::minutes(10));
  took = Clock::now() - started;
  if (!end.finishedWell) {
    std::fprintf(stderr, "kavrel_crash_test: the uninterrupted run did not end with code 0%s\n",
                 options.program.empty() ? "" : (" (" + options.program + ")").c_str());
    return false;
  }
  Tally tally;
  CheckFolder(folder, photos, made, backupMade, Check::kAfterCompleteRun, tally);
  const long wrong = static_cast<long>(photos.size()) - tally.original - tally.cleaned;
  if (wrong > 0) {
    std::fprintf(stderr, "kavrel_crash_test: the uninterrupted run made %ld of %zu photos wrong\n",
                 wrong, photos.size());
  }
  return wrong == 0;
}

int Run(const Options& options) {
  std::uint64_t seed = options.seed;
  if (!options.seedGiven) seed = std::random_device{}();
  std::mt19937_64 random(seed);

  std::optional<std::vector<Photo>> photos = MakePhotos(options.files, options.dosNames);
  if (!photos) return 1;
  const bool backupMade = options.desktop != "replace";
  // A read-only source stays as it is where the run would have to write or delete it: the
  // console programs open it for writing, the desktop edition without a backup deletes it.
  for (Photo& photo : *photos) {
    if (photo.readOnly && options.desktop != "backup") photo.cleaned = photo.original;
  }

  // A fresh temporary folder of its own, removed at the end.
  std::string pattern = (fs::temp_directory_path() / "kavrel-crash-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path madeFolder = pattern;
  const fs::path folder = madeFolder / "photos";
  const fs::path secondFolder = madeFolder / "second";
  auto finish = [&](int code) {
    std::error_code ignored;
    fs::remove_all(madeFolder, ignored);
    return code;
  };

  Clock::duration full{};
  if (!CheckUninterruptedRun(options, folder, *photos, backupMade, full)) return finish(1);
  RunTime fullRun(full);

  const long changing = std::count_if(photos->begin(), photos->end(), Changes);
  Tally tally;        // the folders the kills leave, and the runs that went on in them
  Tally secondTally;  // the copies of them that got a complete second run
  MadeNames made;
  int kills = 0;
  int finishedFirst = 0;
  int resets = 0;
  int badRuns = 0;
  long waiting = 0;
  int killsLeavingATemporary = 0;
  int killsBetweenRenames = 0;
  long backupOnlyBefore = 0;  // files under their backup name alone at the last check
  while (kills < options.kills) {
    // A folder with nothing left to clean starts afresh.
    if (waiting == 0) {
      if (!ResetFolder(folder, *photos)) return finish(1);
      ++resets;
      waiting = changing;
      made = {};
    }
    NoteNamesOfNextRun(options, folder, *photos, made);
    // The kill falls anywhere in the time the rest of the work takes, and a little past it:
    // the start of the program and the files it finds done already take time too.
    const bool fresh = waiting == changing;
    const long bound = std::max<long>(
        1000, fullRun.Microseconds() * (waiting + changing / 4) / std::max(changing, 1L));
    const long delay = std::uniform_int_distribution<long>(0, bound)(random);
    const auto started = Clock::now();
    const RunEnd end =
        AwaitRun(StartRun(options, folder, *photos), std::chrono::microseconds(delay));
    if (!end.killed && fresh) fullRun.Add(Clock::now() - started);
    const Tally before = tally;
    waiting = CheckFolder(folder, *photos, made, backupMade,
                          end.killed ? Check::kAfterKill : Check::kAfterCompleteRun, tally);
    if (end.killed) {
      ++kills;
      // Where the kills fell: a temporary file is left by a kill during a copy, and a file
      // under its backup name alone by one between the two renames (it stays so until the
      // folder starts afresh, so only a rise counts).
      if (tally.leftTemporary > before.leftTemporary) ++killsLeavingATemporary;
      const long backupOnlyNow = tally.backupOnly - before.backupOnly;
      if (backupOnlyNow > backupOnlyBefore) ++killsBetweenRenames;
      backupOnlyBefore = backupOnlyNow;

      // A second run, to its end, on a copy of the folder as the kill left it.
      if (!CopyFolder(folder, secondFolder)) return finish(1);
      MadeNames secondMade = made;
      NoteNamesOfNextRun(options, secondFolder, *photos, secondMade);
      const RunEnd second =
          AwaitRun(StartRun(options, secondFolder, *photos), std::chrono::minutes(10));
      if (!second.finishedWell) {
        ++badRuns;
        std::fprintf(stderr, "kavrel_crash_test: a second run did not end with code 0\n");
      }
      CheckFolder(secondFolder, *photos, secondMade, backupMade, Check::kAfterCompleteRun,
                  secondTally);
      continue;
    }
    backupOnlyBefore = 0;
    ++finishedFirst;
    if (!end.finishedWell) ++badRuns;
    waiting = 0;
  }

  std::string round = options.program.empty() ? "desktop engine, " + options.desktop
                                              : fs::path(options.program).filename().string();
  if (options.dosNames) {
    round += " (aliases numbered past ~1: " + std::to_string(NumberedAliases(*photos)) + ")";
  }
  std::printf(
      "kavrel_crash_test: %s, %d files, seed %llu\n"
      "kills: %d (after %d a temporary file lay in the folder, %d caught a file between "
      "its two renames; runs that finished before their kill: %d, fresh folders: %d)\n"
      "files checked after the kills: %ld: original %ld, cleaned %ld, only under the backup "
      "name %ld; left temporary files seen %ld\n"
      "second runs to their end, one after each kill: %d; files checked after them: %ld: "
      "cleaned %ld, original %ld (kept back by a read-only temporary file a kill left %ld), "
      "only under the backup name %ld\n"
      "images lost: %ld (after the kills %ld, after the second runs %ld)\n",
      round.c_str(), options.files, static_cast<unsigned long long>(seed), kills,
      killsLeavingATemporary, killsBetweenRenames, finishedFirst, resets, tally.filesChecked,
      tally.original, tally.cleaned, tally.backupOnly, tally.leftTemporary, kills,
      secondTally.filesChecked, secondTally.cleaned, secondTally.original, secondTally.heldBack,
      secondTally.backupOnly, tally.lost + secondTally.lost, tally.lost, secondTally.lost);
  const long leftUncleaned = tally.leftUncleaned + secondTally.leftUncleaned;
  if (leftUncleaned > 0) std::printf("photos a complete run left uncleaned: %ld\n", leftUncleaned);
  if (badRuns > 0) std::printf("runs that did not end with code 0: %d\n", badRuns);
  const bool ok = tally.lost == 0 && secondTally.lost == 0 && leftUncleaned == 0 && badRuns == 0;
  return finish(ok ? 0 : 1);
}

}  // namespace
}  // namespace kavrel::reliability

int main(int argc, char** argv) {
  const std::optional<kavrel::reliability::Options> options =
      kavrel::reliability::ParseOptions(argc, argv);
  if (!options) return kavrel::reliability::Usage();
  return kavrel::reliability::Run(*options);
}
