// The kavrel program where photos are at stake: a save that falls into the moment a name
// changes hands, names swapped in a loop, links planted and folders swapped by another user
// while root cleans their tree, outputs and backups whose names meet inputs, mirrored private
// folders, file systems without hard links or exchanges (by faults, and on real FUSE mounts).
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "tests/cli/kavrel_process.h"
#include "tests/cli/photo_fixtures.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The names in a folder tree that kavrel's temporary copies would have.
std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().find(".kavrel-") != std::string::npos) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

int RoundsFromEnvironment(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : otherwise;
}

bool WaitFor(const fs::path& file, std::chrono::milliseconds most) {
  const auto deadline = std::chrono::steady_clock::now() + most;
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class SafetyTest : public ::testing::Test {
 protected:
  std::string Path(std::string_view name) const { return folder_ / name; }
  void Write(std::string_view name, const Bytes& bytes) const {
    fs::create_directories(fs::path(Path(name)).parent_path());
    WriteFile(Path(name), bytes);
  }
  KavrelRun Kavrel(const std::vector<std::string>& arguments) const {
    return RunKavrel(arguments, In(folder_.Path()));
  }
  // kavrel with faults: `faults` for kavrel_with_faults, then kavrel's own arguments.
  KavrelRun Faulty(std::vector<std::string> faults, const std::vector<std::string>& arguments,
                   const fs::path& where) const {
    RunSettings settings = In(where);
    settings.program = KAVREL_WITH_FAULTS;
    faults.emplace_back("--");
    faults.insert(faults.end(), arguments.begin(), arguments.end());
    return RunKavrel(faults, settings);
  }
  // Kills `kavrel -j 1 --backup a.jpg` (with `faults`) as it makes its n-th call `call`, for
  // n = 1, 2, ... until a run gets through, each time in a folder of its own below `where`.
  // After each kill the photo is whole under its name, or cleaned there with its original
  // under the backup's name; the next run (with the same faults, killed no more) finishes:
  // the photo cleaned, its original its backup, nothing else left. With `olderBackup` an
  // older backup kavrel made of an earlier version is there to make way; false when it could
  // not be made (the file system keeps no marks).
  bool KillAtEveryStep(const fs::path& where, const std::vector<std::string>& faults,
                       const std::string& call, bool olderBackup) const {
    const Bytes photo = CameraPhoto(40);
    const Bytes older = CameraPhoto(41);
    const Bytes cleaned = Cleaned(photo);
    for (int step = 1;; ++step) {
      SCOPED_TRACE(call + " " + std::to_string(step) +
                   (olderBackup ? " over an older backup" : ""));
      if (step > 12) {
        ADD_FAILURE() << "the run never got through";
        return true;
      }
      const fs::path folder =
          where / ("kill-" + call + "-" + std::to_string(step) + (olderBackup ? "-older" : ""));
      fs::create_directories(folder);
      if (olderBackup) {
        WriteFile(folder / "a.jpg", older);
        if (Faulty(faults, {"--backup", "a.jpg"}, folder).status != 0 ||
            ::getxattr((folder / "a.jpg~").c_str(), "user.kavrel.backup-of", nullptr, 0) < 0) {
          return false;
        }
      }
      WriteFile(folder / "a.jpg", photo);
      std::vector<std::string> killing = faults;
      killing.insert(killing.end(), {"--kill-at", call, std::to_string(step)});
      const KavrelRun killed = Faulty(killing, {"-j", "1", "--backup", "a.jpg"}, folder);
      const bool wasKilled = killed.status == 128 + SIGKILL;
      if (!wasKilled) {
        EXPECT_EQ(killed.status, 0) << killed.err;
      }
      if (!fs::exists(folder / "a.jpg")) {
        ADD_FAILURE() << "the photo is under its backup's name only";
      } else if (ReadFile(folder / "a.jpg") != photo) {
        EXPECT_EQ(ReadFile(folder / "a.jpg"), cleaned);
        EXPECT_EQ(ReadFile(folder / "a.jpg~"), photo);
      }
      // Walked: a photo marked by a run killed as it began its backup is no backup.
      const KavrelRun next = Faulty(faults, {"-j", "1", "-r", "--backup", "."}, folder);
      EXPECT_EQ(next.status, 0) << next.out << next.err;
      EXPECT_EQ(ReadFile(folder / "a.jpg"), cleaned);
      EXPECT_EQ(ReadFile(folder / "a.jpg~"), photo);
      EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"a.jpg", "a.jpg~"}));
      if (!wasKilled) return true;
    }
  }

  // The cleaned form of `photo`, as a run on a copy of its own makes it.
  static Bytes Cleaned(const Bytes& photo, const std::vector<std::string>& options = {}) {
    TempFolder other;
    WriteFile(other / "p.jpg", photo);
    std::vector<std::string> arguments = options;
    arguments.emplace_back("p.jpg");
    EXPECT_EQ(RunKavrel(arguments, In(other.Path())).status, 0);
    return ReadFile(other / "p.jpg");
  }

  TempFolder folder_;
};

