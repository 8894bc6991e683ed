// The worker's file services once interrupted: the copy of a file fails at its next block,
// whatever way it is copied, and the engine then leaves the photo as it was, with no partial
// copy beside it; everything else, and a copy not interrupted, goes on as before.
#include "gui/processing/interruptible_file_services.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/designed/clean_jpg.h"
#include "gui/host_services.h"
#include "platform/fault/fault_injecting_file_services.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

constexpr std::int64_t kBlock = InterruptibleFileServices::kTransferBlock;

// Services under the interruptible ones that count what reaches the files they create, in
// system copies and in writes, and call `reached` once `after` bytes have arrived.
class ArrivalCounter final : public ForwardingFileServices {
 public:
  ArrivalCounter(FileServices& inner, std::int64_t after, std::function<void()> reached)
      : ForwardingFileServices(inner), after_(after), reached_(std::move(reached)) {}

  OpenResult Open(std::string_view path, OpenMode mode) override {
    return Wrap(Inner().Open(path, mode));
  }
  OpenResult Create(std::string_view path, const FileAccess& access) override {
    return Wrap(Inner().Create(path, access));
  }
  std::int64_t Arrived() const { return arrived_; }
  int Transfers() const { return transfers_; }

 private:
  class Counted final : public File {
   public:
    Counted(ArrivalCounter& owner, std::unique_ptr<File> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    ReadResult Read(std::span<std::byte> into) override { return inner_->Read(into); }
    IoResult Write(std::span<const std::byte> bytes) override {
      const IoResult wrote = inner_->Write(bytes);
      if (wrote == io::kOk) owner_.Arrive(static_cast<std::int64_t>(bytes.size()));
      return wrote;
    }
    IoResult Seek(std::int64_t offset) override { return inner_->Seek(offset); }
    SizeResult Size() override { return inner_->Size(); }
    TimeResult GetModificationTime() override { return inner_->GetModificationTime(); }
    IoResult SetModificationTime(FileTime time) override {
      return inner_->SetModificationTime(time);
    }
    IdentityResult Identity() override { return inner_->Identity(); }
    FileAccess Access() override { return inner_->Access(); }
    IoResult Sync() override { return inner_->Sync(); }
    IoResult Close() override { return inner_->Close(); }
    ReadResult TransferTo(File& target, std::int64_t count) override {
      auto* destination = dynamic_cast<Counted*>(&target);
      if (destination == nullptr) return {io::kNotSupported, 0};
      const ReadResult moved = inner_->TransferTo(*destination->inner_, count);
      if (moved.code == io::kOk) {
        ++owner_.transfers_;
        owner_.Arrive(moved.count);
      }
      return moved;
    }

   private:
    ArrivalCounter& owner_;
    std::unique_ptr<File> inner_;
  };

  OpenResult Wrap(OpenResult opened) {
    if (opened.code != io::kOk) return opened;
    return {io::kOk, std::make_unique<Counted>(*this, std::move(opened.file))};
  }
  void Arrive(std::int64_t bytes) {
    const bool before = arrived_ >= after_;
    arrived_ += bytes;
    if (!before && arrived_ >= after_ && reached_) reached_();
  }

