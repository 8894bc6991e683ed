// The console programs (kavrel32 and KAVREL) under what other users and programs do to their
// folders: a link planted by another user to a file of root's, and a photo another program
// rewrites in place while the run reads it.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/kavrel_process.h"
#include "tests/cli/photo_fixtures.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {
namespace {

namespace fs = std::filesystem;

struct Edition {
  const char* name;
  std::string program;
  std::string shownLink;  // how the program names the planted link "a.jpg"
};

// The program this build made, or the one the environment names (to try another build).
std::string Program(const char* variable, const char* built) {
  const char* named = std::getenv(variable);
  return named != nullptr && *named != 0 ? named : built;
}

std::vector<Edition> Editions() {
  std::vector<Edition> editions = {
      {"kavrel32", Program("KAVREL_TEST_KAVREL32", KAVREL32_PROGRAM), "a.jpg"}};
#ifdef KAVREL_DOS_PROGRAM
  editions.push_back({"KAVREL", Program("KAVREL_TEST_KAVREL_DOS", KAVREL_DOS_PROGRAM), "A.JPG"});
#endif
  return editions;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

KavrelRun RunConsole(const Edition& edition, const fs::path& folder, const std::string& mask) {
  return RunShell("cd " + Quoted(folder.string()) + " && " + Quoted(edition.program) + " " +
                  Quoted(mask) + " 2>&1");
}

// Every regular file under `folder`, links not followed.
std::vector<fs::path> RegularFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && !entry.is_symlink()) files.push_back(entry.path());
  }
  return files;
}

