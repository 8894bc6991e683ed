// The DOS services layer over the POSIX file services, on real files: what a search shows,
// which host file a DOS name reaches, the DOS error numbers, and the engine working through
// the layer.
#include "platform/dos/dos_file_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/designed/clean_jpg.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"
#include "platform/fault/fault_injecting_file_services.h"
#include "platform/posix/posix_file_services.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

using testing::Bytes;

// The camera-like fixture keeps its data from 1044 on.
constexpr std::int64_t kKeptFrom = 1044;

// Being called with parentheses, this can stand inside EXPECT_EQ: a bare braced list there would
// be split by the preprocessor at its commas. Names({}) gives an empty vector.
std::vector<std::string> Names(std::initializer_list<const char*> names) {
  return {names.begin(), names.end()};
}

// Works in a fresh folder as the current one, so that paths are short and relative, as a
// DOS user gives them.
class DosServicesTest : public ::testing::Test {
 protected:
  // The old folder is noted before the change so that TearDown can go back to it. The current
  // folder belongs to the whole process, so a test that changes it again has to restore it itself.
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
  }
  // Runs before the members are destroyed, so the process has left the temporary folder by the
  // time folder_ goes.
  void TearDown() override { std::filesystem::current_path(previous_); }

  // Writes straight to the host folder, past dos_, so the layer has to find the file by itself.
  // Tests that don't look at the content get a file of one byte.
  void Write(const std::string& name, const Bytes& bytes = {'x'}) {
    testing::WriteFile(folder_ / name, bytes);
  }
  std::vector<std::string> HostNames() const { return testing::ListFolder(folder_.Path()); }

  // The names a search delivers, or "error N" when it fails at once.
  std::vector<std::string> Search(std::string_view mask,
                                  std::uint32_t attributes = attr::kSearchFiles) {
    // The first entry comes with the result of FindFirst and the others from FindNext. A search
    // that fails at once has no first entry, so its code is turned into a one-element list that
    // the tables can compare like names.
    FindResult found = dos_.FindFirst(mask, attributes);
    if (found.code != io::kOk) return {"error " + std::to_string(found.code)};
    std::vector<std::string> names{found.first.name};
    FileSearch::NextResult next;
    while ((next = found.search->FindNext()).code == io::kOk) names.push_back(next.entry.name);
    // The loop stops at whatever code is not kOk; this check tells a finished search from one
    // broken off by an error.
    EXPECT_EQ(next.code, io::kNoMoreFiles);
    EXPECT_EQ(found.search->FindNext().code, io::kNoMoreFiles) << "the end stays the end";
    return names;
  }

  std::string Read(std::string_view dosName) {
    // Makes a single read of at most 4096 bytes and cuts the text to the count delivered, so it
    // suits the few bytes these tests write. A failed open becomes "error N", which lets one
    // comparison cover both content and failure.
    OpenResult opened = dos_.Open(dosName, OpenMode::kRead);
    if (opened.code != io::kOk) return "error " + std::to_string(opened.code);
    std::string text(4096, '\0');
    const ReadResult read = opened.file->Read(std::as_writable_bytes(std::span(text)));
    text.resize(static_cast<std::size_t>(read.count));
    return text;
  }

  testing::TempFolder folder_;
  std::filesystem::path previous_;
  // The three layers are stacked in declaration order: dos_ calls faults_, which calls posix_.
  // Members are constructed in that order and destroyed in reverse, so no layer outlives the one
  // it refers to. Moving a declaration would break this.
  PosixFileServices posix_;
  FaultInjectingFileServices faults_{posix_};
  DosFileServices dos_{faults_};
};

TEST_F(DosServicesTest, ASearchShowsDosNamesInTheHostsOrder) {
  for (const char* name : {"summer_house.jpg", "photo~1.jpg", "photo.jpg", "README",
                           "summer_holiday.jpg", "PHOTO.JPG", "Holiday photo.jpeg", ".profile"}) {
    Write(name);
  }
  std::filesystem::create_directory(folder_.Path() / "album");
  EXPECT_EQ(Search("*"), Names({"PR6839~1", "HOFF80~1.JPE", "PHF4AE~1.JPG", "PH3F7F~1.JPG",
                                "PHOTO~1.JPG", "README", "SUACE7~1.JPG", "SU7E99~1.JPG"}));
  // With the wider attribute the folder takes its place among the files by name, after .profile
  // and before Holiday photo.jpeg, rather than being put first or last.
  EXPECT_EQ(Search("*", attr::kSearchAll),
            Names({"PR6839~1", "ALBUM", "HOFF80~1.JPE", "PHF4AE~1.JPG", "PH3F7F~1.JPG",
                   "PHOTO~1.JPG", "README", "SUACE7~1.JPG", "SU7E99~1.JPG"}));
}