// ---- Item: a photo saved under the name while kavrel works ----

struct RaceCase {
  const char* name;
  std::vector<std::string> options;
  bool inPlaceWrite;  // the editor writes into the file itself, not a new file renamed over it
};
void PrintTo(const RaceCase& race, std::ostream* out) { *out << race.name; }

class SaveRaceTest : public SafetyTest, public ::testing::WithParamInterface<RaceCase> {};

// The run is held just before the copy takes the name, the editor saves, the run goes on: the
// saved version stays, nothing of kavrel's is left, and the run says the file changed.
TEST_P(SaveRaceTest, ASaveAtTheWorstMomentIsKeptAndReported) {
  const Bytes original = CameraPhoto(1);
  const Bytes saved = WithTrailer(CameraPhoto(2), 1234);
  Write("a.jpg", original);
  Write("a.jpg~", CameraPhoto(3));  // an older backup, which must stay whatever happens
  if (!GetParam().options.empty()) {
    // Made by kavrel as a.jpg's backup, so that the run may replace it.
    const std::string name = "a.jpg";
    if (::setxattr(Path("a.jpg~").c_str(), "user.kavrel.backup-of", name.data(), name.size(), 0) !=
        0) {
      GTEST_SKIP() << "no user extended attributes here";
    }
  }
  const fs::path held = folder_ / "held";
  const fs::path go = folder_ / "go";
  KavrelRun run;
  std::thread cleaning([&] {
    std::vector<std::string> arguments = GetParam().options;
    arguments.emplace_back("a.jpg");
    run = Faulty({"--hold", held, go}, arguments, folder_.Path());
  });
  ASSERT_TRUE(WaitFor(held, 30s)) << "the run never reached the moment";
  if (GetParam().inPlaceWrite) {
    WriteFile(Path("a.jpg"), saved);
  } else {
    WriteFile(Path(".a.jpg.saving"), saved);
    ASSERT_EQ(::rename(Path(".a.jpg.saving").c_str(), Path("a.jpg").c_str()), 0);
  }
  WriteFile(go, {});
  cleaning.join();

  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "kavrel: a.jpg: the file changed while it was cleaned; left alone\n");
  EXPECT_EQ(ReadFile(Path("a.jpg")), saved);
  EXPECT_EQ(ReadFile(Path("a.jpg~")), CameraPhoto(3));
  EXPECT_EQ(Temporaries(folder_.Path()), std::vector<std::string>{});
  EXPECT_EQ(ListFolder(folder_.Path()),
            (std::vector<std::string>{"a.jpg", "a.jpg~", "go", "held"}));
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveRaceTest,
    ::testing::Values(RaceCase{"SavedOverTheName", {}, false},
                      RaceCase{"WrittenIntoTheFile", {}, true},
                      RaceCase{"SavedOverTheNameWithBackup", {"--backup"}, false},
                      RaceCase{"WrittenIntoTheFileWithBackup", {"--backup"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Two photos whose names another program swaps in a tight loop while kavrel cleans them:
// each photo stays, whole, under one of the names (or the backups').
TEST_F(SafetyTest, PhotosSwappedInALoopAreNeverLost) {
  const int rounds = RoundsFromEnvironment("KAVREL_RACE_ROUNDS", 500);
  const std::vector<Bytes> photos = {CameraPhoto(4), CameraPhoto(5)};
  const std::vector<Bytes> cleaned = {Cleaned(photos[0]), Cleaned(photos[1])};
  for (const bool backup : {false, true}) {
    int lost = 0;
    int changedReports = 0;
    for (int round = 0; round < rounds; ++round) {
      const fs::path where = folder_ / ("round" + std::to_string(round % 4));
      fs::remove_all(where);
      fs::create_directories(where);
      WriteFile(where / "a.jpg", photos[0]);
      WriteFile(where / "b.jpg", photos[1]);
      std::atomic<bool> stop{false};
      std::thread swapper([&] {
        const std::string a = where / "a.jpg", b = where / "b.jpg", t = where / "t.swap";
        while (!stop) {
          ::rename(a.c_str(), t.c_str());
          ::rename(b.c_str(), a.c_str());
          ::rename(t.c_str(), b.c_str());
        }
      });
      std::vector<std::string> arguments = {"-j", "2"};
      if (backup) arguments.emplace_back("--backup");
      arguments.insert(arguments.end(), {"a.jpg", "b.jpg"});
      const KavrelRun run = RunKavrel(arguments, In(where));
      stop = true;
      swapper.join();
      for (std::size_t at = 0; (at = run.err.find("changed while", at)) != std::string::npos;
           ++at) {
        changedReports += 1;
      }
      std::multiset<int> found;  // which photo each name holds, original or cleaned
      for (const auto& entry : fs::directory_iterator(where)) {
        const Bytes now = ReadFile(entry.path());
        for (int photo = 0; photo < 2; ++photo) {
          if (now == photos[photo] || now == cleaned[photo]) found.insert(photo);
        }
      }
      for (int photo = 0; photo < 2; ++photo) {
        if (found.count(photo) == 0) lost += 1;
      }
      EXPECT_EQ(Temporaries(where), std::vector<std::string>{}) << round << run.err;
    }
    std::cout << "swap loop" << (backup ? " with --backup" : "") << ": " << rounds << " rounds, "
              << changedReports << " files reported changed, " << lost << " photos lost\n";
    RecordProperty(backup ? "rounds_with_backup" : "rounds", rounds);
    RecordProperty(backup ? "lost_with_backup" : "lost", lost);
    EXPECT_EQ(lost, 0);
  }
}

// ---- Item: root cleaning another user's tree ----

struct OtherUser {
  uid_t uid;
  gid_t gid;
};
std::optional<OtherUser> Nobody() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return std::nullopt;
  return OtherUser{nobody->pw_uid, nobody->pw_gid};
}
void GiveTree(const fs::path& tree, const OtherUser& user) {
  ASSERT_EQ(::lchown(tree.c_str(), user.uid, user.gid), 0);
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), user.uid, user.gid), 0) << entry.path();
  }
}