// The kernel's check for links in sticky folders is no help here: the planted link lies in
// the other user's own folder, which is neither sticky nor world-writable.
TEST(ConsoleLinks, RootNeverFollowsALinkAnotherUserPlantedToRootsFile) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and a user nobody";
  for (const Edition& edition : Editions()) {
    SCOPED_TRACE(edition.name);
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    const Bytes secret = CameraPhoto(1);
    const Bytes theirs = CameraPhoto(2);
    fs::create_directory(folder.Path() / "private");
    ASSERT_EQ(::chmod((folder.Path() / "private").c_str(), 0700), 0);
    WriteFile(folder.Path() / "private" / "secret.jpg", secret);
    // The other user's folder: a photo of their own, a link to a photo of their own, and
    // the link to root's private photo.
    const fs::path x = folder.Path() / "x";
    fs::create_directories(x / "own");
    WriteFile(x / "b.jpg", theirs);
    WriteFile(x / "own" / "c.jpg", theirs);
    fs::create_symlink(folder.Path() / "private" / "secret.jpg", x / "a.jpg");
    fs::create_symlink(x / "own" / "c.jpg", x / "c.jpg");
    for (const auto& entry : fs::recursive_directory_iterator(x)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ASSERT_EQ(::lchown(x.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    const KavrelRun run = RunConsole(edition, x, "*.jpg");
    EXPECT_NE(run.out.find("Opening file " + edition.shownLink + "...Error #5: Access denied.\r\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Processed 3 file(s), 2 of them cleaned, 1 error(s).\r\n"),
              std::string::npos)
        << run.out;
    // Root's photo is as it was, and no copy of it, cleaned or not, is in the user's folder.
    EXPECT_EQ(ReadFile(folder.Path() / "private" / "secret.jpg"), secret);
    EXPECT_EQ(fs::read_symlink(x / "a.jpg"), folder.Path() / "private" / "secret.jpg");
    for (const fs::path& file : RegularFiles(x)) {
      const Bytes bytes = ReadFile(file);
      EXPECT_NE(bytes, secret) << file;
      EXPECT_FALSE(bytes.size() < secret.size() &&
                   std::equal(bytes.end() - 1000, bytes.end(), secret.end() - 1000))
          << file << " holds root's picture";
    }
    EXPECT_EQ(
        std::distance(fs::directory_iterator(folder.Path() / "private"), fs::directory_iterator()),
        1)
        << "nothing was made beside root's photo";
  }
}

// A link of the caller's own is followed as it always was, as root too.
TEST(ConsoleLinks, TheCallersOwnLinkToAnotherUsersPhotoIsCleaned) {
  for (const Edition& edition : Editions()) {
    SCOPED_TRACE(edition.name);
    TempFolder folder;
    fs::create_directory(folder.Path() / "real");
    WriteFile(folder.Path() / "real" / "photo.jpg", CameraPhoto(3));
    if (const passwd* nobody = ::getpwnam("nobody"); nobody != nullptr && ::geteuid() == 0) {
      ASSERT_EQ(
          ::chown((folder.Path() / "real" / "photo.jpg").c_str(), nobody->pw_uid, nobody->pw_gid),
          0);
    }
    fs::create_directory(folder.Path() / "d");
    fs::create_symlink(folder.Path() / "real" / "photo.jpg", folder.Path() / "d" / "a.jpg");
    const KavrelRun run = RunConsole(edition, folder.Path() / "d", "*.jpg");
    EXPECT_NE(run.out.find("Processed 1 file(s), 1 of them cleaned, 0 error(s).\r\n"),
              std::string::npos)
        << run.out;
  }
}

// The photo's pixels, decoded by libjpeg-turbo; empty when it does not decode cleanly.
std::vector<unsigned char> Pixels(const Bytes& jpeg) {
  tjhandle decoder = tjInitDecompress();
  if (decoder == nullptr) return {};
  auto* data = const_cast<unsigned char*>(jpeg.data());
  const auto size = static_cast<unsigned long>(jpeg.size());
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colours = 0;
  std::vector<unsigned char> samples;
  if (tjDecompressHeader3(decoder, data, size, &width, &height, &subsampling, &colours) == 0) {
    samples.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    if (tjDecompress2(decoder, data, size, samples.data(), width, 0, height, TJPF_RGB,
                      TJFLAG_STOPONWARNING) != 0) {
      samples.clear();
    }
  }
  tjDestroy(decoder);
  return samples;
}

// The blocks of a console run's output, one per file, each from its "Opening file " on.
std::vector<std::string> FileBlocks(const std::string& output) {
  const std::string start = "Opening file ";
  std::vector<std::string> blocks;
  for (std::size_t at = output.find(start); at != std::string::npos;) {
    const std::size_t next = output.find(start, at + start.size());
    blocks.push_back(output.substr(at, next == std::string::npos ? next : next - at));
    at = next;
  }
  return blocks;
}

// `photo` with a comment of `length` bytes before its first quantisation table: the same
// picture, its image data further on.
Bytes WithCommentBeforeTables(const Bytes& photo, std::size_t length) {
  std::size_t at = 2;
  while (at + 4 <= photo.size() && photo[at] == 0xFF && photo[at + 1] != 0xDB) {
    at += 2 + ((static_cast<std::size_t>(photo[at + 2]) << 8) | photo[at + 3]);
  }
  Bytes comment = {0xFF, 0xFE, static_cast<std::uint8_t>((length + 2) >> 8),
                   static_cast<std::uint8_t>((length + 2) & 0xFF)};
  comment.insert(comment.end(), length, 'c');
  Bytes changed = photo;
  changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(at), comment.begin(), comment.end());
  return changed;
}

volatile sig_atomic_t writerStops = 0;

// Rewrites every photo in place, one version then the other, until it is told to stop; it
// stops between two writes. It holds the files open from the start, as an editor does: what
// the run puts under a photo's name is the run's alone.
pid_t StartWriter(const std::vector<std::string>& paths, const Bytes& first, const Bytes& second) {
  std::vector<int> descriptors;
  for (const std::string& path : paths) descriptors.push_back(::open(path.c_str(), O_WRONLY));
  const pid_t child = ::fork();
  if (child != 0) {
    for (const int descriptor : descriptors) ::close(descriptor);
    return child;
  }
  struct sigaction stop {};
  stop.sa_handler = [](int) { writerStops = 1; };
  ::sigaction(SIGTERM, &stop, nullptr);
  for (unsigned round = 0;; ++round) {
    for (const int descriptor : descriptors) {
      if (writerStops != 0) ::_exit(0);
      const Bytes& version = (round % 2 == 0) ? second : first;
      (void)!::pwrite(descriptor, version.data(), version.size(), 0);
      // A pause, so that the run cleans some photos between two rewrites and meets others
      // in the middle of one.
      ::usleep(20);
    }
    // And a longer, varying pause after each pass: a fast machine rewrites every photo within
    // one cleaning, which leaves the run nothing whole to clean.
    ::usleep(1000 + (round * 7919U) % 20000U);
  }
}

void StopWriter(pid_t writer) {
  ::kill(writer, SIGTERM);
  int status = 0;
  ::waitpid(writer, &status, 0);
}

// What the program makes of `photo` in a folder nobody else writes to.
Bytes CleanedQuietly(const Edition& edition, const Bytes& photo) {
  TempFolder quiet;
  WriteFile(quiet / "p.jpg", photo);
  RunConsole(edition, quiet.Path(), "p.jpg");
  return ReadFile(quiet / "p.jpg");
}

TEST(ConsoleRace, APhotoRewrittenInPlaceDuringTheRunIsNeverReportedCleanedBroken) {
  // Two versions of one picture, of one size, whose image data start at different offsets
  // (a longer comment in front of the tables; the shorter one has bytes after its end).
  const Bytes photo = CameraPhoto(4);
  Bytes first = WithCommentBeforeTables(photo, 2000);
  const Bytes second = WithCommentBeforeTables(photo, 4004);
  first.resize(second.size(), 0);
  const std::vector<unsigned char> picture = Pixels(photo);
  ASSERT_FALSE(picture.empty());
  ASSERT_EQ(Pixels(first), picture);
  ASSERT_EQ(Pixels(second), picture);
  constexpr int kPhotos = 12;
  constexpr int kRounds = 16;
  for (const Edition& edition : Editions()) {
    SCOPED_TRACE(edition.name);
    const Bytes cleanedFirst = CleanedQuietly(edition, first);
    const Bytes cleanedSecond = CleanedQuietly(edition, second);
    ASSERT_LT(cleanedFirst.size(), first.size());
    int cleaned = 0;
    int refused = 0;
    for (int round = 0; round < kRounds; ++round) {
      TempFolder folder;
      std::vector<std::string> paths;
      for (int photo = 0; photo < kPhotos; ++photo) {
        const fs::path path = folder.Path() / ("p" + std::to_string(photo) + ".jpg");
        WriteFile(path, first);
        paths.push_back(path.string());
      }
      const pid_t writer = StartWriter(paths, first, second);
      ASSERT_GT(writer, 0);
      const KavrelRun run = RunConsole(edition, folder.Path(), "*.jpg");
      StopWriter(writer);
      // Each file's block: "Opening file NAME...", then how it went.
      for (const std::string& text : FileBlocks(run.out)) {
        const std::string start = "Opening file ";
        std::string name = text.substr(start.size(), text.find("...") - start.size());
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (text.find("Cleaning JPEG...Cleaned ") == std::string::npos) {
          if (text.find("Error #32") != std::string::npos) ++refused;
          continue;
        }
        ++cleaned;
        const Bytes now = ReadFile(folder.Path() / name);
        EXPECT_TRUE(now == cleanedFirst || now == cleanedSecond)
            << name << " was reported cleaned and is no version of the photo cleaned:\n"
            << text;
        EXPECT_EQ(Pixels(now), picture) << name;
      }
    }
    EXPECT_GT(cleaned, 0) << "the writer left the run nothing to clean";
    std::printf("%s: %d cleaned, %d left because they changed while read\n", edition.name, cleaned,
                refused);
  }
}

}  // namespace
}  // namespace kavrel::testing