TEST_F(DosServicesTest, TheMaskMatchesTheDosNameOrTheHostName) {
  for (const char* name :
       {"Holiday photo.jpeg", "summer_holiday.jpg", "summer_house.jpg", "a.jpg", "README"}) {
    Write(name);
  }
  // Some masks can match one kind of name alone: "*.JPE" fits the alias of Holiday photo.jpeg but
  // not its host name, "*.jpeg" the reverse. "*.*" also has to deliver README, which has no dot,
  // and a mask that fits nothing fails at once with error 2.
  const struct {
    const char* mask;
    std::vector<std::string> names;
  } rows[] = {
      {"*.JPG", Names({"A.JPG", "SUACE7~1.JPG", "SU7E99~1.JPG"})},
      {"*.jpg", Names({"A.JPG", "SUACE7~1.JPG", "SU7E99~1.JPG"})},
      {"*.JPE", Names({"HOFF80~1.JPE"})},
      {"*.jpeg", Names({"HOFF80~1.JPE"})},
      {"summer_ho*", Names({"SUACE7~1.JPG", "SU7E99~1.JPG"})},
      {"SU7E99~1.*", Names({"SU7E99~1.JPG"})},
      {"hoff80~1.jpe", Names({"HOFF80~1.JPE"})},
      {"readme", Names({"README"})},
      {"*.*", Names({"A.JPG", "HOFF80~1.JPE", "README", "SUACE7~1.JPG", "SU7E99~1.JPG"})},
      {"*.gif", Names({"error 2"})},
      {"SU7E99~2.JPG", Names({"error 2"})},
  };
  for (const auto& row : rows) EXPECT_EQ(Search(row.mask), row.names) << row.mask;
}

TEST_F(DosServicesTest, TheSearchAttributeDecidesAboutHiddenFilesAndFolders) {
  Write(".hidden.jpg");
  Write("a.jpg");
  std::filesystem::create_directory(folder_.Path() / "album.jpg");
  // The leading dot makes .hidden.jpg a hidden file. The default attribute includes hidden files,
  // the next one leaves them out, and kSearchAll adds the folder album.jpg.
  EXPECT_EQ(Search("*.jpg"), Names({"HI655A~1.JPG", "A.JPG"}));
  EXPECT_EQ(Search("*.jpg", attr::kReadOnly | attr::kArchive), Names({"A.JPG"}));
  EXPECT_EQ(Search("*.jpg", attr::kSearchAll), Names({"HI655A~1.JPG", "A.JPG", "ALBUM.JPG"}));
  // The code differs from the error 2 of a mask that fits nothing: here a name does match, but the
  // attribute rules it out, and the search ends with error 18 before delivering an entry.
  EXPECT_EQ(Search("album*"), Names({"error 18"})) << "only a folder matches";
}

TEST_F(DosServicesTest, ASearchRecordCarriesTheDosAttributes) {
  Write(".hidden.jpg");
  testing::MakeReadOnly(folder_ / ".hidden.jpg");
  Write("a.jpg");
  // A link shows as what it points to: DOS knows no links, and its record no such bit.
  std::filesystem::create_symlink("a.jpg", folder_.Path() / "link.jpg");
  // Each mask is a complete DOS name, so the first record found is the file in question and the
  // rest of the search can be ignored.
  const struct {
    const char* mask;
    std::uint32_t attributes;
  } rows[] = {
      {"HI655A~1.JPG", attr::kReadOnly | attr::kHidden | attr::kArchive},
      {"A.JPG", attr::kArchive},
      {"LINK.JPG", attr::kArchive},
  };
  for (const auto& row : rows) {
    const FindResult found = dos_.FindFirst(row.mask, attr::kSearchFiles);
    ASSERT_EQ(found.code, io::kOk) << row.mask;
    EXPECT_EQ(found.first.name, row.mask);
    EXPECT_EQ(found.first.attributes, row.attributes) << row.mask;
  }
}