TEST_F(SafetyTest, RootFollowsALinkInAnotherUsersTreeOnlyToThatUsersOwnFiles) {
  const std::optional<OtherUser> nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "needs root and a user nobody";
  const Bytes secret = CameraPhoto(6);
  Write("private/secret.jpg", secret);
  ASSERT_EQ(::chmod(Path("private").c_str(), 0700), 0);
  ASSERT_EQ(::chmod(Path("private/secret.jpg").c_str(), 0600), 0);
  Write("private/roots.jpg", CameraPhoto(7));
  Write("theirs/own.jpg", CameraPhoto(8));
  Write("tree/plain.jpg", CameraPhoto(9));
  fs::create_symlink("../private/secret.jpg", Path("tree/planted.jpg"));
  fs::create_symlink("../theirs/own.jpg", Path("tree/their-link.jpg"));
  GiveTree(Path("tree"), *nobody);
  GiveTree(Path("theirs"), *nobody);
  // A link root made itself is root's to follow.
  fs::create_symlink("../private/roots.jpg", Path("tree/roots-link.jpg"));

  const KavrelRun run = Kavrel({"-r", "tree"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "kavrel: tree/planted.jpg: a symbolic link of another user to a file that is not "
            "theirs; left alone\n");
  EXPECT_EQ(ReadFile(Path("private/secret.jpg")), secret);
  EXPECT_THAT(run.out, HasSubstr("tree/their-link.jpg: cleaned"));
  EXPECT_THAT(run.out, HasSubstr("tree/roots-link.jpg: cleaned"));
  EXPECT_THAT(run.out, HasSubstr("tree/plain.jpg: cleaned"));
  EXPECT_EQ(ReadFile(Path("theirs/own.jpg")), Cleaned(CameraPhoto(8)));
  // Named on the command line, a link is followed as always.
  const KavrelRun named = Kavrel({"tree/planted.jpg"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(ReadFile(Path("private/secret.jpg")), Cleaned(secret));
}

// The tree's owner swaps a folder of the tree for a link to a private folder of root's, and
// back, over and over while root cleans the tree: nothing outside the tree is touched, and
// what is reported cleaned is clean.
TEST_F(SafetyTest, AFolderSwappedForALinkAfterTheWalkLeadsNowhereElse) {
  const std::optional<OtherUser> nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "needs root and a user nobody";
  constexpr int kPhotos = 60;
  const int rounds = RoundsFromEnvironment("KAVREL_SWAP_ROUNDS", 20);
  std::vector<Bytes> photos;
  for (int i = 0; i < kPhotos; ++i) photos.push_back(CameraPhoto(i % 12, 1 + i % 8));
  for (int i = 0; i < kPhotos; ++i) Write("outside/p" + std::to_string(i) + ".jpg", photos[i]);
  ASSERT_EQ(::chmod(Path("outside").c_str(), 0700), 0);

  int touchedOutside = 0;
  int reportedButNotClean = 0;
  for (int round = 0; round < rounds; ++round) {
    fs::remove_all(Path("tree"));
    for (int i = 0; i < kPhotos; ++i) Write("tree/sub/p" + std::to_string(i) + ".jpg", photos[i]);
    GiveTree(Path("tree"), *nobody);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      const std::string sub = Path("tree/sub"), away = Path("tree/sub.away");
      while (!stop) {
        if (::rename(sub.c_str(), away.c_str()) != 0) continue;
        ::symlink(Path("outside").c_str(), sub.c_str());
        std::this_thread::yield();
        ::unlink(sub.c_str());
        ::rename(away.c_str(), sub.c_str());
      }
    });
    const KavrelRun run = Kavrel({"-j", "4", "-r", "tree"});
    stop = true;
    swapper.join();
    for (int i = 0; i < kPhotos; ++i) {
      if (ReadFile(Path("outside/p" + std::to_string(i) + ".jpg")) != photos[i]) {
        touchedOutside += 1;
      }
    }
    // Every photo of the tree reported cleaned holds nothing of the camera's any more.
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t colon = line.find(": cleaned");
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      if (name.starts_with("tree/sub.away/")) name = "tree/sub/" + name.substr(14);
      if (Contains(ReadFile(Path(name)), kCameraMake)) reportedButNotClean += 1;
    }
  }
  std::cout << "folder swap loop: " << rounds << " rounds, " << touchedOutside
            << " photos outside the tree touched, " << reportedButNotClean
            << " reported cleaned but not clean\n";
  EXPECT_EQ(touchedOutside, 0);
  EXPECT_EQ(reportedButNotClean, 0);
}

