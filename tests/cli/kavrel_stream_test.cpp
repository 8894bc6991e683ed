// kavrel in a shell pipeline: `kavrel -` from standard input to standard output, `-o -` for
// one named file, their dry runs and JSON reports, streams too long for memory, and streams
// that must leave standard output empty. The cleaned bytes must be what kavrel writes for the
// same photo as a file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/kavrel_process.h"
#include "tests/cli/photo_fixtures.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class KavrelStreamTest : public ::testing::Test {
 protected:
  std::string Path(std::string_view name) const { return folder_ / name; }
  void Write(std::string_view name, const Bytes& bytes) const { WriteFile(Path(name), bytes); }
  Bytes Read(std::string_view name) const { return ReadFile(Path(name)); }
  // Runs a shell command line in the folder, "kavrel" standing for the program under test;
  // standard error goes to the file err.txt, read back into `err`.
  KavrelRun Shell(const std::string& command) const {
    std::string line;
    for (std::size_t at = 0; at < command.size();) {
      if (command.compare(at, 6, "kavrel") == 0) {
        line += "'" + KavrelProgram() + "'";
        at += 6;
      } else {
        line += command[at++];
      }
    }
    KavrelRun run = RunShell("cd '" + folder_.Path().string() + "' && { " + line + "; } 2>err.txt");
    const Bytes err = Read("err.txt");
    run.err.assign(err.begin(), err.end());
    return run;
  }
  // What kavrel makes of `name` as a file, with the options given.
  Bytes CleanedAsFile(std::string_view name, const std::string& options = "") const {
    const KavrelRun run =
        RunShell("cd '" + folder_.Path().string() + "' && rm -rf as-file && '" + KavrelProgram() +
                 "' " + options + " -o as-file '" + std::string(name) + "' >/dev/null 2>&1");
    EXPECT_EQ(run.status, 0);
    return Read("as-file/" + std::string(name));
  }

  TempFolder folder_;
};

TEST_F(KavrelStreamTest, StandardInputIsCleanedToStandardOutputAsTheFileWouldBe) {
  Write("photo.jpg", CameraPhoto(1));
  const KavrelRun run = Shell("cat photo.jpg | kavrel - > out.jpg");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const Bytes cleaned = Read("out.jpg");
  EXPECT_EQ(cleaned, CleanedAsFile("photo.jpg"));
  EXPECT_FALSE(Contains(cleaned, kCameraMake));
  EXPECT_EQ(DecodedPixels(Path("out.jpg")), DecodedPixels(Path("photo.jpg")));
  EXPECT_FALSE(DecodedPixels(Path("out.jpg")).empty());
}

TEST_F(KavrelStreamTest, OutputDashWritesOneNamedFilesCleaningAndLeavesTheFile) {
  const Bytes photo = CameraPhoto(2);
  Write("photo.jpg", photo);
  const Bytes expected = CleanedAsFile("photo.jpg");
  const auto before = Snapshot(folder_.Path());
  const KavrelRun run = Shell("kavrel -o - photo.jpg > out.jpg");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read("out.jpg"), expected);
  std::filesystem::remove(Path("out.jpg"));
  std::filesystem::remove(Path("err.txt"));
  EXPECT_EQ(Snapshot(folder_.Path()), before);
}

TEST_F(KavrelStreamTest, PoliciesApplyToStreams) {
  Write("photo.jpg", WithTrailer(CameraPhoto(3), 4000));
  struct Case {
    std::string options;
    bool make;
    bool trailer;
  };
  for (const Case& c : {Case{"", false, false}, Case{"--keep=exif", true, false},
                        Case{"--keep=trailer", false, true}, Case{"--designed", false, true}}) {
    SCOPED_TRACE(c.options);
    const KavrelRun run = Shell("kavrel " + c.options + " - < photo.jpg > out.jpg");
    EXPECT_EQ(run.status, 0) << run.err;
    const Bytes cleaned = Read("out.jpg");
    EXPECT_EQ(Contains(cleaned, kCameraMake), c.make);
    EXPECT_EQ(Contains(cleaned, "ftypmp42"), c.trailer);
    EXPECT_EQ(cleaned, CleanedAsFile("photo.jpg", c.options));
  }
}

