// File services for tests that fail chosen calls.
//
// Wraps real file services and passes every call through, numbering each one (on the
// services and on every file they opened) and recording it. A test can then make one
// chosen call fail with a chosen code, by its number or by its kind and the path it
// concerns, and see what the program above made of it. Writes can also be cut short after
// a number of bytes, as a disk that fills up part way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_services.h"

namespace kavrel {

enum class FileOperation {
  kOpen,
  kCreate,
  kDelete,
  kRename,
  kReplace,
  kGetAttributes,
  kSetAttributes,
  kFindFirst,
  kFindNext,
  kRead,
  kWrite,
  kSeek,
  kSize,
  kGetTime,
  kSetTime,
  kSync,
  kClose,
  kTransfer,
  kIdentity,
  kLockFolder,
  kLink,
  kSyncFile,
  kSyncFolder,
  kSyncFileSystem,
};

std::string_view OperationName(FileOperation operation);

struct OperationRecord {
  std::int64_t number = 0;  // 1 for the first call made through these services
  FileOperation operation = FileOperation::kOpen;
  // The path the call concerns: for file calls the name the file was opened by, for Rename
  // and Replace the new name, for searches the mask.
  std::string path;
  IoResult result = io::kOk;
  bool injected = false;  // the failure was made up here
};

class FaultInjectingFileServices final : public FileServices {
 public:
  explicit FaultInjectingFileServices(FileServices& inner);
  ~FaultInjectingFileServices() override;

  // Makes call number `number` (counted from 1) fail with `code` without reaching the inner
  // services.
  void FailCall(std::int64_t number, IoResult code);
  // Makes the `occurrence`-th call (from 1) of `operation` whose path ends in `pathSuffix`
  // fail with `code`.
  void FailOperation(FileOperation operation, std::string_view pathSuffix, IoResult code,
                     int occurrence = 1);
  // Makes in-system copies (File::TransferTo) unavailable, so copies go block by block.
  void RefuseTransfers() { transfersRefused_ = true; }
  // Makes second names unavailable (Link gives kNotSupported), as on a file system without
  // hard links.
  void RefuseLinks() { linksRefused_ = true; }
  bool TransfersRefused() const { return transfersRefused_; }
  // From now on, writes to files whose path ends in `pathSuffix` store at most `bytes` bytes
  // in all; the write that crosses the limit stores what fits and fails with kDiskFull.
  void LimitWrites(std::string_view pathSuffix, std::int64_t bytes);

  const std::vector<OperationRecord>& Calls() const { return calls_; }
  std::int64_t CallCount() const { return static_cast<std::int64_t>(calls_.size()); }
  bool AnyInjected() const;

  OpenResult Open(std::string_view path, OpenMode mode) override;
  OpenResult Create(std::string_view path, const FileAccess& access) override;
  IoResult Delete(std::string_view path) override;
  IoResult Rename(std::string_view from, std::string_view to) override;
  IoResult Replace(std::string_view from, std::string_view to) override;
  IoResult Link(std::string_view from, std::string_view to) override;
  AttributesResult GetAttributes(std::string_view path) override;
  IoResult SetAttributes(std::string_view path, FileAttributes attributes) override;
  FindResult FindFirst(std::string_view mask, std::uint32_t attributes) override;
  LockResult LockFolder(std::string_view folder) override;
  IoResult SyncFile(std::string_view path) override;
  IoResult SyncFolder(std::string_view folder) override;
  IoResult SyncFileSystem(std::string_view folder) override;

  // Used by the wrappers of open files and searches.
  std::optional<IoResult> Begin(FileOperation operation, std::string_view path);
  void Finish(IoResult result);
  // How many of `wanted` bytes a write to `path` may store, and accounts for them.
  std::int64_t WriteAllowance(std::string_view path, std::int64_t wanted);
  bool WritesLimited(std::string_view path) const;

 private:
  struct Rule {
    std::optional<std::int64_t> number;
    FileOperation operation = FileOperation::kOpen;
    std::string pathSuffix;
    int occurrence = 1;
    int seen = 0;
    IoResult code = io::kOk;
  };
  struct WriteLimit {
    std::string pathSuffix;
    std::int64_t remaining = 0;
  };

  FileServices& inner_;
  std::vector<Rule> rules_;
  std::vector<WriteLimit> writeLimits_;
  std::vector<OperationRecord> calls_;
  bool transfersRefused_ = false;
  bool linksRefused_ = false;
};

}  // namespace kavrel