// Both searches go through the same dos_ while the folder changes behind its back. A name table
// built by the first search and not brought up to date would still show A.JPG and miss the new
// file.
TEST_F(DosServicesTest, ASearchSeesTheFolderAsItIsNow) {
  Write("a.jpg");
  EXPECT_EQ(Search("*"), Names({"A.JPG"}));
  Write("summer_holiday.jpg");
  std::filesystem::remove(folder_.Path() / "a.jpg");
  EXPECT_EQ(Search("*"), Names({"SUACE7~1.JPG"}));
}

TEST_F(DosServicesTest, ADosNameReachesItsHostFileInAnyCase) {
  Write("Holiday photo.jpeg", {'h', 'o', 'l'});
  Write("beach.jpg", {'b'});
  Write("PHOTO.JPG", {'u', 'p'});
  Write("photo.jpg", {'l', 'o', 'w'});
  EXPECT_EQ(Read("HOFF80~1.JPE"), "hol");
  EXPECT_EQ(Read("hoff80~1.jpe"), "hol");
  EXPECT_EQ(Read("BEACH.JPG"), "b");
  EXPECT_EQ(Read("Beach.Jpg"), "b");
  // Case twins are reached by their aliases, or by their host names exactly.
  EXPECT_EQ(Read("PHF4AE~1.JPG"), "up");
  EXPECT_EQ(Read("ph3f7f~1.jpg"), "low");
  EXPECT_EQ(Read("PHOTO.JPG"), "up");
  EXPECT_EQ(Read("photo.jpg"), "low");
  // This spelling equals neither host name, and since the twins are shown under aliases, PHOTO.JPG
  // is no DOS name of either. Choosing one of them would be a guess, so the name is not found.
  EXPECT_EQ(Read("Photo.jpg"), "error 2");
  EXPECT_EQ(Read("HOFF80~2.JPE"), "error 2");
}

TEST_F(DosServicesTest, ANewFileTakesTheNameAsGiven) {
  Write("Holiday photo.jpeg");
  // The name has the stem of the long file's alias but another extension, so it is still free. It
  // is a valid DOS name, so the host file gets exactly these characters instead of an alias of its
  // own.
  OpenResult created = dos_.Create("HOFF80~1.TMP", {});
  ASSERT_EQ(created.code, io::kOk);
  EXPECT_EQ(HostNames(), Names({"HOFF80~1.TMP", "Holiday photo.jpeg"}));
  EXPECT_EQ(Search("*"), Names({"HOFF80~1.TMP", "HOFF80~1.JPE"})) << "in the host's order";
}

TEST_F(DosServicesTest, ANewNameTakenInAnotherCaseIsThatFile) {
  Write("a.tmp", {'o', 'l', 'd'});
  // On a host that tells cases apart, passing A.TMP straight on would make a second file. The
  // layer has to find a.tmp first and open that one for the new content.
  OpenResult created = dos_.Create("A.TMP", {});
  ASSERT_EQ(created.code, io::kOk);
  const std::string text = "new";
  ASSERT_EQ(created.file->Write(std::as_bytes(std::span(text))), io::kOk);
  ASSERT_EQ(created.file->Close(), io::kOk);
  EXPECT_EQ(HostNames(), Names({"a.tmp"})) << "no second file beside it";
  EXPECT_EQ(Read("A.TMP"), "new");
}

TEST_F(DosServicesTest, ARenameOntoATakenNameIsAccessDenied) {
  // The taken name is tried in capitals, small letters and mixed case, as a check for the exact
  // spelling alone would miss the last two. A plain POSIX rename would replace an existing target
  // without an error, so the refusal has to come before it.
  for (const char* backup : {"A.BAK", "a.bak", "A.bak"}) {
    SCOPED_TRACE(backup);
    testing::TempFolder folder;
    std::filesystem::current_path(folder.Path());
    testing::WriteFile(folder / "a.jpg", {'j'});
    testing::WriteFile(folder / backup, {'b'});
    // A layer of its own for each turn starts without names remembered from the previous folder.
    DosFileServices dos(posix_);
    EXPECT_EQ(dos.Rename("A.JPG", "A.BAK"), io::kAccessDenied);
    EXPECT_EQ(dos.Rename("A.JPG", "a.jpg"), io::kAccessDenied) << "its own name";
    EXPECT_EQ(testing::ListFolder(folder.Path()), (std::vector<std::string>{backup, "a.jpg"}));
    EXPECT_EQ(testing::ReadFile(folder / "a.jpg"), Bytes{'j'});
    // Leaves the turn's folder before it is destroyed at the end of the loop body.
    std::filesystem::current_path(folder_.Path());
  }
}

