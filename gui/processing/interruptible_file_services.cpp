/*
 * Wraps the files that the inner services open or create, so that writing a new file can be
 * stopped partway. Open and Create put each file they obtain into an InterruptibleFile, which
 * remembers how it was obtained. Created files ask the owner's Interrupted() before each write and
 * each transferred block; writes to opened files go ahead regardless. The wrappers hold a
 * reference to the services object, which must outlive them.
 */
#include "gui/processing/interruptible_file_services.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace kavrel {

namespace {

class InterruptibleFile final : public File {
 public:
  InterruptibleFile(const InterruptibleFileServices& owner, std::unique_ptr<File> inner,
                    bool created)
      : owner_(owner), inner_(std::move(inner)), created_(created) {}

  ReadResult Read(std::span<std::byte> into) override { return inner_->Read(into); }
  IoResult Write(std::span<const std::byte> bytes) override {
    if (created_ && owner_.Interrupted()) return InterruptibleFileServices::kInterrupted;
    return inner_->Write(bytes);
  }
  IoResult Seek(std::int64_t offset) override { return inner_->Seek(offset); }
  SizeResult Size() override { return inner_->Size(); }
  TimeResult GetModificationTime() override { return inner_->GetModificationTime(); }
  IoResult SetModificationTime(FileTime time) override { return inner_->SetModificationTime(time); }
  IdentityResult Identity() override { return inner_->Identity(); }
  FileAccess Access() override { return inner_->Access(); }
  IoResult Sync() override { return inner_->Sync(); }
  bool ChangedSinceOpened() override { return inner_->ChangedSinceOpened(); }
  IoResult Close() override { return inner_->Close(); }

  // Between two files of these services the system copies, a block at a time, so that an
  // interruption is seen within one block. Into any other file the caller copies through its
  // own buffer, and the writes are checked.
  ReadResult TransferTo(File& target, std::int64_t count) override {
    auto* destination = dynamic_cast<InterruptibleFile*>(&target);
    if (destination == nullptr) return {io::kNotSupported, 0};
    std::int64_t copied = 0;
    while (copied < count) {
      // The target's flag decides, not this file's: the target is the one being written.
      if (destination->created_ && owner_.Interrupted()) {
        return {InterruptibleFileServices::kInterrupted, copied};
      }
      const std::int64_t asked =
          std::min(count - copied, InterruptibleFileServices::kTransferBlock);
      // The inner file receives the target's inner file, not its wrapper, so Write's check is
      // bypassed and the one above takes its place.
      const ReadResult step = inner_->TransferTo(*destination->inner_, asked);
      // Bytes moved by the failing step still count towards the total reported.
      if (step.code != io::kOk) return {step.code, copied + step.count};
      copied += step.count;
      // Where the file ends exactly on a block boundary, the next step moves 0 bytes and stops
      // here.
      if (step.count < asked) break;  // the end of this file
    }
    return {io::kOk, copied};
  }

 private:
  const InterruptibleFileServices& owner_;
  std::unique_ptr<File> inner_;
  const bool created_;
};

OpenResult Wrapped(const InterruptibleFileServices& owner, OpenResult opened, bool created) {
  // A failure is passed on unwrapped, with the inner services' own code.
  if (opened.code != io::kOk) return opened;
  return {io::kOk, std::make_unique<InterruptibleFile>(owner, std::move(opened.file), created)};
}

}  // namespace

OpenResult InterruptibleFileServices::Open(std::string_view path, OpenMode mode) {
  return Wrapped(*this, Inner().Open(path, mode), /*created=*/false);
}

OpenResult InterruptibleFileServices::Create(std::string_view path, const FileAccess& access) {
  return Wrapped(*this, Inner().Create(path, access), /*created=*/true);
}

}  // namespace kavrel