// ---- Items: outputs and backups that meet other files of the run ----

TEST_F(SafetyTest, AnOutputNeverReplacesAnInputOfTheRun) {
  const Bytes a = CameraPhoto(10);
  const Bytes inOut = CameraPhoto(11);
  Write("a.jpg", a);
  Write("out/a.jpg", inOut);
  const KavrelRun named = Kavrel({"-o", "out", "a.jpg", "out/a.jpg"});
  EXPECT_EQ(named.status, 1);
  EXPECT_THAT(named.err, HasSubstr("kavrel: a.jpg: out/a.jpg is a file this run cleans; left "
                                   "alone"));
  EXPECT_THAT(named.err, HasSubstr("kavrel: out/a.jpg: -o would put the cleaned file over the "
                                   "file itself"));
  EXPECT_EQ(ReadFile(Path("out/a.jpg")), inOut);
  EXPECT_EQ(ReadFile(Path("a.jpg")), a);

  // The output folder inside the tree walked: its photo is an input, and stays.
  Write("pics/x.jpg", a);
  Write("pics/out/x.jpg", inOut);
  const KavrelRun walked = Kavrel({"-r", "-o", "pics/out", "pics"});
  EXPECT_EQ(walked.status, 1);
  EXPECT_THAT(walked.err, HasSubstr("kavrel: pics/x.jpg: pics/out/x.jpg is a file this run "
                                    "cleans; left alone"));
  EXPECT_EQ(ReadFile(Path("pics/out/x.jpg")), inOut);
  EXPECT_EQ(ReadFile(Path("pics/out/out/x.jpg")), Cleaned(inOut));
  EXPECT_EQ(Temporaries(folder_.Path()), std::vector<std::string>{});
}

