// Folder locks of kavrel32.exe under Wine: every spelling of a folder takes one lock, the wait
// for it is bounded, a killed holder lets the folder go, kavrel32 waits while another process
// cleans in the folder, and two runs on one folder never lose an original.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/jpeg_builder.h"
#include "tests/win32/wine_test_fixture.h"

namespace kavrel::testing {
namespace {

using namespace std::chrono_literals;

const std::string kBusy = "busy 32";  // kSharingViolation: held by another process all along

class WineLockTest : public WineTest {
 protected:
  void SetUp() override {
    WineTest::SetUp();
    std::filesystem::create_directory(folder_ / "LongFolderName");
  }

  // Starts a probe that holds `folder` until its input ends.
  std::unique_ptr<Child> Holder(const std::string& folder) {
    auto holder = std::make_unique<Child>(ProbeProgram(), std::vector<std::string>{"hold", folder},
                                          folder_.Path());
    EXPECT_EQ(holder->ReadLine(), "held") << folder;
    return holder;
  }

  std::string Try(const std::string& folder, const std::filesystem::path& from = {},
                  const std::string& waitMs = "200") {
    return Probe({"try", folder, waitMs}, from);
  }

  std::string Held() const { return WindowsPath(folder_ / "LongFolderName"); }
};

TEST_F(WineLockTest, EverySpellingOfAFolderTakesOneLock) {
  const std::string shortForm = Probe({"short", Held()});
  ASSERT_NE(shortForm, Held()) << "the folder has a short name of its own";
  std::filesystem::create_directory(folder_ / "Other");
  const std::unique_ptr<Child> holder = Holder(Held());

  struct Row {
    std::string folder;
    std::filesystem::path from;
  };
  std::string upper = Held();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string slashes = Held() + "\\";
  for (char& c : slashes) c = c == '\\' ? '/' : c;
  const Row rows[] = {
      {Held(), folder_.Path()},
      {upper, folder_.Path()},
      {shortForm, folder_.Path()},
      {Held() + "\\", folder_.Path()},
      {slashes, folder_.Path()},
      {"LongFolderName", folder_.Path()},
      {"longfoldername\\", folder_.Path()},
      {"..\\LongFolderName", folder_ / "Other"},
      {"", folder_ / "LongFolderName"},
      {".", folder_ / "LongFolderName"},
      {"Z:", folder_ / "LongFolderName"},  // the current folder of the current drive
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Try(row.folder, row.from), kBusy) << "'" << row.folder << "' from " << row.from;
  }
  EXPECT_EQ(Try("Other"), "held") << "another folder is free";
  EXPECT_EQ(Try(folder_.Path().string() + "-missing"), "unlocked")
      << "a folder that cannot be opened is cleaned unlocked";

  holder->CloseInput();
  holder->Wait();
  EXPECT_EQ(Try(Held()), "held") << "free again once its holder let it go";
}

TEST_F(WineLockTest, TheWaitIsBoundedAndAKilledHolderLetsTheFolderGo) {
  const std::unique_ptr<Child> holder = Holder(Held());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Try(Held(), {}, "400"), kBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 400ms) << "it waited for the folder";

  holder->Kill();
  holder->Wait();
  EXPECT_EQ(Try(Held(), {}, "20000"), "held") << "an abandoned lock counts as taken";
}

// A photo that stays as it is while another process holds its folder, and is cleaned with the
// usual transcript once the folder is free.
void ExpectWaitsForTheFolder(Child& holder, const std::string& mask,
                             const std::filesystem::path& photo, const std::filesystem::path& from,
                             const std::string& handed) {
  const Bytes original = FileKeptAt(1254);
  WriteFile(photo, original);
  Child run(Kavrel32Program(), {mask}, from);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(ReadFile(photo), original) << "nothing is cleaned while the folder is held";
  EXPECT_EQ(ListFolder(photo.parent_path()).size(), 1u) << "no temporary file either";

  holder.CloseInput();
  holder.Wait();
  const ChildEnd end = run.Wait();
  EXPECT_EQ(end.output,
            Lines(Kavrel32Transcript(mask, Concat(CleanedBlock(handed), Summary(1, 1, 0, 1234)))));
  EXPECT_EQ(ReadFile(photo), ExpectedCleaned(original, 1254));
}

