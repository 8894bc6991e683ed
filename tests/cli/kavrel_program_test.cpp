// The kavrel program on real files: what it reports, what it writes (and does not), its exit
// status, its policies on camera photos, and its parallel runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/cli/kavrel_process.h"
#include "tests/cli/photo_fixtures.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Each test gets a fixture object, and so a temporary folder, of its own. Kavrel and Shell both
// work from that folder, which lets the tests use short relative names in arguments and in the
// expected messages.
class KavrelTest : public ::testing::Test {
 protected:
  std::string Path(std::string_view name) const { return folder_ / name; }
  void Write(std::string_view name, const Bytes& bytes) const {
    fs::create_directories(fs::path(Path(name)).parent_path());
    WriteFile(Path(name), bytes);
  }
  KavrelRun Kavrel(const std::vector<std::string>& arguments) const {
    return RunKavrel(arguments, In(folder_.Path()));
  }
  // The output of a shell command run in the folder.
  KavrelRun Shell(const std::string& command) const {
    // The && keeps the command from running in some other folder when cd fails; the status is then
    // cd's.
    return RunShell("cd '" + folder_.Path().string() + "' && " + command);
  }

  TempFolder folder_;
};

TEST_F(KavrelTest, DryRunShowsEverySegmentAndWritesNothing) {
  Write("pics/camera.jpg", CameraPhoto(1));
  Write("pics/phone.jpg", CameraPhoto(2, 1, /*jfif=*/false));
  Write("pics/clean.jpg", CleanPhoto(3));
  Write("pics/video.jpg", WithTrailer(CameraPhoto(4), 5000));
  // Taken after the last Write, so a difference found later can only come from the run.
  const auto before = Snapshot(folder_.Path());

  const KavrelRun run = Kavrel({"-n", "-r", "pics"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Snapshot(folder_.Path()), before);
  EXPECT_THAT(run.out, HasSubstr("pics/camera.jpg: would remove "));
  EXPECT_THAT(run.out, HasSubstr("pics/clean.jpg: already clean\n"));
  // The Exif segment by its size, the ICC profile kept, the trailer removed.
  const std::string listing = run.out;
  EXPECT_THAT(listing, ::testing::ContainsRegex("\n  APP1 Exif [0-9]+ B: removed\n"));
  EXPECT_THAT(listing, ::testing::ContainsRegex("\n  APP2 ICC_PROFILE[^\n]* B: kept\n"));
  EXPECT_THAT(listing, HasSubstr("  trailer 5000 B: removed\n"));
  EXPECT_THAT(listing, HasSubstr(": written (orientation 6)\n"));
  // camera.jpg, phone.jpg and video.jpg make the 3, clean.jpg the 1.
  EXPECT_THAT(listing, HasSubstr("kavrel: 4 files: 3 would be cleaned, 1 already clean, 0 not "
                                 "cleaned; "));
}

// One run meets each outcome: cleaned, damaged, not a JPEG, missing and already clean. The last
// name holds quotes and a backslash, which must be escaped in the JSON and come back unchanged
// through jq. Three files not cleaned make the status 1.
TEST_F(KavrelTest, JsonIsOneParsableObjectPerFileInInputOrder) {
  Write("a.jpg", CameraPhoto(1));
  Write("b.jpg", DamagedPhoto());
  Write("c.txt", {'h', 'i'});
  Write("d \"quoted\" \\ name.jpg", CleanPhoto(2));
  const KavrelRun run =
      Kavrel({"--json", "a.jpg", "b.jpg", "c.txt", "missing.jpg", "d \"quoted\" \\ name.jpg"});
  EXPECT_EQ(run.status, 1);
  // The unnamed stream is closed at the end of this statement, so the report is complete on disk
  // before python3 and jq read it.
  std::ofstream(Path("report.json")) << run.out;

  EXPECT_EQ(Shell("python3 -m json.tool --json-lines report.json >/dev/null").status, 0);
  EXPECT_EQ(Shell("jq -r '.path + \" \" + .outcome' report.json").out,
            "a.jpg cleaned\nb.jpg damaged\nc.txt not-jpeg\nmissing.jpg failed\n"
            "d \"quoted\" \\ name.jpg already-clean\n");
  // The sizes are the files' own, and the removed and kept pieces add up.
  const auto size = fs::file_size(Path("a.jpg"));
  EXPECT_EQ(Shell("jq -r 'select(.path == \"a.jpg\") | .bytes_after' report.json").out,
            std::to_string(size) + "\n");
  // The balance takes the size before as removed plus kept, and the size after as written plus
  // kept without SOI and the JFIF header, so those two are added back. With 900 bytes removed, 60
  // written and 20 in those two, the file must shrink by 900 - 60 + 20 = 860.
  EXPECT_EQ(Shell("jq -r 'select(.path == \"a.jpg\") | .bytes_before - .bytes_after == "
                  "([.removed[].length] | add) - ([.written[].length] | add) + "
                  "([.kept[] | select(.name == \"SOI\" or .kind == \"jfif\") | .length] | add)' "
                  "report.json")
                .out,
            "true\n");
  EXPECT_EQ(Shell("jq -r 'select(.path == \"a.jpg\") | [.removed[].kind] | sort | unique | "
                  "join(\",\")' report.json")
                .out,
            "comment,exif,thumbnail,xmp\n");
  EXPECT_EQ(Shell("jq -r 'select(.outcome == \"failed\") | .error' report.json").out,
            "No such file or directory\n");
  // People get the problems and the summary on standard error.
  EXPECT_THAT(run.err, HasSubstr("kavrel: b.jpg: damaged JPEG, left alone: "));
  EXPECT_THAT(run.err, HasSubstr("kavrel: 5 files: 1 cleaned, 1 already clean, 3 not cleaned;"));
}

struct ExitCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  const char* out;  // a part of standard output ("" for none expected)
  const char* err;  // a part of standard error
};