  const std::int64_t after_;
  std::function<void()> reached_;
  std::int64_t arrived_ = 0;
  int transfers_ = 0;
};

// A photo of some megabytes: a camera's file with its image data grown.
testing::Bytes LargePhoto(std::int64_t size) {
  testing::Bytes bytes = testing::CameraLikeJpeg();
  bytes.resize(static_cast<std::size_t>(size), 0x5A);
  return bytes;
}

class InterruptibleFileServicesTest : public ::testing::Test {
 protected:
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempFolder folder_;
  HostFileServices host_;
};

TEST_F(InterruptibleFileServicesTest, OnlyWritesToCreatedFilesFailOnceInterrupted) {
  const std::string existing = folder_ / "existing.bin";
  testing::WriteFile(existing, {1, 2, 3});
  InterruptibleFileServices files(host_);
  OpenResult opened = files.Open(existing, OpenMode::kReadWrite);
  ASSERT_EQ(opened.code, io::kOk);
  OpenResult created = files.Create(folder_ / "new.TMP", {});
  ASSERT_EQ(created.code, io::kOk);
  const std::byte bytes[] = {std::byte{7}, std::byte{8}};
  EXPECT_EQ(created.file->Write(bytes), io::kOk);

  files.Interrupt();
  EXPECT_EQ(created.file->Write(bytes), InterruptibleFileServices::kInterrupted);
  EXPECT_EQ(opened.file->Seek(3), io::kOk);
  EXPECT_EQ(opened.file->Write(bytes), io::kOk);
  std::byte read[5] = {};
  ASSERT_EQ(opened.file->Seek(0), io::kOk);
  const ReadResult got = opened.file->Read(read);
  EXPECT_EQ(got.code, io::kOk);
  EXPECT_EQ(got.count, 5);
  EXPECT_EQ(created.file->Close(), io::kOk);
  // Names still change: a complete copy is never stopped half way into its place.
  EXPECT_EQ(files.Rename(folder_ / "new.TMP", folder_ / "new.bin"), io::kOk);
  EXPECT_EQ(testing::ReadFile(folder_ / "new.bin"), (std::vector<std::uint8_t>{7, 8}));
}

TEST_F(InterruptibleFileServicesTest, AnUninterruptedSystemCopyGoesOnInBlocksToTheEnd) {
  const std::string source = folder_ / "source.bin";
  testing::WriteFile(source, LargePhoto(3 * kBlock + 100));
  ArrivalCounter counter(host_, -1, nullptr);
  InterruptibleFileServices files(counter);
  OpenResult from = files.Open(source, OpenMode::kRead);
  OpenResult to = files.Create(folder_ / "copy.bin", {});
  ASSERT_EQ(from.code, io::kOk);
  ASSERT_EQ(to.code, io::kOk);
  const ReadResult copied = from.file->TransferTo(*to.file, 10 * kBlock);
  if (copied.code == io::kNotSupported) GTEST_SKIP() << "this system copies no files inside itself";
  ASSERT_EQ(copied.code, io::kOk);
  EXPECT_EQ(copied.count, 3 * kBlock + 100);  // fewer than asked: the source ended
  EXPECT_EQ(counter.Transfers(), 4);
  ASSERT_EQ(to.file->Close(), io::kOk);
  EXPECT_EQ(testing::ReadFile(folder_ / "copy.bin"), testing::ReadFile(source));
}

// The engine's copy of one large photo, interrupted once some megabytes are in the copy,
// copied by the system or, where it cannot, through the engine's buffer.
struct CopyWay {
  const char* name;
  bool systemCopies;
};

// ctest lists each row by its name.
void PrintTo(const CopyWay& row, std::ostream* out) { *out << row.name; }

class InterruptedCleaningTest : public InterruptibleFileServicesTest,
                                public ::testing::WithParamInterface<CopyWay> {};

TEST_P(InterruptedCleaningTest, LeavesThePhotoAsItWasAndNoCopyBesideIt) {
  const std::string photo = folder_ / "photo.jpg";
  const testing::Bytes original = LargePhoto(16 * kBlock);
  testing::WriteFile(photo, original);
  const auto timeBefore = std::filesystem::last_write_time(photo);

  FaultInjectingFileServices faults(host_);
  if (!GetParam().systemCopies) faults.RefuseTransfers();
  InterruptibleFileServices* interruptible = nullptr;
  ArrivalCounter counter(faults, 3 * kBlock, [&] { interruptible->Interrupt(); });
  InterruptibleFileServices files(counter);
  interruptible = &files;

  testing::RecordingReporter reporter;
  CleanTotals totals;
  CleanOptions options;  // in the photo's folder, with a backup
  CleanEngine engine(Edition::kGui, files, reporter, totals, options);
  engine.CleanJPG(photo);

  EXPECT_TRUE(files.Interrupted());
  // Stopped within a block of the moment; nothing like the whole photo was copied.
  EXPECT_LT(counter.Arrived(), 5 * kBlock);
  EXPECT_EQ(Names(), std::vector<std::string>{"photo.jpg"});
  EXPECT_EQ(testing::ReadFile(photo), original);
  EXPECT_EQ(std::filesystem::last_write_time(photo), timeBefore);
  EXPECT_EQ(totals.FilesCleaned, 0);
  EXPECT_EQ(totals.FilesInError, 1);
}

INSTANTIATE_TEST_SUITE_P(Copies, InterruptedCleaningTest,
                         ::testing::Values(CopyWay{"BySystem", true},
                                           CopyWay{"ThroughTheBuffer", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterruptibleFileServicesTest, UninterruptedTheEngineCleansALargePhotoAsBefore) {
  const std::string photo = folder_ / "photo.jpg";
  const testing::Bytes original = LargePhoto(4 * kBlock + 7);
  testing::WriteFile(photo, original);
  InterruptibleFileServices files(host_);
  testing::RecordingReporter reporter;
  CleanTotals totals;
  CleanOptions options;
  options.Backup = false;
  CleanEngine engine(Edition::kGui, files, reporter, totals, options);
  engine.CleanJPG(photo);
  EXPECT_EQ(totals.FilesCleaned, 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"photo.jpg"});
  const testing::Bytes cleaned = testing::ReadFile(photo);
  EXPECT_EQ(static_cast<std::int64_t>(cleaned.size()),
            static_cast<std::int64_t>(original.size()) - totals.BytesRemoved);
}

}  // namespace
}  // namespace kavrel