TEST_F(DosServicesTest, ANameRenamedAwayAndBackGetsItsHostNameBack) {
  Write("Holiday photo.jpeg", {'o'});
  // After this rename no host file is called Holiday photo.jpeg any more, but dos_ keeps
  // HOFF80~1.JPE reserved for that name. The rename back below relies on it, so these calls have
  // to go through the same object; the folder itself no longer holds the long name.
  ASSERT_EQ(dos_.Rename("HOFF80~1.JPE", "HOFF80~1.BAK"), io::kOk);
  EXPECT_EQ(HostNames(), Names({"HOFF80~1.BAK"}));
  ASSERT_EQ(dos_.Create("HOFF80~1.TMP", {}).code, io::kOk);
  // The target is an alias in small letters with no file behind it at the moment. It has to
  // resolve to the reserved long name; taken literally, it would leave a host file called
  // hoff80~1.jpe.
  ASSERT_EQ(dos_.Rename("HOFF80~1.TMP", "hoff80~1.jpe"), io::kOk);
  EXPECT_EQ(HostNames(), Names({"HOFF80~1.BAK", "Holiday photo.jpeg"}));
  // In the host's order: "HOFF80~1.BAK" comes before "HOLIDAY PHOTO.JPEG".
  EXPECT_EQ(Search("*"), Names({"HOFF80~1.BAK", "HOFF80~1.JPE"}));
}

TEST_F(DosServicesTest, DeletingByDosName) {
  Write("Holiday photo.jpeg");
  EXPECT_EQ(dos_.Delete("HOFF80~1.JPE"), io::kOk);
  EXPECT_EQ(HostNames(), Names({}));
  // The deleted file's alias must not go on counting as an existing file.
  EXPECT_EQ(dos_.Delete("HOFF80~1.JPE"), io::kFileNotFound);
}

TEST_F(DosServicesTest, TheDosPathRules) {
  Write("a.jpg");
  Write("ro.jpg");
  testing::MakeReadOnly(folder_ / "ro.jpg");
  // The longest folder DOS takes is 67 characters, separator included.
  const std::string longest(66, 'd');
  const std::string tooLong(67, 'e');
  std::filesystem::create_directory(folder_.Path() / longest);
  std::filesystem::create_directory(folder_.Path() / tooLong);
  std::filesystem::create_directory(folder_.Path() / "sub");
  testing::WriteFile(folder_.Path() / longest / "a.jpg", {'x'});
  testing::WriteFile(folder_.Path() / tooLong / "a.jpg", {'x'});
  testing::WriteFile(folder_.Path() / "sub" / "Long name.jpg", {'s'});

  auto open = [&](std::string_view path, OpenMode mode = OpenMode::kReadWrite) {
    return dos_.Open(path, mode).code;
  };
  // The calls run while the table is being built, from top to bottom, before the first check. The
  // deletes, renames and the create in it are all meant to fail, so a.jpg and ro.jpg are still
  // there for the rows after them. A row that succeeds in changing a file would affect those that
  // follow.
  const struct {
    const char* what;
    IoResult code;
    IoResult expected;
  } rows[] = {
      {"open a.jpg", open("A.JPG"), io::kOk},
      {"open missing", open("MISSING.JPG"), io::kFileNotFound},
      {"open in a missing folder", open("missing/A.JPG"), io::kPathNotFound},
      {"open read-only for writing", open("RO.JPG"), io::kAccessDenied},
      {"open read-only for reading", open("RO.JPG", OpenMode::kRead), io::kOk},
      {"open with a drive", open("C:A.JPG"), dos::kInvalidDrive},
      {"open with a drive and folder", open("C:\\A.JPG"), dos::kInvalidDrive},
      {"open in the longest folder", open(longest + "/A.JPG"), io::kOk},
      {"open in a longer folder", open(tooLong + "/A.JPG"), io::kPathNotFound},
      {"open through '\\'", open("sub\\LOF9FD~1.JPG"), io::kOk},
      {"open through '/'", open("sub/lof9fd~1.jpg"), io::kOk},
      {"delete read-only", dos_.Delete("RO.JPG"), io::kAccessDenied},
      {"delete missing", dos_.Delete("MISSING.JPG"), io::kFileNotFound},
      {"create in a missing folder", dos_.Create("missing/A.TMP", {}).code, io::kPathNotFound},
      {"rename missing", dos_.Rename("MISSING.JPG", "B.JPG"), io::kFileNotFound},
      {"rename with a drive", dos_.Rename("A.JPG", "C:B.JPG"), dos::kInvalidDrive},
      {"search a missing folder", dos_.FindFirst("missing/*", 39).code, io::kPathNotFound},
      {"search a drive", dos_.FindFirst("C:*.*", 39).code, dos::kInvalidDrive},
      {"search a longer folder", dos_.FindFirst(tooLong + "/*", 39).code, io::kPathNotFound},
      {"search a file as folder", dos_.FindFirst("a.jpg/*", 39).code, io::kPathNotFound},
  };
  for (const auto& row : rows) EXPECT_EQ(row.code, row.expected) << row.what;
  EXPECT_EQ(Search(longest + "\\*"), Names({"A.JPG"}));
}