TEST_F(KavrelStreamTest, DryRunAndJsonReportAsForFiles) {
  Write("photo.jpg", CameraPhoto(4));
  const KavrelRun dry = Shell("cat photo.jpg | kavrel -n -");
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_THAT(dry.out, StartsWith("-: would remove "));
  EXPECT_THAT(dry.out, ::testing::ContainsRegex("\n  APP1 Exif [0-9]+ B: removed\n"));
  EXPECT_THAT(dry.out, HasSubstr("  SOI, APP0 JFIF 20 B: written (normalised header)\n"));
  EXPECT_THAT(dry.out, HasSubstr("kavrel: 1 file: 1 would be cleaned, 0 already clean"));
  // The same listing as the file's own dry run, but for the name.
  const KavrelRun file = Shell("kavrel -n photo.jpg");
  std::string renamed = file.out;
  renamed.replace(0, std::string("photo.jpg").size(), "-");
  EXPECT_EQ(dry.out, renamed);

  // A dry run's JSON goes to standard output, the summary to standard error.
  const KavrelRun json =
      Shell("cat photo.jpg | kavrel -n --json - | jq -r '.path + \" \" + .outcome'");
  EXPECT_EQ(json.out, "- would-clean\n");
  EXPECT_THAT(json.err, HasSubstr("1 would be cleaned"));

  // Cleaning has the image on standard output: its JSON object goes to standard error.
  const KavrelRun cleaning = Shell("kavrel --json - < photo.jpg > out.jpg");
  EXPECT_EQ(cleaning.status, 0);
  EXPECT_EQ(Read("out.jpg"), CleanedAsFile("photo.jpg"));
  Write("report.json", Bytes(cleaning.err.begin(), cleaning.err.end()));
  const KavrelRun outcome =
      Shell("jq -r '.outcome + \" \" + (.bytes_after | tostring)' report.json");
  EXPECT_EQ(outcome.out, "cleaned " + std::to_string(Read("out.jpg").size()) + "\n");
}

TEST_F(KavrelStreamTest, ABadStreamExitsWithOneAndWritesNothingToStandardOutput) {
  Bytes cut = CameraPhoto(5);
  cut.resize(cut.size() - 2);  // no end-of-image marker
  Bytes longCut = cut;
  longCut.resize(longCut.size() + 12 * 1024 * 1024, 0);  // damaged only at the end, and long
  struct Case {
    const char* name;
    Bytes input;
    const char* message;
  };
  const Case cases[] = {
      {"text", {'h', 'i', '\n'}, "kavrel: -: not a JPEG file\n"},
      {"empty", {}, "kavrel: -: not a JPEG file\n"},
      {"header cut", DamagedPhoto(), "kavrel: -: damaged JPEG, left alone: "},
      {"no end", cut, "kavrel: -: damaged JPEG, left alone: "},
      {"long, no end", longCut, "kavrel: -: damaged JPEG, left alone: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("in", c.input);
    const KavrelRun run = Shell("cat in | kavrel - > out.jpg");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, StartsWith(c.message));
    EXPECT_EQ(Read("out.jpg"), Bytes());
  }
}

TEST_F(KavrelStreamTest, AnAlreadyCleanStreamComesOutAsItWent) {
  const Bytes photo = CleanPhoto(6);
  Write("clean.jpg", photo);
  const KavrelRun run = Shell("cat clean.jpg | kavrel - > out.jpg");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Read("out.jpg"), photo);
}

TEST_F(KavrelStreamTest, AStreamLongerThanMemoryHoldsIsCleanedWhole) {
  // 40 MiB after the image: far beyond what a stream keeps in memory.
  Write("video.jpg", WithTrailer(CameraPhoto(7), 40 * 1024 * 1024));
  for (const std::string options : {"", "--keep=trailer"}) {
    SCOPED_TRACE(options);
    const KavrelRun run = Shell("cat video.jpg | kavrel " + options + " - > out.jpg");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Read("out.jpg"), CleanedAsFile("video.jpg", options));
  }
}

TEST_F(KavrelStreamTest, WrongCommandLinesWithStreamsAreUsageErrors) {
  Write("a.jpg", CameraPhoto(8));
  Write("b.jpg", CameraPhoto(9));
  const auto before = Snapshot(folder_.Path());
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"-o - a.jpg b.jpg", "-o - (standard output) takes exactly one file"},
      {"- a.jpg", "'-' (standard input) cannot be cleaned together with other files"},
      {"-r -o - a.jpg", "-r does not go with standard input or output"},
      {"--backup -", "--backup does not go with standard input or output"},
      {"--verify -o - a.jpg", "--verify does not go with standard input or output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const KavrelRun run = Shell(std::string("kavrel ") + c.arguments + " < a.jpg");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("kavrel: ") + c.message +
                           "\nTry 'kavrel --help' for more information.\n");
  }
  std::filesystem::remove(Path("err.txt"));
  EXPECT_EQ(Snapshot(folder_.Path()), before);
}

TEST_F(KavrelStreamTest, AMissingFileForOutputDashIsReported) {
  const KavrelRun run = Shell("kavrel -o - missing.jpg > out.jpg");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Read("out.jpg"), Bytes());
  EXPECT_EQ(run.err, "kavrel: missing.jpg: cannot open the file: No such file or directory\n");
}

}  // namespace
}  // namespace kavrel::testing
