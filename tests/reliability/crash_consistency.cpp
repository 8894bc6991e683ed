// kavrel_crash_test: kills a cleaning run with SIGKILL at random moments, many times over,
// and checks after every kill that no image was lost.
//
//   kavrel_crash_test --program PATH/kavrel32 [--files N] [--kills K] [--seed S]
//   kavrel_crash_test --desktop backup|replace [--files N] [--kills K] [--seed S]
//
// It writes a folder of generated photos (camera and editor files of several sizes, plus a
// few that cannot be cleaned), works out what each must become from a plain model of the
// header scan, and checks that an uninterrupted run makes exactly that. Then it cleans a
// fresh copy of the folder and kills the run after a random delay; after each kill every
// image is checked: its name holds the original bytes or exactly the cleaned bytes, and where
// it holds neither its backup holds the original. The next run goes on with the folder as
// the kill left it, until a run gets through or nothing is left to clean; then the folder
// starts afresh. Each kill falls at a random moment of the time the remaining work takes.
//
// --program runs a console program ('*.jpg' in the folder). --desktop runs the desktop
// edition's engine in a child process instead, with Backup on or off; without a backup the
// name must hold a complete image at every moment.
//
// Prints the kills (and where they fell), the runs that finished first and the files checked;
// exits with 1 when an image was lost or a run went wrong, 2 for a wrong command line.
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
#include <string>
#include <vector>

#include "engine/clean_jpg.h"
#include "gen/photo_generator.h"
#include "platform/posix/posix_file_services.h"
#include "tests/reliability/clean_harness.h"

namespace kavrel::reliability {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string program;        // a console program, or empty
  std::string desktop;        // "backup" or "replace", or empty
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
    if (key == "--program") {
      // The run starts in the photos' folder: the program is found from anywhere.
      options.program = fs::absolute(value).string();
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
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::optional<Bytes> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The photos of the folder: a few distinct images of several sizes, each dressed in several
// ways, repeated under numbered names; every 25th file cannot be cleaned.
std::optional<std::vector<Photo>> MakePhotos(int count) {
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
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i + 1);
    photo.name = name;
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
    photo.cleaned = scan.outcome == ScanOutcome::kCleanable
                        ? ModelCleanedFile(photo.original, scan)
                        : photo.original;
    photos.push_back(std::move(photo));
  }
  return photos;
}