TEST_F(WineLockTest, Kavrel32WaitsWhileAnotherProcessHoldsTheFolder) {
  const std::unique_ptr<Child> holder = Holder(Held());
  ExpectWaitsForTheFolder(*holder, "*.jpg", folder_ / "LongFolderName/a.jpg",
                          folder_ / "LongFolderName", "a.jpg");
}

TEST_F(WineLockTest, ADriveRelativeNameLocksTheCurrentFolderOfItsDrive) {
  std::filesystem::create_directory(folder_ / "here");
  const MappedDrive drive('q', folder_ / "LongFolderName");
  const std::unique_ptr<Child> holder = Holder(Held());
  ExpectWaitsForTheFolder(*holder, "Q:*.jpg", folder_ / "LongFolderName/a.jpg", folder_ / "here",
                          "Q:a.jpg");
}

// A photo large enough that copying it takes a while, so the two runs overlap: more
// entropy-coded bytes (none of them FF) before the end-of-image marker.
Bytes LargePhotoKeptAt(int keptAt) {
  Bytes photo = FileKeptAt(keptAt);
  photo.insert(photo.end() - 2, 200'000, 0x5A);
  return photo;
}

// How many rounds the two-run case makes: a few in the suite, as many as asked for in a long
// run (KAVREL_WINE_ROUNDS).
int Rounds() {
  const char* asked = std::getenv("KAVREL_WINE_ROUNDS");
  return asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 4;
}

TEST_F(WineLockTest, TwoRunsOnOneFolderTakeTurnsAndLoseNothing) {
  constexpr int kPhotos = 40;
  const std::filesystem::path folder = folder_ / "LongFolderName";
  int untouched = 0;
  int notStarted = 0;
  for (int round = 0; round < Rounds();) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    std::vector<Bytes> originals;
    for (int i = 0; i < kPhotos; ++i) {
      // Every photo has content of its own, so a backup that holds another's shows.
      originals.push_back(LargePhotoKeptAt(1254 + i));
      WriteFile(folder / ("IMG_" + std::to_string(1000 + i) + ".jpg"), originals.back());
    }

    Child first(Kavrel32Program(), {"*.jpg"}, folder);
    Child second(Kavrel32Program(), {"*.jpg"}, folder);
    const ChildEnd firstEnd = first.Wait();
    const ChildEnd secondEnd = second.Wait();
    // Each run waits for the other's file: no step of one fails because of the other. Now and
    // then (once in some hundred starts) Wine ends a program before it runs, with no output at
    // all; such a round tests no turn-taking and is made again, what it left on disk being
    // checked all the same.
    bool bothRan = true;
    for (const ChildEnd* end : {&firstEnd, &secondEnd}) {
      if (end->output.empty()) {
        bothRan = false;
        continue;
      }
      EXPECT_EQ(end->exitCode, 0);
      EXPECT_NE(end->output.find(" 0 error(s).\r\n"), std::string::npos)
          << "round " << round << ":\n"
          << end->output;
    }

    for (int i = 0; i < kPhotos; ++i) {
      const std::string stem = "IMG_" + std::to_string(1000 + i);
      const Bytes photo = ReadFile(folder / (stem + ".jpg"));
      if (photo == originals[i]) {
        ++untouched;
        EXPECT_FALSE(Exists(folder / (stem + ".BAK"))) << "round " << round << ": " << stem;
      } else {
        EXPECT_EQ(photo, ExpectedCleaned(originals[i], 1254 + i))
            << "round " << round << ": " << stem;
        EXPECT_EQ(ReadFile(folder / (stem + ".BAK")), originals[i])
            << "round " << round << ": " << stem << ", its original";
      }
    }
    for (const std::string& name : ListFolder(folder)) {
      EXPECT_FALSE(name.ends_with(".TMP")) << "round " << round << ": " << name << " left";
    }
    if (bothRan) {
      ++round;
    } else {
      ASSERT_LT(++notStarted, 5) << "Wine keeps failing to start kavrel32.exe";
    }
  }
  RecordProperty("rounds", Rounds());
  RecordProperty("notStarted", notStarted);
  RecordProperty("photos", kPhotos);
  RecordProperty("untouched", untouched);
}

}  // namespace
}  // namespace kavrel::testing