// The host's failures reach the program as a DOS program gets them.
TEST_F(DosServicesTest, HostFailuresBecomeDosNumbers) {
  using Call = std::function<IoResult(DosFileServices&)>;
  const Call openForWriting = [](DosFileServices& dos) {
    return dos.Open("A.JPG", OpenMode::kReadWrite).code;
  };
  // Wraps a call on an open file as a call on the services. If the open itself fails, its code is
  // returned negated, so it can't be mistaken for the expected number of the operation under test.
  // The inner function copies call, because the parameter is gone by the time the table's row is
  // run.
  auto onFile = [](std::function<IoResult(File&)> call) {
    return [call](DosFileServices& dos) {
      OpenResult opened = dos.Open("A.JPG", OpenMode::kReadWrite);
      return opened.code != io::kOk ? -opened.code : call(*opened.file);
    };
  };
  std::byte buffer[4];
  // The rows fall into two groups. Opening, creating, deleting, renaming, reading, writing and
  // closing give file layer numbers, where a write-protected disk becomes kDosWriteProtected.
  // Times, attributes and searches pass kWriteProtected and kDriveNotReady on unchanged.
  const struct {
    FileOperation operation;
    IoResult host;
    Call call;
    IoResult expected;
  } rows[] = {
      {FileOperation::kOpen, io::kWriteProtected, openForWriting, io::kDosWriteProtected},
      {FileOperation::kOpen, io::kDriveNotReady, openForWriting, io::kDosDriveNotReady},
      {FileOperation::kOpen, 1920, openForWriting, io::kGeneralFailure},
      {FileOperation::kCreate, io::kWriteProtected,
       [](DosFileServices& dos) { return dos.Create("A.TMP", {}).code; }, io::kDosWriteProtected},
      {FileOperation::kDelete, io::kWriteProtected,
       [](DosFileServices& dos) { return dos.Delete("A.JPG"); }, io::kDosWriteProtected},
      {FileOperation::kRename, io::kAlreadyExists,
       [](DosFileServices& dos) { return dos.Rename("A.JPG", "B.JPG"); }, io::kAccessDenied},
      {FileOperation::kRename, io::kDriveNotReady,
       [](DosFileServices& dos) { return dos.Rename("A.JPG", "B.JPG"); }, io::kDosDriveNotReady},
      {FileOperation::kWrite, io::kWriteProtected,
       onFile([](File& file) { return file.Write(std::as_bytes(std::span("ab"))); }),
       io::kDosWriteProtected},
      {FileOperation::kWrite, io::kDiskFull,
       onFile([](File& file) { return file.Write(std::as_bytes(std::span("ab"))); }),
       io::kDiskFull},
      {FileOperation::kRead, io::kDriveNotReady,
       onFile([&buffer](File& file) { return file.Read(buffer).code; }), io::kDosDriveNotReady},
      {FileOperation::kRead, io::kFileNotOpen,
       onFile([&buffer](File& file) { return file.Read(buffer).code; }), io::kFileNotOpen},
      {FileOperation::kClose, io::kWriteProtected, onFile([](File& file) { return file.Close(); }),
       io::kDosWriteProtected},
      // The DOS services keep their own numbers.
      {FileOperation::kGetTime, io::kDriveNotReady,
       onFile([](File& file) { return file.GetModificationTime().code; }), io::kDriveNotReady},
      {FileOperation::kSetTime, io::kWriteProtected,
       onFile([](File& file) { return file.SetModificationTime({}); }), io::kWriteProtected},
      {FileOperation::kGetAttributes, io::kDriveNotReady,
       [](DosFileServices& dos) { return dos.GetAttributes("A.JPG").code; }, io::kDriveNotReady},
      {FileOperation::kFindFirst, io::kDriveNotReady,
       [](DosFileServices& dos) { return dos.FindFirst("*.JPG", 39).code; }, io::kDriveNotReady},
  };
  // The table holds functions, not results, so nothing has run yet and the file can still be put
  // in place here.
  Write("a.jpg", {1, 2, 3});
  for (const auto& row : rows) {
    // A new fault layer for each row keeps the failures set for earlier rows out of this one.
    FaultInjectingFileServices faults(posix_);
    faults.FailOperation(row.operation, "", row.host);
    DosFileServices dos(faults);
    EXPECT_EQ(row.call(dos), row.expected)
        << OperationName(row.operation) << " failing with " << row.host;
    // Shows that the call really reached the failing host operation, so that the right number
    // can't come from some other cause.
    EXPECT_TRUE(faults.AnyInjected()) << OperationName(row.operation);
  }
}