// ctest lists each row by its name.
void PrintTo(const ExitCase& row, std::ostream* out) { *out << row.name; }

// The files are made anew for each row, so a row that cleans camera.jpg leaves nothing behind for
// the next, and rows can run alone or in any order.
class ExitStatusTest : public KavrelTest, public ::testing::WithParamInterface<ExitCase> {
 protected:
  void SetUp() override {
    Write("camera.jpg", CameraPhoto(1));
    Write("clean.jpg", CleanPhoto(2));
    Write("damaged.jpg", DamagedPhoto());
    Write("text.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'});
    Write("sub/inner.jpg", CameraPhoto(3));
  }
};

TEST_P(ExitStatusTest, SaysWhatHappenedInItsStatus) {
  const ExitCase& c = GetParam();
  const KavrelRun run = Kavrel(c.arguments);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  // HasSubstr looks for a part only, so a row gives just the words that matter and leaves out
  // sizes and the rest of the summary.
  EXPECT_THAT(run.out, HasSubstr(c.out));
  EXPECT_THAT(run.err, HasSubstr(c.err));
  // A usage error has to speak on standard error alone, so that a reader of standard output gets
  // nothing to mistake for a report.
  if (c.status == 2) {
    EXPECT_EQ(run.out, "");
  }
}

// Status 0 means that everything asked for was done, 1 that at least one path was not, 2 that the
// command line was wrong. The Damaged row also shows that one bad file does not stop the others:
// camera.jpg is still cleaned. The function at the end turns a row's name into the test's name, so
// names must be unique and usable as such.
INSTANTIATE_TEST_SUITE_P(
    Table, ExitStatusTest,
    ::testing::Values(
        ExitCase{"CleanedAndClean", {"camera.jpg", "clean.jpg"}, 0, "camera.jpg: cleaned, ", ""},
        ExitCase{"Damaged",
                 {"camera.jpg", "damaged.jpg"},
                 1,
                 "camera.jpg: cleaned",
                 "kavrel: damaged.jpg: damaged JPEG, left alone"},
        ExitCase{"NotAJpeg", {"text.jpg"}, 1, "0 cleaned", "kavrel: text.jpg: not a JPEG file"},
        ExitCase{"Missing", {"nothing.jpg"}, 1, "", "nothing.jpg: No such file or directory"},
        ExitCase{"FolderWithoutR", {"sub"}, 1, "", "sub: is a folder (-r cleans the photos in it)"},
        ExitCase{"FolderWithR", {"-r", "sub"}, 0, "sub/inner.jpg: cleaned", ""},
        ExitCase{"DryRunOfDamaged", {"-n", "damaged.jpg"}, 1, "", "damaged JPEG"},
        ExitCase{"NoPath", {}, 2, "", "kavrel: missing PATH"},
        ExitCase{"UnknownOption",
                 {"--bogus", "camera.jpg"},
                 2,
                 "",
                 "Try 'kavrel --help' for more information."},
        ExitCase{"BadKind", {"--keep=gps", "camera.jpg"}, 2, "", "unknown kind 'gps'"},
        ExitCase{"Help", {"--help"}, 0, "Usage: kavrel [OPTION]... PATH...", ""},
        ExitCase{"Version", {"--version"}, 0, "kavrel " KAVREL_VERSION "\n", ""}),
    [](const auto& info) { return info.param.name; });

// The manual renders without a warning and describes every option --help names.
TEST_F(KavrelTest, TheManualDescribesEveryOption) {
  if (Shell("command -v groff >/dev/null").status != 0) GTEST_SKIP() << "no groff";
  // -z drops the rendered page and 2>&1 moves the warnings to standard output, the only stream
  // Shell captures. What is left must be empty.
  const KavrelRun warnings = Shell("groff -man -ww -z '" KAVREL_MAN_PAGE "' 2>&1");
  EXPECT_EQ(warnings.out, "");
  // The -P options turn off colour, bold and underline codes, which could split an option's name.
  // tr works on bytes: spaces, newlines and the three bytes of the U+2010 hyphen all become
  // spaces, and a run of them becomes one.
  const std::string manual = Shell("groff -man -Tutf8 -P-cbou '" KAVREL_MAN_PAGE
                                   "' 2>/dev/null | tr -s ' \n\xe2\x80\x90' ' '")
                                 .out;
  const std::string help = Kavrel({"--help"}).out;
  // Takes each word that starts with two hyphens and ends before the first character that is no
  // letter, digit or hyphen: --keep=gps would give --keep. The next search starts after the two
  // hyphens just found, so the loop moves on even past a bare pair, which is skipped below.
  for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    std::size_t end = at + 2;
    // Without the cast, a byte above 127 could reach isalnum as a negative number, which is
    // undefined.
    while (end < help.size() &&
           (std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-')) {
      ++end;
    }
    const std::string option = help.substr(at, end - at);
    if (option == "--") continue;
    EXPECT_THAT(manual, HasSubstr(option)) << option;
  }
}

TEST_F(KavrelTest, UsageErrorsTouchNoFile) {
  Write("camera.jpg", CameraPhoto(1));
  const auto before = Snapshot(folder_.Path());
  // The bad value stands after the path, so a program that cleaned files while still reading its
  // arguments would be caught.
  EXPECT_EQ(Kavrel({"camera.jpg", "-j", "0"}).status, 2);
  EXPECT_EQ(Snapshot(folder_.Path()), before);
}

TEST_F(KavrelTest, BackupKeepsTheOriginalAndOutputLeavesTheSources) {
  // All three sources hold the same bytes, so one cleaned result can stand for every output below.
  const Bytes original = CameraPhoto(1);
  Write("in/a.jpg", original);
  Write("in/deep/b.jpg", original);
  Write("c.jpg", original);

  KavrelRun run = Kavrel({"-r", "-o", "out", "in", "c.jpg"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The named folder's own part is dropped and the rest mirrored: in/deep/b.jpg goes to
  // out/deep/b.jpg, while c.jpg, named itself, goes straight into out.
  EXPECT_THAT(run.out, HasSubstr("in/deep/b.jpg -> out/deep/b.jpg: cleaned"));
  EXPECT_EQ(ReadFile(Path("in/a.jpg")), original);
  EXPECT_EQ(ReadFile(Path("c.jpg")), original);
  const Bytes cleaned = ReadFile(Path("out/a.jpg"));
  EXPECT_LT(cleaned.size(), original.size());
  EXPECT_EQ(ReadFile(Path("out/deep/b.jpg")), cleaned);
  EXPECT_EQ(ReadFile(Path("out/c.jpg")), cleaned);

  // The first run left c.jpg alone, so this one cleans the same original in place and must arrive
  // at the same bytes as the outputs.
  run = Kavrel({"--backup=.orig", "c.jpg"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("original kept as c.jpg.orig"));
  EXPECT_EQ(ReadFile(Path("c.jpg.orig")), original);
  EXPECT_EQ(ReadFile(Path("c.jpg")), cleaned);
}

// The designed cut is kavrel32's, byte for byte.
TEST_F(KavrelTest, DesignedCutIsKavrel32s) {
  // Both folders get identical photos, with orientations 2, 4 and 6; k is for kavrel and d for the
  // program it is compared with.
  for (int seed = 1; seed <= 3; ++seed) {
    const std::string name = "photo" + std::to_string(seed) + ".jpg";
    Write("k/" + name, CameraPhoto(seed, static_cast<std::uint16_t>(seed * 2)));
    Write("d/" + name, CameraPhoto(seed, static_cast<std::uint16_t>(seed * 2)));
  }
  const KavrelRun designed = Kavrel({"--designed", "-r", "k"});
  ASSERT_EQ(designed.status, 0) << designed.err;
  // A phone photo without a JFIF header is sound, but not for that cut.
  Write("phone.jpg", CameraPhoto(4, 1, /*jfif=*/false));
  const KavrelRun phone = Kavrel({"--designed", "--json", "phone.jpg"});
  EXPECT_EQ(phone.status, 1);
  EXPECT_THAT(phone.out, HasSubstr(R"("outcome":"not-cleanable")"));
  EXPECT_THAT(phone.err, HasSubstr("kavrel: phone.jpg: the designed cut leaves it alone: "));
  // The inner quotes keep the shell from expanding the pattern, so the program gets it as written.
  // It runs inside d, where phone.jpg is not.
  ASSERT_EQ(Shell("cd d && '" KAVREL32_PROGRAM "' '*.jpg' >/dev/null").status, 0);
  for (int seed = 1; seed <= 3; ++seed) {
    const std::string name = "photo" + std::to_string(seed) + ".jpg";
    EXPECT_EQ(ReadFile(Path("k/" + name)), ReadFile(Path("d/" + name))) << name;
  }
}

// Every policy on camera photos: the written file checks out (--verify), decodes to the
// same pixels, and holds exactly what the policy keeps.
struct PolicyCase {
  const char* name;
  std::vector<std::string> options;
  bool camera;       // make and model (Exif) still there
  bool xmp;          // the XMP creator tool
  bool icc;          // the colour profile
  bool orientation;  // an orientation other than 1
  bool trailer;
};

void PrintTo(const PolicyCase& row, std::ostream* out) { *out << row.name; }

class PolicyTest : public KavrelTest, public ::testing::WithParamInterface<PolicyCase> {};

// Cleans four photos in place under one policy and compares each with an untouched copy in
// original, which is not named to kavrel. The same options then run again on the results, which
// must already be clean.
TEST_P(PolicyTest, KeepsWhatThePolicySaysAndTheImageAsItWas) {
  const PolicyCase& c = GetParam();
  std::vector<std::string> names;
  for (int seed = 1; seed <= 4; ++seed) {
    const std::string name = "photo" + std::to_string(seed) + ".jpg";
    // Seeds 1 and 3 get a JFIF header, 2 and 4 do not, and only photo4 has a trailer. The checks
    // below go by these file names, so a change here must be made there too.
    Bytes photo = CameraPhoto(seed, 6, /*jfif=*/seed % 2 == 1);
    if (seed == 4) photo = WithTrailer(photo, 3000);
    Write(name, photo);
    Write("original/" + name, photo);
    names.push_back(name);
  }
  std::vector<std::string> arguments = c.options;
  arguments.push_back("--verify");
  arguments.insert(arguments.end(), names.begin(), names.end());
  const KavrelRun run = Kavrel(arguments);
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  // The exiftool checks are extra: where it is not installed they are left out and the rest of the
  // test still runs.
  const bool exiftool = Shell("command -v exiftool >/dev/null").status == 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Bytes cleaned = ReadFile(Path(name));
    // Keeping everything leaves each file as it was, also a camera file without a JFIF
    // header: the header alone would only make it bigger. Every other file starts with it.
    const bool unchanged = cleaned == ReadFile(Path("original/" + name));
    const bool withoutJfif = name == "photo2.jpg" || name == "photo4.jpg";
    // Tied to the row's name: renaming KeepEverything in the table would turn this expectation
    // round.
    EXPECT_EQ(unchanged, std::string_view(c.name) == "KeepEverything");
    // Passed over in one case only: photo2 and photo4 in the KeepEverything row.
    if (!unchanged || !withoutJfif) {
      EXPECT_EQ(std::vector<std::uint8_t>(cleaned.begin(), cleaned.begin() + 4),
                (Bytes{0xFF, 0xD8, 0xFF, 0xE0}));  // the normalised JFIF header first
    }
    EXPECT_EQ(Contains(cleaned, kCameraMake), c.camera);
    EXPECT_EQ(Contains(cleaned, kCreatorTool), c.xmp);
    EXPECT_EQ(Contains(cleaned, "ICC_PROFILE"), c.icc);
    if (name == "photo4.jpg") {
      EXPECT_EQ(Contains(cleaned, "ftypmp42"), c.trailer);
    }
    const std::string pixels = DecodedPixels(Path(name));
    // Checked first because two empty results would be equal and prove nothing.
    EXPECT_FALSE(pixels.empty());
    EXPECT_EQ(pixels, DecodedPixels(Path("original/" + name)));
    if (exiftool) {
      // -n prints the orientation as a number and -s3 without its tag name. Warnings are asked for
      // in the same call, so one would add a line and break the comparison with a plain 6.
      const KavrelRun read = Shell("exiftool -q -q -m -s3 -n -Orientation -Warning '" + name + "'");
      EXPECT_EQ(read.out, c.orientation ? "6\n" : "") << read.out;
      EXPECT_EQ(Shell("exiftool -validate -warning -q -q '" + name + "'").out.find("Error"),
                std::string::npos);
    }
  }
  // A second run finds nothing more to remove.
  arguments = c.options;
  arguments.insert(arguments.end(), names.begin(), names.end());
  const KavrelRun again = Kavrel(arguments);
  EXPECT_EQ(again.status, 0);
  EXPECT_THAT(again.out, HasSubstr("0 cleaned, 4 already clean"));
}

// The options change the default rather than replace it: the default keeps the colour profile and
// the orientation, and --keep=xmp,trailer still has both, with the two named kinds added.
INSTANTIATE_TEST_SUITE_P(
    Table, PolicyTest,
    ::testing::Values(
        PolicyCase{"Default", {}, false, false, true, true, false},
        PolicyCase{"KeepExif", {"--keep=exif"}, true, false, true, true, false},
        PolicyCase{"KeepXmpAndTrailer", {"--keep=xmp,trailer"}, false, true, true, true, true},
        PolicyCase{"DropEverything", {"--drop=all"}, false, false, false, false, false},
        PolicyCase{"DropColoursAndOrientation",
                   {"--drop=icc,orientation"},
                   false,
                   false,
                   false,
                   false,
                   false},
        PolicyCase{"KeepEverything", {"--keep=all"}, true, true, true, true, true}),
    [](const auto& info) { return info.param.name; });

// A parallel run says and does exactly what a run on one thread does, with the same file
// named twice, through a link, under two hard links, and backups whose names are inputs.
TEST_F(KavrelTest, EightJobsReportAndWriteExactlyWhatOneJobDoes) {
  // Builds the same tree twice, one for each number of jobs, since a run changes its files and
  // cannot be repeated on them.
  for (const char* side : {"one", "eight"}) {
    const std::string root = std::string(side) + "/";
    for (int i = 0; i < 40; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "p%02d.jpg", i);
      // Every third photo goes into sub. The damaged test comes before the clean one: 31 % 7 is 3
      // and 31 % 5 is 1, so p31 is damaged. p02 and p05, linked below, match neither and are
      // camera photos directly in tree.
      Write(root + "tree/" + (i % 3 == 0 ? "sub/" : "") + name, i % 7 == 3 ? DamagedPhoto()
                                                                : i % 5 == 1
                                                                    ? CleanPhoto(i)
                                                                    : CameraPhoto(i, 1 + i % 8));
    }
    Write(root + "tree/notes.txt", {'x'});
    Write(root + "tree/z.jpg", CameraPhoto(50));
    Write(root + "tree/z.jpg.jpg", CameraPhoto(51));  // z.jpg's backup name with --backup=.jpg
    fs::create_hard_link(Path(root + "tree/p05.jpg"), Path(root + "tree/hard.jpg"));
    // The target is relative, so each side's link leads to the p02.jpg of its own tree.
    fs::create_symlink("p02.jpg", Path(root + "tree/link.jpg"));
    for (const auto& entry : fs::recursive_directory_iterator(Path(root + "tree"))) {
      // One fixed time for both trees, so the moment they were written cannot make them differ.
      if (entry.is_regular_file()) SetModificationTime(entry.path(), 1700000000, 250000000);
    }
  }
  // Each run starts inside its own side, so both print the same tree/ paths. The folder is given
  // twice and some of its photos by name as well, which makes several threads meet the same file.
  auto run = [&](const char* side, const char* jobs) {
    return RunKavrel({"-j", jobs, "--backup=.jpg", "-r", "tree", "tree/p02.jpg", "tree/link.jpg",
                      "tree/z.jpg", "tree/p01.jpg", "tree"},
                     In(folder_.Path() / side));
  };
  // A backup beside a link's file is shown by its full path, which names the side.
  const auto sideless = [&](KavrelRun result, const char* side) {
    const std::string full = (folder_.Path() / side).string() + "/";
    // The replacement does not contain the searched path, so each pass leaves one less and the
    // loop ends.
    for (std::size_t at; (at = result.out.find(full)) != std::string::npos;) {
      result.out.replace(at, full.size(), "SIDE/");
    }
    return result;
  };
  const KavrelRun one = sideless(run("one", "1"), "one");
  const KavrelRun eight = sideless(run("eight", "8"), "eight");
  EXPECT_EQ(one.status, 1);  // the damaged photos and the hard links
  EXPECT_EQ(eight.status, one.status);
  // Whole texts are compared, so eight jobs must also print their lines in the order of one.
  EXPECT_EQ(eight.out, one.out);
  EXPECT_EQ(eight.err, one.err);
  EXPECT_EQ(Contents(folder_.Path() / "eight"), Contents(folder_.Path() / "one"));
  // The link leads to p02.jpg, which the run also reaches by its own name, so the file is cleaned
  // once and found clean after that.
  EXPECT_THAT(one.out, HasSubstr("tree/link.jpg: already clean")) << one.err;
  EXPECT_THAT(one.err, HasSubstr("kavrel: tree/hard.jpg: has 1 other hard link; left alone"));
}

}  // namespace
}  // namespace kavrel::testing
