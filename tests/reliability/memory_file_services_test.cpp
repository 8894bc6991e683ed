// The in-memory file services give the results of the POSIX ones: the same calls on the same
// files, in memory and in a real folder, come out alike, and the engine makes the same calls
// through both.
#include "platform/memory/memory_file_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/designed/clean_jpg.h"
#include "platform/fault/fault_injecting_file_services.h"
#include "platform/posix/posix_file_services.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

using testing::Bytes;

// A view, not a copy: the vector has to outlive the span, which is why the tests below keep their
// bytes in named variables before handing them to Write.
std::span<const std::byte> AsBytes(const Bytes& bytes) { return std::as_bytes(std::span(bytes)); }

// The same folder twice: in memory and on disk, so every step can be asked of both.
class BothServices : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each one starts from just these folders. The
  // temporary folder on disk plays the part of "/f", and "sub" has to exist on both sides or the
  // folder rows would compare different situations.
  void SetUp() override {
    memory_.AddFolder("/f");
    memory_.AddFolder("/f/sub");
    std::filesystem::create_directory(disk_.Path() / "sub");
  }

  // On disk the read-only mode comes last, because the bytes have to be written first. Only the
  // memory copy gets the fixed time, so the two sides cannot be compared by modification time
  // here.
  void Make(std::string_view name, const Bytes& bytes, bool readOnly = false) {
    memory_.AddFile("/f/" + std::string(name), bytes, {1700000000, 0}, readOnly);
    testing::WriteFile(disk_ / name, bytes);
    if (readOnly) testing::MakeReadOnly(disk_ / name);
  }

  std::string InMemory(std::string_view name) const { return "/f/" + std::string(name); }
  std::string OnDisk(std::string_view name) const { return disk_ / name; }

  // Runs `step` on both and expects the same result code.
  template <typename Step>
  void Same(std::string_view what, Step step) {
    // The flag tells the step which side it is on, so that it can build its paths with Path(). A
    // step may change its folder, and running it once on each side keeps the two folders in the
    // same state for the next step.
    const IoResult inMemory = step(static_cast<FileServices&>(memory_), true);
    const IoResult onDisk = step(static_cast<FileServices&>(posix_), false);
    EXPECT_EQ(inMemory, onDisk) << what;
  }

  std::string Path(bool inMemory, std::string_view name) const {
    return inMemory ? InMemory(name) : OnDisk(name);
  }

  MemoryFileServices memory_;
  PosixFileServices posix_;
  testing::TempFolder disk_;
};

// The rows share one pair of folders and run in order, so what one row does is there for the next:
// "replace an existing name" works on whatever the rename rows left of a.jpg and b.jpg. A new or
// moved row can change what later rows exercise. No row states which code it expects, only that
// both sides agree.
TEST_F(BothServices, OpenCreateDeleteAndRenameGiveTheSameCodes) {
  Make("a.jpg", {1, 2, 3});
  Make("b.jpg", {4});
  Make("locked.jpg", {5}, true);
  struct Row {
    const char* what;
    // Each lambda has its own type; std::function lets the closures made by `open` and by `call`
    // stand in one table.
    std::function<IoResult(FileServices&, bool)> step;
  };
  // The returned closure runs long after this call has ended, so it holds the name and the mode by
  // value. Only the code is passed on; the opened file goes away with the temporary result, before
  // the next row touches the same name.
  auto open = [this](std::string name, OpenMode mode) {
    return [this, name, mode](FileServices& files, bool inMemory) {
      return files.Open(Path(inMemory, name), mode).code;
    };
  };
  // Turns a step written with short names into one Same() can run: `p` maps a name such as "sub"
  // to "/f/sub" in memory or to the matching path in the temporary folder. It captures by
  // reference, which holds because the step uses it only during the call.
  auto call = [this](auto step) {
    return [this, step](FileServices& files, bool inMemory) {
      return step(files, [&](std::string_view name) { return Path(inMemory, name); });
    };
  };
  const std::vector<Row> rows = {
      {"open a file", open("a.jpg", OpenMode::kRead)},
      {"open a missing file", open("missing.jpg", OpenMode::kRead)},
      {"open in a missing folder", open("none/a.jpg", OpenMode::kRead)},
      {"open below a file", open("a.jpg/x", OpenMode::kRead)},
      {"open a folder", open("sub", OpenMode::kRead)},
      {"open read-only for reading", open("locked.jpg", OpenMode::kRead)},
      {"open read-only for writing", open("locked.jpg", OpenMode::kReadWrite)},
      {"create over read-only",
       call([](FileServices& f, auto p) { return f.Create(p("locked.jpg"), {}).code; })},
      {"create in a missing folder",
       call([](FileServices& f, auto p) { return f.Create(p("none/x.TMP"), {}).code; })},
      {"delete read-only", call([](FileServices& f, auto p) { return f.Delete(p("locked.jpg")); })},
      {"delete a folder", call([](FileServices& f, auto p) { return f.Delete(p("sub")); })},
      {"delete a missing file",
       call([](FileServices& f, auto p) { return f.Delete(p("missing.jpg")); })},
      {"rename onto an existing name",
       call([](FileServices& f, auto p) { return f.Rename(p("a.jpg"), p("b.jpg")); })},
      {"rename a missing file",
       call([](FileServices& f, auto p) { return f.Rename(p("missing.jpg"), p("c.jpg")); })},
      {"rename a read-only file",
       call([](FileServices& f, auto p) { return f.Rename(p("locked.jpg"), p("moved.jpg")); })},
      {"replace an existing name",
       call([](FileServices& f, auto p) { return f.Replace(p("a.jpg"), p("b.jpg")); })},
      {"attributes of a missing file",
       call([](FileServices& f, auto p) { return f.GetAttributes(p("missing.jpg")).code; })},
  };
  for (const Row& row : rows) Same(row.what, row.step);
  // Both folders now hold the same names with the same bytes.
  EXPECT_EQ(memory_.Names("/f"), testing::ListFolder(disk_.Path()));
  for (const std::string& name : testing::ListFolder(disk_.Path())) {
    // A folder has no contents to compare; that it stands on both sides was checked with the names
    // above.
    if (name == "sub") continue;
    EXPECT_EQ(*memory_.Contents(InMemory(name)), testing::ReadFile(disk_ / name)) << name;
  }
}