std::string BackupName(const std::string& name) {
  return name.substr(0, name.rfind('.')) + ".BAK";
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

struct Tally {
  long filesChecked = 0;
  long original = 0;
  long cleaned = 0;
  long backupOnly = 0;
  long lost = 0;
  long leftTemporary = 0;
};

bool Changes(const Photo& photo) { return photo.cleaned != photo.original; }

// Checks every image of the folder; prints what is wrong with each lost one. Gives the number
// of photos still waiting to be cleaned.
long CheckFolder(const fs::path& folder, const std::vector<Photo>& photos, bool backupMade,
                 Tally& tally) {
  long waiting = 0;
  for (const Photo& photo : photos) {
    ++tally.filesChecked;
    const std::string temporary = photo.name.substr(0, photo.name.rfind('.')) + ".TMP";
    if (fs::exists(folder / temporary)) ++tally.leftTemporary;
    const std::optional<Bytes> held = ReadWhole(folder / photo.name);
    if (held && *held == photo.original) {
      ++tally.original;
      if (Changes(photo)) ++waiting;
      continue;
    }
    const std::optional<Bytes> backup = ReadWhole(folder / BackupName(photo.name));
    const bool backupIsOriginal = backup && *backup == photo.original;
    if (held && *held == photo.cleaned && (!backupMade || backupIsOriginal)) {
      ++tally.cleaned;
    } else if (backupMade && backupIsOriginal) {
      ++tally.backupOnly;
    } else {
      ++tally.lost;
      std::fprintf(stderr, "kavrel_crash_test: %s is lost: its name holds %s, its backup %s\n",
                   photo.name.c_str(),
                   !held                       ? "nothing"
                   : *held == photo.cleaned    ? "the cleaned copy"
                                               : "neither the original nor the cleaned copy",
                   !backup ? "nothing" : backupIsOriginal ? "the original" : "something else");
    }
  }
  return waiting;
}

// An uninterrupted run must make exactly what the model says, backups included.
bool CheckUninterruptedRun(const Options& options, const fs::path& folder,
                           const std::vector<Photo>& photos, bool backupMade,
                           Clock::duration& took) {
  if (!ResetFolder(folder, photos)) return false;
  const auto started = Clock::now();
  const RunEnd end = AwaitRun(StartRun(options, folder, photos), std::chrono::minutes(10));
  took = Clock::now() - started;
  if (!end.finishedWell) {
    std::fprintf(stderr, "kavrel_crash_test: the uninterrupted run did not end with code 0%s\n",
                 options.program.empty() ? "" : (" (" + options.program + ")").c_str());
    return false;
  }
  bool ok = true;
  for (const Photo& photo : photos) {
    const std::optional<Bytes> held = ReadWhole(folder / photo.name);
    const std::optional<Bytes> backup = ReadWhole(folder / BackupName(photo.name));
    const bool wanted = held && *held == photo.cleaned &&
                        (!Changes(photo) || !backupMade || (backup && *backup == photo.original));
    if (!wanted) {
      std::fprintf(stderr, "kavrel_crash_test: the uninterrupted run made %s wrong\n",
                   photo.name.c_str());
      ok = false;
    }
  }
  return ok;
}

int Run(const Options& options) {
  std::uint64_t seed = options.seed;
  if (!options.seedGiven) seed = std::random_device{}();
  std::mt19937_64 random(seed);

  std::optional<std::vector<Photo>> photos = MakePhotos(options.files);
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
  auto finish = [&](int code) {
    std::error_code ignored;
    fs::remove_all(madeFolder, ignored);
    return code;
  };

  Clock::duration full{};
  if (!CheckUninterruptedRun(options, folder, *photos, backupMade, full)) return finish(1);
  const auto fullMicroseconds =
      std::max<long>(1000, std::chrono::duration_cast<std::chrono::microseconds>(full).count());

  const long changing = std::count_if(photos->begin(), photos->end(), Changes);
  Tally tally;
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
    }
    // The kill falls anywhere in the time the rest of the work takes, and a little past it:
    // the start of the program and the files it finds done already take time too.
    const long bound = std::max<long>(
        1000, fullMicroseconds * (waiting + changing / 4) / std::max(changing, 1L));
    const long delay = std::uniform_int_distribution<long>(0, bound)(random);
    const RunEnd end = AwaitRun(StartRun(options, folder, *photos),
                                std::chrono::microseconds(delay));
    const Tally before = tally;
    waiting = CheckFolder(folder, *photos, backupMade, tally);
    if (end.killed) {
      ++kills;
      // Where the kills fell: a temporary file is left by a kill during a copy, and a file
      // under its backup name alone by one between the two renames (it stays so until the
      // folder starts afresh, so only a rise counts).
      if (tally.leftTemporary > before.leftTemporary) ++killsLeavingATemporary;
      const long backupOnlyNow = tally.backupOnly - before.backupOnly;
      if (backupOnlyNow > backupOnlyBefore) ++killsBetweenRenames;
      backupOnlyBefore = backupOnlyNow;
      continue;
    }
    backupOnlyBefore = 0;
    ++finishedFirst;
    if (!end.finishedWell) ++badRuns;
    waiting = 0;
  }

  std::printf(
      "kavrel_crash_test: %s, %d files, seed %llu\n"
      "kills: %d (after %d a temporary file lay in the folder, %d caught a file between "
      "its two renames; runs that finished before their kill: %d, fresh folders: %d)\n"
      "files checked: %ld: original %ld, cleaned %ld, only under the backup name %ld; "
      "left temporary files seen %ld\n"
      "images lost: %ld\n",
      options.program.empty() ? ("desktop engine, " + options.desktop).c_str()
                              : fs::path(options.program).filename().c_str(),
      options.files, static_cast<unsigned long long>(seed), kills, killsLeavingATemporary,
      killsBetweenRenames, finishedFirst, resets,
      tally.filesChecked, tally.original, tally.cleaned, tally.backupOnly, tally.leftTemporary,
      tally.lost);
  if (badRuns > 0) std::printf("runs that did not end with code 0: %d\n", badRuns);
  return finish(tally.lost == 0 && badRuns == 0 ? 0 : 1);
}

}  // namespace
}  // namespace kavrel::reliability

int main(int argc, char** argv) {
  const std::optional<kavrel::reliability::Options> options =
      kavrel::reliability::ParseOptions(argc, argv);
  if (!options) return kavrel::reliability::Usage();
  return kavrel::reliability::Run(*options);
}