// An output takes the place of an earlier output of the same photo only: a file of another
// origin, or another photo's output (another run's into the same folder), stays.
TEST_F(SafetyTest, AnOutputReplacesOnlyAnEarlierOutputOfTheSamePhoto) {
  const Bytes photo = CameraPhoto(25);
  const Bytes unrelated = CameraPhoto(26);
  const Bytes second = CameraPhoto(27);
  Write("in/a.jpg", photo);
  Write("out/a.jpg", unrelated);
  const KavrelRun taken = Kavrel({"-o", "out", "in/a.jpg"});
  EXPECT_EQ(taken.status, 1);
  EXPECT_EQ(taken.err,
            "kavrel: in/a.jpg: the output's name out/a.jpg holds a file kavrel did not make "
            "from this file; left alone\n");
  EXPECT_EQ(ReadFile(Path("out/a.jpg")), unrelated);
  EXPECT_EQ(ReadFile(Path("in/a.jpg")), photo);

  // Its own earlier output is replaced by the newer one.
  ASSERT_EQ(Kavrel({"-o", "mine", "in/a.jpg"}).status, 0);
  if (::getxattr(Path("mine/a.jpg").c_str(), "user.kavrel.output-of", nullptr, 0) < 0) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  Write("in/a.jpg", second);
  const KavrelRun again = Kavrel({"-o", "mine", "in/a.jpg"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ReadFile(Path("mine/a.jpg")), Cleaned(second));

  // Another photo of the same name, from another folder: kavrel's output, but not of it.
  Write("other/a.jpg", photo);
  const KavrelRun other = Kavrel({"-r", "-o", "mine", "other"});
  EXPECT_EQ(other.status, 1);
  EXPECT_THAT(other.err, HasSubstr("the output's name mine/a.jpg holds a file kavrel did not "
                                   "make from this file; left alone"));
  EXPECT_EQ(ReadFile(Path("mine/a.jpg")), Cleaned(second));
  EXPECT_EQ(Temporaries(folder_.Path()), std::vector<std::string>{});
}

TEST_F(SafetyTest, ABackupNeverReplacesAPhotoOfTheRunOrAFileItDidNotMake) {
  const Bytes photo = CameraPhoto(12);
  const Bytes other = CameraPhoto(13);
  Write("photo.jpg", photo);
  Write("photo.jpg.jpg", other);
  const KavrelRun run = Kavrel({"-r", "--backup=.jpg", "."});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("kavrel: ./photo.jpg: ./photo.jpg.jpg is a file this run "
                                 "cleans; left alone"));
  EXPECT_EQ(ReadFile(Path("photo.jpg")), photo);
  EXPECT_EQ(ReadFile(Path("photo.jpg.jpg")), Cleaned(other));
  EXPECT_EQ(ReadFile(Path("photo.jpg.jpg.jpg")), other);

  // A file of that name kavrel did not make as the photo's backup stays.
  Write("b.jpg", photo);
  Write("b.jpg~", other);
  const KavrelRun taken = Kavrel({"--backup", "b.jpg"});
  EXPECT_EQ(taken.status, 1);
  EXPECT_EQ(taken.err,
            "kavrel: b.jpg: the backup's name b.jpg~ holds a file kavrel did not make "
            "as this file's backup; left alone\n");
  EXPECT_EQ(ReadFile(Path("b.jpg")), photo);
  EXPECT_EQ(ReadFile(Path("b.jpg~")), other);

  // kavrel's own backup of the file makes way for a newer one.
  Write("c.jpg", photo);
  ASSERT_EQ(Kavrel({"--backup", "c.jpg"}).status, 0);
  char mark[16] = {};
  if (::getxattr(Path("c.jpg~").c_str(), "user.kavrel.backup-of", mark, sizeof mark) < 0) {
    GTEST_SKIP() << "no user extended attributes here: an older backup is never replaced";
  }
  EXPECT_EQ(std::string(mark), "c.jpg");
  Write("c.jpg", other);  // a new version saved under the name
  const KavrelRun again = Kavrel({"--backup", "c.jpg"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ReadFile(Path("c.jpg~")), other);
  EXPECT_EQ(ReadFile(Path("c.jpg")), Cleaned(other));
  EXPECT_EQ(Temporaries(folder_.Path()), std::vector<std::string>{});
}

// A backup whose suffix makes a photo's name is still the original: a later walk leaves it,
// and the cleaned file is no backup.
TEST_F(SafetyTest, AWalkNeverCleansABackup) {
  const Bytes photo = CameraPhoto(28);
  Write("b/a.jpg", photo);
  const KavrelRun first = Kavrel({"-r", "--backup=.jpg", "b"});
  ASSERT_EQ(first.status, 0) << first.err;
  if (::getxattr(Path("b/a.jpg.jpg").c_str(), "user.kavrel.backup-of", nullptr, 0) < 0) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  EXPECT_LT(::getxattr(Path("b/a.jpg").c_str(), "user.kavrel.backup-of", nullptr, 0), 0);
  const KavrelRun again = Kavrel({"-r", "b"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "kavrel: b/a.jpg.jpg: is kavrel's backup of a.jpg; left alone\n");
  EXPECT_THAT(again.out, HasSubstr("b/a.jpg: already clean"));
  EXPECT_EQ(ReadFile(Path("b/a.jpg.jpg")), photo);
  EXPECT_EQ(ReadFile(Path("b/a.jpg")), Cleaned(photo));
}

TEST_F(SafetyTest, BreakingAHardLinkThatIsTheBackupLeavesNothingBehind) {
  const Bytes photo = CameraPhoto(14);
  Write("a.jpg", photo);
  fs::create_hard_link(Path("a.jpg"), Path("a.jpg~"));
  const KavrelRun run = Kavrel({"--break-hardlinks", "--backup", "a.jpg"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ListFolder(folder_.Path()), (std::vector<std::string>{"a.jpg", "a.jpg~"}));
  EXPECT_EQ(ReadFile(Path("a.jpg~")), photo);
  EXPECT_EQ(ReadFile(Path("a.jpg")), Cleaned(photo));
}

TEST_F(SafetyTest, MirroredFoldersAreNoWiderThanTheirSources) {
  const Bytes photo = CameraPhoto(15);
  Write("pics/private/a.jpg", photo);
  Write("pics/shared/deep/b.jpg", photo);
  ASSERT_EQ(::chmod(Path("pics/private").c_str(), 0700), 0);
  ASSERT_EQ(::chmod(Path("pics/shared").c_str(), 0750), 0);
  ASSERT_EQ(::chmod(Path("pics/shared/deep").c_str(), 0711), 0);
  const std::optional<OtherUser> nobody = Nobody();
  if (nobody) {
    ASSERT_EQ(::chown(Path("pics/private").c_str(), nobody->uid, nobody->gid), 0);
  }
  const mode_t mask = ::umask(0);  // the widest umask a user may have
  const KavrelRun run = Kavrel({"-r", "-o", "out", "pics"});
  ::umask(mask);
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat info {};
  ASSERT_EQ(::stat(Path("out/private").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700U);
  if (nobody) {
    EXPECT_EQ(info.st_uid, nobody->uid);
    EXPECT_EQ(info.st_gid, nobody->gid);
  }
  ASSERT_EQ(::stat(Path("out/shared").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750U);
  ASSERT_EQ(::stat(Path("out/shared/deep").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0711U);
  EXPECT_EQ(ReadFile(Path("out/private/a.jpg")), Cleaned(photo));
}

// An output folder that was there already, open wider than its source or another user's, gets
// none of the photos; a second run into the folders kavrel made itself is fine.
TEST_F(SafetyTest, AnExistingOutputFolderWiderOrOfAnotherUserIsRefused) {
  const Bytes photo = CameraPhoto(29);
  Write("pics/private/me.jpg", photo);
  Write("pics/open/you.jpg", photo);
  ASSERT_EQ(::chmod(Path("pics/private").c_str(), 0700), 0);
  ASSERT_EQ(::chmod(Path("pics/open").c_str(), 0755), 0);
  fs::create_directories(Path("out/private"));
  ASSERT_EQ(::chmod(Path("out/private").c_str(), 0755), 0);
  const KavrelRun wider = Kavrel({"-r", "-o", "out", "pics"});
  EXPECT_EQ(wider.status, 1);
  EXPECT_EQ(wider.err,
            "kavrel: pics/private/me.jpg: an output folder that was there already is open wider "
            "than the folder it mirrors; nothing written\n");
  EXPECT_FALSE(fs::exists(Path("out/private/me.jpg")));
  EXPECT_EQ(ReadFile(Path("out/open/you.jpg")), Cleaned(photo));

  // Folders the run made itself are taken again.
  const KavrelRun mine = Kavrel({"-r", "-o", "mine", "pics"});
  EXPECT_EQ(mine.status, 0) << mine.err;
  const KavrelRun again = Kavrel({"-r", "-o", "mine", "pics"});
  EXPECT_EQ(again.status, 0) << again.err;

  const std::optional<OtherUser> nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "giving a folder to another user needs root";
  fs::create_directories(Path("theirs/private"));
  ASSERT_EQ(::chmod(Path("theirs/private").c_str(), 0700), 0);
  ASSERT_EQ(::chown(Path("theirs/private").c_str(), nobody->uid, nobody->gid), 0);
  const KavrelRun theirs = Kavrel({"-r", "-o", "theirs", "pics"});
  EXPECT_EQ(theirs.status, 1);
  EXPECT_THAT(theirs.err, HasSubstr("kavrel: pics/private/me.jpg: an output folder that was "
                                    "there already belongs to another user; nothing written"));
  EXPECT_FALSE(fs::exists(Path("theirs/private/me.jpg")));
}

// ---- Item: file systems without exchanges, RENAME_NOREPLACE or hard links ----

struct FaultCase {
  const char* name;
  std::vector<std::string> faults;
};
void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

class MissingCallsTest : public SafetyTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MissingCallsTest, CleaningBackupsAndOutputsWorkByRenames) {
  const Bytes photo = CameraPhoto(16);
  const Bytes older = CameraPhoto(17);
  Write("a.jpg", photo);
  Write("b.jpg", photo);
  // An older output of c.jpg, made by kavrel, which makes way.
  Write("c.jpg", older);
  ASSERT_EQ(Kavrel({"-o", "out", "c.jpg"}).status, 0);
  if (::getxattr(Path("out/c.jpg").c_str(), "user.kavrel.output-of", nullptr, 0) < 0) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  Write("c.jpg", photo);
  const auto faulty = [&](const std::vector<std::string>& arguments) {
    return Faulty(GetParam().faults, arguments, folder_.Path());
  };
  const KavrelRun plain = faulty({"a.jpg"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(ReadFile(Path("a.jpg")), Cleaned(photo));

  const KavrelRun backup = faulty({"--backup", "b.jpg"});
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_THAT(backup.out, HasSubstr("original kept as b.jpg~"));
  EXPECT_EQ(ReadFile(Path("b.jpg")), Cleaned(photo));
  EXPECT_EQ(ReadFile(Path("b.jpg~")), photo);

  const KavrelRun output = faulty({"-o", "out", "c.jpg"});
  EXPECT_EQ(output.status, 0) << output.err;
  EXPECT_EQ(ReadFile(Path("out/c.jpg")), Cleaned(photo));
  EXPECT_EQ(ReadFile(Path("c.jpg")), photo);

  // What a run may not replace it still may not.
  Write("d.jpg", photo);
  Write("d.jpg~", older);
  const KavrelRun taken = faulty({"--backup", "d.jpg"});
  EXPECT_EQ(taken.status, 1);
  EXPECT_EQ(ReadFile(Path("d.jpg~")), older);
  EXPECT_EQ(ReadFile(Path("d.jpg")), photo);
  EXPECT_EQ(Temporaries(folder_.Path()), std::vector<std::string>{});
}

// A run killed at any step of a backup leaves a state the next run takes up: the photo under
// its name, and, where the original got its second name, a backup the next run knows for
// its own (no "other hard link").
TEST_P(MissingCallsTest, ABackupRunKilledAtAnyStepLeavesThePhotoAndTheNextRunFinishes) {
  for (const char* call : {"linkat", "renameat2"}) {
    KillAtEveryStep(folder_.Path(), GetParam().faults, call, false);
    if (!KillAtEveryStep(folder_.Path(), GetParam().faults, call, true)) {
      GTEST_SKIP() << "no user extended attributes here: an older backup is never replaced";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MissingCallsTest,
    ::testing::Values(FaultCase{"NoExchange", {"--no-exchange"}},
                      FaultCase{"NoNoReplace", {"--no-noreplace"}},
                      FaultCase{"NoHardLinks", {"--no-links"}},
                      FaultCase{"NoneOfThem", {"--no-exchange", "--no-noreplace", "--no-links"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file system image mounted through FUSE for the test, as desktops mount camera cards.
class FuseMount {
 public:
  FuseMount(const fs::path& base, const std::string& kind) : where_(base / "card") {
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
      why_ = "mounting through FUSE needs root and /dev/fuse";
      return;
    }
    fs::create_directories(where_);
    const fs::path image = base / "card.img";
    const std::string quiet = " >/dev/null 2>&1";
    if (RunShell("truncate -s 64M '" + image.string() + "'").status != 0) {
      why_ = "cannot make an image";
      return;
    }
    if (kind == "exfat") {
      if (RunShell("command -v mkfs.exfat && command -v mount.exfat-fuse").status != 0) {
        why_ = "exfatprogs or exfat-fuse is not installed";
        return;
      }
      const KavrelRun loop = RunShell("losetup -f --show '" + image.string() + "' 2>/dev/null");
      loop_ = loop.out.substr(0, loop.out.find('\n'));
      if (loop.status != 0 || loop_.empty()) {
        why_ = "no loop device to hold the image";
        loop_.clear();
        return;
      }
      mounted_ = RunShell("mkfs.exfat " + loop_ + quiet + " && mount.exfat-fuse " + loop_ + " '" +
                          where_.string() + "'" + quiet)
                     .status == 0;
    } else {
      if (RunShell("command -v mkfs.vfat && command -v fusefat").status != 0) {
        why_ = "dosfstools or fusefat is not installed";
        return;
      }
      mounted_ = RunShell("mkfs.vfat '" + image.string() + "'" + quiet + " && fusefat -o rw+ '" +
                          image.string() + "' '" + where_.string() + "'" + quiet)
                     .status == 0;
    }
    if (!mounted_) why_ = "the FUSE mount failed";
  }
  ~FuseMount() {
    if (mounted_)
      RunShell("umount '" + where_.string() + "' || umount -l '" + where_.string() + "'");
    if (!loop_.empty()) RunShell("losetup -d " + loop_);
  }
  bool Mounted() const { return mounted_; }
  const std::string& WhyNot() const { return why_; }
  const fs::path& Where() const { return where_; }

 private:
  fs::path where_;
  std::string loop_;
  std::string why_;
  bool mounted_ = false;
};

class FuseCardTest : public SafetyTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FuseCardTest, CleansBacksUpAndKeepsOutputsApartOnACard) {
  FuseMount card(folder_.Path(), GetParam());
  if (!card.Mounted()) GTEST_SKIP() << card.WhyNot();
  const fs::path where = card.Where();
  const Bytes photo = CameraPhoto(18);
  WriteFile(where / "a.jpg", photo);
  WriteFile(where / "b.jpg", photo);
  const KavrelRun plain = RunKavrel({"a.jpg"}, In(where));
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(ReadFile(where / "a.jpg"), Cleaned(photo));
  const KavrelRun backup = RunKavrel({"--backup", "b.jpg"}, In(where));
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(ReadFile(where / "b.jpg"), Cleaned(photo));
  EXPECT_EQ(ReadFile(where / "b.jpg~"), photo);

  // Two names that the card takes for one: the second output is not made over the first.
  Write("src/IMG_1.jpg", photo);
  Write("src/img_1.JPG", CameraPhoto(19));
  const KavrelRun outputs =
      RunKavrel({"-o", (where / "out").string(), Path("src/IMG_1.jpg"), Path("src/img_1.JPG")},
                In(folder_.Path()));
  EXPECT_EQ(outputs.status, 1);
  EXPECT_THAT(outputs.err, HasSubstr("whose name differs only in case; left alone"));
  EXPECT_EQ(ReadFile(where / "out/IMG_1.jpg"), Cleaned(photo));
  EXPECT_EQ(Temporaries(where), std::vector<std::string>{});
}

// A photo named in other letters on a card is one photo: cleaned once, its one original kept,
// whatever the number of threads.
TEST_P(FuseCardTest, ASpellingOfAnotherNameIsTheSameFile) {
  FuseMount card(folder_.Path(), GetParam());
  if (!card.Mounted()) GTEST_SKIP() << card.WhyNot();
  const fs::path where = card.Where();
  const Bytes photo = CameraPhoto(20);
  WriteFile(where / "a.jpg", photo);
  if (!fs::exists(where / "A.JPG")) GTEST_SKIP() << "this FUSE file system does not ignore case";
  const KavrelRun two = RunKavrel({"-j", "2", "--backup", "a.jpg", "A.JPG"}, In(where));
  EXPECT_EQ(two.status, 1) << two.err;
  EXPECT_THAT(two.out, HasSubstr("original kept as a.jpg~"));
  EXPECT_EQ(two.err,
            "kavrel: A.JPG: is a.jpg named again in other letters (the file system ignores "
            "case); cleaned once\n");
  EXPECT_EQ(ReadFile(where / "a.jpg"), Cleaned(photo));
  EXPECT_EQ(ReadFile(where / "a.jpg~"), photo);

  const Bytes other = CameraPhoto(21);
  WriteFile(where / "b.jpg", other);
  const KavrelRun four =
      RunKavrel({"-j", "4", "--backup", "B.jpg", "b.JPG", "b.jpg", "B.JPG"}, In(where));
  EXPECT_EQ(four.status, 1) << four.err;
  EXPECT_THAT(four.out, HasSubstr("original kept as B.jpg~"));
  EXPECT_THAT(four.err, HasSubstr("kavrel: B.JPG: is B.jpg named again"));
  // Read by the names as the run spelled them: FUSE may still hold another spelling for the
  // file that had the name before.
  EXPECT_EQ(ReadFile(where / "B.jpg"), Cleaned(other));
  EXPECT_EQ(ReadFile(where / "B.jpg~"), other);
  EXPECT_EQ(Temporaries(where), std::vector<std::string>{});
}

// An output folder that is the source folder spelled in other letters is refused as the
// source folder itself is: nothing is renamed over the open source.
TEST_P(FuseCardTest, AnOutputFolderSpelledInOtherLettersIsTheSourceFolder) {
  FuseMount card(folder_.Path(), GetParam());
  if (!card.Mounted()) GTEST_SKIP() << card.WhyNot();
  const fs::path where = card.Where();
  fs::create_directories(where / "ci");
  if (!fs::exists(where / "CI")) GTEST_SKIP() << "this FUSE file system does not ignore case";
  const std::vector<Bytes> photos{CameraPhoto(22), CameraPhoto(23), CameraPhoto(24)};
  const std::vector<std::string> names{"a.jpg", "b.jpg", "c.jpg"};
  for (std::size_t i = 0; i < names.size(); ++i) WriteFile(where / "ci" / names[i], photos[i]);

  const KavrelRun one = RunKavrel({"-o", "CI", "ci/a.jpg"}, In(where));
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, "kavrel: ci/a.jpg: -o would put the cleaned file over the file itself\n");
  const KavrelRun tree = RunKavrel({"-r", "-o", "Ci", "ci"}, In(where));
  EXPECT_EQ(tree.status, 1);
  EXPECT_THAT(tree.err, HasSubstr("ci/c.jpg: -o would put the cleaned file over the file itself"));
  // A later run finds every photo as it was, and nothing of kavrel's to sweep away.
  const KavrelRun after = RunKavrel({"-r", "-n", "ci"}, In(where));
  EXPECT_EQ(after.status, 0) << after.err;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(ReadFile(where / "ci" / names[i]), photos[i]) << names[i];
  }
  EXPECT_EQ(Temporaries(where), std::vector<std::string>{});
}

// On a card, which has no hard links, the backup is a copy made before any name changes: a run
// killed at any step leaves the photo under its name.
TEST_P(FuseCardTest, ABackupRunKilledAtAnyStepLeavesThePhotoAndTheNextRunFinishes) {
  FuseMount card(folder_.Path(), GetParam());
  if (!card.Mounted()) GTEST_SKIP() << card.WhyNot();
  for (const char* call : {"linkat", "renameat2"}) KillAtEveryStep(card.Where(), {}, call, false);
}

INSTANTIATE_TEST_SUITE_P(Cards, FuseCardTest, ::testing::Values("exfat", "fusefat"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace kavrel::testing