// Traced on the five bytes: after Seek(3) two are left for a buffer of four, so the read succeeds
// with a count of 2 and begins with the byte 4. The next read gives 0. Seeking to 100 is accepted
// and reads nothing, while -1 is refused, and the size is still 5, so seeking past the end does
// not grow the file.
TEST_F(BothServices, ReadsComeUpShortOnlyAtTheEndAndClosedFilesRefuseEverything) {
  Make("a.jpg", {1, 2, 3, 4, 5});
  for (FileServices* files :
       {static_cast<FileServices*>(&memory_), static_cast<FileServices*>(&posix_)}) {
    const bool inMemory = files == &memory_;
    SCOPED_TRACE(inMemory ? "memory" : "disk");
    OpenResult opened = files->Open(Path(inMemory, "a.jpg"), OpenMode::kRead);
    ASSERT_EQ(opened.code, io::kOk);
    std::byte buffer[4];
    ASSERT_EQ(opened.file->Seek(3), io::kOk);
    const ReadResult read = opened.file->Read(buffer);
    EXPECT_EQ(read.code, io::kOk);
    EXPECT_EQ(read.count, 2);
    EXPECT_EQ(buffer[0], std::byte{4});
    EXPECT_EQ(opened.file->Read(buffer).count, 0);
    ASSERT_EQ(opened.file->Seek(100), io::kOk);
    EXPECT_EQ(opened.file->Read(buffer).count, 0);
    EXPECT_EQ(opened.file->Seek(-1), io::kSeekError);
    EXPECT_EQ(opened.file->Size().size, 5);
    ASSERT_EQ(opened.file->Close(), io::kOk);
    // Closing leaves the file object itself in place, so it can still be asked; each later call, a
    // second Close included, has to report that the file is not open.
    EXPECT_EQ(opened.file->Read(buffer).code, io::kFileNotOpen);
    EXPECT_EQ(opened.file->Close(), io::kFileNotOpen);
  }
}