TEST_F(DosServicesTest, StandardOutputGoesOutInDosSizedWrites) {
  // Copies each piece, as the view passed in need not outlive the call.
  class Recording final : public StandardOutput {
   public:
    void Write(std::string_view bytes) override { pieces.emplace_back(bytes); }
    std::vector<std::string> pieces;
  } host;
  // A DOS write takes a 16-bit count, at most 65535 bytes. The 150000 bytes are therefore split
  // into 65535 + 65535 + 18930, the empty write produces no host write, and with the first line
  // that makes four pieces.
  DosStandardOutput output(host);
  output.Write("Locating file(s) *.JPG...");
  output.Write("");
  const std::string large(150000, 'z');
  output.Write(large);
  ASSERT_EQ(host.pieces.size(), 4u);
  EXPECT_EQ(host.pieces[0], "Locating file(s) *.JPG...") << "shown at once, whole";
  EXPECT_EQ(host.pieces[1].size(), 65535u);
  EXPECT_EQ(host.pieces[2].size(), 65535u);
  EXPECT_EQ(host.pieces[3].size(), 150000u - 2 * 65535u);
  EXPECT_EQ(host.pieces[1] + host.pieces[2] + host.pieces[3], large);
}

// --- The engine through the layer -----------------------------------------------------------

class DosCleanTest : public DosServicesTest {
 protected:
  void Clean(std::string_view dosName) {
    // Each call uses a new engine, but reporter_ and totals_ belong to the fixture, so text and
    // counts add up over several calls within a test.
    CleanEngine engine(Edition::kDosConsole, dos_, reporter_, totals_);
    engine.CleanJPG(dosName);
  }
  // Fits only files made from the camera-like fixture, as version and position are fixed. The
  // number of bytes cleaned is 20 less than the position: 1044 - 20 = 1024.
  std::string Transcript(std::string_view dosName, std::string_view ending) const {
    return "\r\nOpening file " + std::string(dosName) +
           "...OK\r\nChecking header...JFIF v1.1\r\nSearching for JPEG data...Found at " +
           std::to_string(kKeptFrom) + "\r\nCleaning JPEG..." + std::string(ending);
  }

  testing::RecordingReporter reporter_;
  CleanTotals totals_;
};