// The names are picked to pull the order and the matching apart: an upper-case name, a leading
// dot, extensions that only begin like .jpg, and an underscore, which in ASCII stands after "Z"
// but before "a" and so moves if the case is folded the other way.
TEST_F(BothServices, SearchesListTheSameNamesInTheSameOrder) {
  for (const char* name : {"b.jpg", "A.JPG", "c.jpeg", ".dot.jpg", "a.jpgx", "_x.jpg"}) {
    Make(name, {1});
  }
  // A folder whose name fits *.jpg, so that searching for files and searching for everything have
  // something to differ on.
  memory_.AddFolder("/f/album.jpg");
  std::filesystem::create_directory(disk_.Path() / "album.jpg");
  // Puts the code of FindFirst, as text, before the names, so that two failed searches are
  // compared by their reason and not as two empty lists. After a failure neither the first entry
  // nor the search object is touched. The code that ends the FindNext loop is not recorded.
  auto names = [](FileServices& files, const std::string& mask, std::uint32_t attributes) {
    FindResult found = files.FindFirst(mask, attributes);
    std::vector<std::string> listed = {std::to_string(found.code)};
    if (found.code != io::kOk) return listed;
    listed.push_back(found.first.name);
    for (auto next = found.search->FindNext(); next.code == io::kOk;
         next = found.search->FindNext()) {
      listed.push_back(next.entry.name);
    }
    return listed;
  };
  const std::pair<const char*, std::uint32_t> searches[] = {
      {"*.jpg", attr::kSearchFiles}, {"*.jpg", attr::kSearchAll},
      {"*.*", attr::kSearchFiles},   {"album.*", attr::kSearchFiles},
      {"none*", attr::kSearchFiles}, {"none/*.jpg", attr::kSearchFiles}};
  for (const auto& [mask, attributes] : searches) {
    EXPECT_EQ(names(memory_, InMemory(mask), attributes), names(posix_, OnDisk(mask), attributes))
        << mask;
  }
}

// As with an unlinked file on POSIX, the name goes at once but the bytes last as long as the open
// file does, so all three can still be read after Delete.
TEST(MemoryFileServices, OpenFilesKeepTheirContentWhenTheNameGoes) {
  MemoryFileServices files;
  files.AddFile("a", Bytes{1, 2, 3});
  OpenResult opened = files.Open("a", OpenMode::kRead);
  ASSERT_EQ(opened.code, io::kOk);
  ASSERT_EQ(files.Delete("a"), io::kOk);
  EXPECT_FALSE(files.Exists("a"));
  std::byte buffer[3];
  EXPECT_EQ(opened.file->Read(buffer).count, 3);
  EXPECT_EQ(buffer[2], std::byte{3});
}

// The refusal alone is not enough: the stored byte is checked as well, because a write that
// changed the content and then reported an error would pass the first check.
TEST(MemoryFileServices, WritesThroughAReadingHandleAreRefused) {
  MemoryFileServices files;
  files.AddFile("a", Bytes{1});
  OpenResult opened = files.Open("a", OpenMode::kRead);
  const Bytes more = {9};
  EXPECT_EQ(opened.file->Write(AsBytes(more)), io::kAccessDenied);
  EXPECT_EQ(*files.Contents("a"), Bytes{1});
}

// The capacity counts the bytes of all files together. With 10 in "a", the first write of 4 makes
// 14; the second finds room for 2, stores them and reports a full disk, which leaves 6 in "b" and
// 16 in the store.
TEST(MemoryFileServices, AFullStoreTakesWhatFitsThenSaysDiskFull) {
  MemoryFileServices files;
  files.AddFile("a", Bytes(10, 1));
  files.SetCapacity(16);
  OpenResult created = files.Create("b", {});
  ASSERT_EQ(created.code, io::kOk);
  const Bytes four(4, 2);
  EXPECT_EQ(created.file->Write(AsBytes(four)), io::kOk);
  EXPECT_EQ(created.file->Write(AsBytes(four)), io::kDiskFull);
  EXPECT_EQ(*files.Contents("b"), Bytes(6, 2));
  // Overwriting what is there takes no room.
  ASSERT_EQ(created.file->Seek(0), io::kOk);
  EXPECT_EQ(created.file->Write(AsBytes(four)), io::kOk);
  // Emptying a file gives its room back.
  ASSERT_EQ(files.Create("a", {}).code, io::kOk);
  EXPECT_EQ(files.StoredBytes(), 6);
  // The handle stands at 4 after the overwrite, so this write covers 4 to 7: two bytes are
  // replaced and two are new, which fit only because "a" was emptied.
  EXPECT_EQ(created.file->Write(AsBytes(four)), io::kOk);
}