TEST_F(DosCleanTest, ACleanedFileKeepsItsLongHostName) {
  // The copy can be made by a transfer inside the system or by reading and writing blocks. Both
  // ways must give the same text, files and time.
  for (bool transfers : {true, false}) {
    SCOPED_TRACE(transfers ? "copied inside the system" : "copied block by block");
    testing::TempFolder folder;
    std::filesystem::current_path(folder.Path());
    Bytes source = testing::CameraLikeJpeg();
    // Goes in before the last two bytes, so the file still ends as it did. The file becomes longer
    // than the 65535 bytes of one DOS write, and 0x55 can't be taken for the 0xFF that starts a
    // JPEG marker.
    source.insert(source.end() - 2, 100000, 0x55);
    testing::WriteFile(folder / "Holiday photo.jpeg", source);
    // An odd second with a fraction: DOS file times count in steps of two seconds, so 1700000001
    // comes back as 1700000000 with no nanoseconds.
    testing::SetModificationTime(folder / "Holiday photo.jpeg", 1700000001, 5);
    FaultInjectingFileServices faults(posix_);
    if (!transfers) faults.RefuseTransfers();
    DosFileServices dos(faults);
    reporter_.Clear();

    // Clean() is of no use here, since it works through the fixture's dos_ and not through this
    // turn's layer.
    CleanEngine engine(Edition::kDosConsole, dos, reporter_, totals_);
    engine.CleanJPG("HOFF80~1.JPE");

    EXPECT_EQ(reporter_.Text(), Transcript("HOFF80~1.JPE", "Cleaned 1024 bytes.\r\n"));
    EXPECT_EQ(testing::ListFolder(folder.Path()),
              (std::vector<std::string>{"HOFF80~1.BAK", "Holiday photo.jpeg"}));
    EXPECT_EQ(testing::ReadFile(folder / "Holiday photo.jpeg"),
              testing::ExpectedCleaned(source, kKeptFrom));
    EXPECT_EQ(testing::ReadFile(folder / "HOFF80~1.BAK"), source);
    EXPECT_EQ(testing::ModificationTime(folder / "Holiday photo.jpeg"),
              (testing::Timestamp{1700000000, 0}));
    // Makes sure the turn took the intended way: a successful transfer must be on record in the
    // first turn and absent in the second. Otherwise both turns could test the same copy routine
    // unnoticed.
    const bool transferred =
        std::any_of(faults.Calls().begin(), faults.Calls().end(), [](const OperationRecord& c) {
          return c.operation == FileOperation::kTransfer && c.result == io::kOk;
        });
    EXPECT_EQ(transferred, transfers);
    std::filesystem::current_path(folder_.Path());
  }
}

TEST_F(DosCleanTest, AWriteProtectedDiskIsReportedAndTheSourceStays) {
  const Bytes source = testing::CameraLikeJpeg();
  Write("a.jpg", source);
  // The failure is tied to the temporary copy by its host name, which is A.TMP because a new file
  // takes the name as given. The layer turns the host's number into the 150 seen in the message.
  faults_.FailOperation(FileOperation::kWrite, "A.TMP", io::kWriteProtected);
  Clean("A.JPG");
  EXPECT_EQ(reporter_.Text(), Transcript("A.JPG", "Error #150: Disk is write protected.\r\n"));
  EXPECT_EQ(HostNames(), Names({"a.jpg"})) << "the partial copy is gone";
  EXPECT_EQ(testing::ReadFile(folder_ / "a.jpg"), source);
  EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
}

TEST_F(DosCleanTest, DatesDosCannotHoldAreKept) {
  const Bytes source = testing::CameraLikeJpeg();
  // The seconds are odd and lie outside the years the DOS format covers. The times must survive
  // apart from the rounding to even seconds, not be moved to the nearest DOS date.
  const struct {
    const char* name;
    std::int64_t seconds;
  } rows[] = {
      {"a1975.jpg", 170812803},   // 1975-06-01 00:00:03 UTC, before the DOS format's 1980
      {"a2110.jpg", 4417977601},  // 2110-01-01 00:00:01 UTC, after its 2107
      {"a1969.jpg", -1},          // 1969-12-31 23:59:59 UTC
  };
  for (const auto& row : rows) {
    Write(row.name, source);
    testing::SetModificationTime(folder_ / row.name, row.seconds, 700000000);
  }
  for (const auto& row : rows) {
    Clean(DosUpperCase(row.name));
    // Rounds down to an even second: 170812803 becomes 170812802 and -1 becomes -2. The test is
    // for != 0 because -1 % 2 is -1 in C++, so comparing with 1 would miss the time before 1970.
    EXPECT_EQ(testing::ModificationTime(folder_ / row.name),
              (testing::Timestamp{row.seconds - (row.seconds % 2 != 0 ? 1 : 0), 0}))
        << row.name;
  }
  EXPECT_EQ(totals_.FilesCleaned, 3);
}

}  // namespace
}  // namespace kavrel