// A time given to AddFile is kept as it is, while a write stamps the current one; the comparison
// with 1700000000 therefore relies on the machine's clock being later than that. The time is set
// through the handle after the write, since writing again would stamp it anew, and it has to show
// both through the handle and by name.
TEST(MemoryFileServices, ChangesStampTheClockAndTimesTravelThroughHandles) {
  MemoryFileServices files;
  files.AddFile("a", Bytes{1}, {1600000000, 7});
  EXPECT_EQ(*files.ModificationTime("a"), (FileTime{1600000000, 7}));
  OpenResult created = files.Create("b", {});
  const Bytes one = {1};
  ASSERT_EQ(created.file->Write(AsBytes(one)), io::kOk);
  const FileTime written = *files.ModificationTime("b");
  EXPECT_GT(written.seconds, 1700000000);
  ASSERT_EQ(created.file->SetModificationTime({1500000000, 0}), io::kOk);
  EXPECT_EQ(created.file->GetModificationTime().time, (FileTime{1500000000, 0}));
  EXPECT_EQ(*files.ModificationTime("b"), (FileTime{1500000000, 0}));
}

// Hidden comes from the leading dot, read-only from the mode, and "/f" answers as a folder
// although only files below it were added. Delete serves as the proof that SetAttributes took
// effect: it succeeds once read-only is cleared and is denied once it has been copied over.
TEST(MemoryFileServices, AttributesFollowTheModeAndTheName) {
  MemoryFileServices files;
  files.AddFile("/f/.hidden", Bytes{1});
  files.AddFile("/f/locked", Bytes{1}, {}, true);
  EXPECT_TRUE(files.GetAttributes("/f/.hidden").attributes.flags & attr::kHidden);
  EXPECT_TRUE(files.GetAttributes("/f/locked").attributes.ReadOnly());
  EXPECT_TRUE(files.GetAttributes("/f").attributes.Directory());
  ASSERT_EQ(files.SetAttributes("/f/locked", FileAttributes::ArchiveOnly()), io::kOk);
  EXPECT_EQ(files.Delete("/f/locked"), io::kOk);
  // Copying one file's attributes to another copies its mode.
  files.AddFile("/f/other", Bytes{1}, {}, true);
  ASSERT_EQ(files.SetAttributes("/f/.hidden", files.GetAttributes("/f/other").attributes), io::kOk);
  EXPECT_EQ(files.Delete("/f/.hidden"), io::kAccessDenied);
}

// The engine cleans a file in memory with the very calls it makes on disk, and leaves the
// same bytes and names behind.
TEST(MemoryFileServices, TheEngineMakesTheSameCallsAsOnDisk) {
  const Bytes source = testing::CameraLikeJpeg();
  for (Edition edition : {Edition::kWin32Console, Edition::kDosConsole, Edition::kGui}) {
    SCOPED_TRACE(static_cast<int>(edition));
    testing::TempFolder folder;
    testing::WriteFile(folder / "photo.jpg", source);
    PosixFileServices posix;
    // No failure is set up on either wrapper; here they serve to record each call with its path
    // and result.
    FaultInjectingFileServices onDisk(posix);
    testing::RecordingReporter diskReport;
    CleanTotals diskTotals;
    CleanEngine(edition, onDisk, diskReport, diskTotals).CleanJPG(folder / "photo.jpg");

    MemoryFileServices memory;
    // The memory side uses the very path of the temporary folder, because the recorded paths and
    // the report texts are compared as they stand.
    memory.AddFolder(folder.Path().string());
    memory.AddFile(folder / "photo.jpg", source);
    FaultInjectingFileServices inMemory(memory);
    testing::RecordingReporter memoryReport;
    CleanTotals memoryTotals;
    CleanEngine(edition, inMemory, memoryReport, memoryTotals).CleanJPG(folder / "photo.jpg");

    EXPECT_EQ(memoryReport.Text(), diskReport.Text());
    EXPECT_EQ(memoryTotals, diskTotals);
    // Has to stop the test on a difference: the loop below runs to the number of calls on disk and
    // uses the same index on both records.
    ASSERT_EQ(inMemory.CallCount(), onDisk.CallCount());
    for (std::size_t i = 0; i < onDisk.Calls().size(); ++i) {
      const OperationRecord& a = inMemory.Calls()[i];
      const OperationRecord& b = onDisk.Calls()[i];
      EXPECT_EQ(a.operation, b.operation) << "call " << i + 1;
      EXPECT_EQ(a.path, b.path) << "call " << i + 1;
      EXPECT_EQ(a.result, b.result) << "call " << i + 1 << " " << OperationName(a.operation);
    }
    EXPECT_EQ(memory.Names(folder.Path().string()), testing::ListFolder(folder.Path()));
    for (const std::string& name : testing::ListFolder(folder.Path())) {
      EXPECT_EQ(*memory.Contents(folder / name), testing::ReadFile(folder / name)) << name;
    }
  }
}

}  // namespace
}  // namespace kavrel
