/*
 * Puts a numbered, recorded step in front of calls to the inner file services. A call first goes
 * through Begin, which appends its record and checks the rules; if a rule picks it, the caller
 * gets the made-up code and the inner object is not reached. Otherwise the inner call runs and
 * Finish writes its outcome into that last record. Files and searches come back wrapped, and the
 * wrappers share one owner, so the numbering runs across them in call order. The owner, and the
 * inner services it refers to, must therefore outlive them.
 */
#include "platform/fault/fault_injecting_file_services.h"

#include <algorithm>

namespace kavrel {

namespace {

// Compares letters exactly, case included; an empty suffix fits every path. The size test comes
// first because the subtraction would otherwise wrap round for a path shorter than the suffix.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

class FaultInjectingFile final : public File {
 public:
  FaultInjectingFile(FaultInjectingFileServices& owner, std::unique_ptr<File> inner,
                     std::string path)
      : owner_(owner), inner_(std::move(inner)), path_(std::move(path)) {}

  ReadResult Read(std::span<std::byte> into) override {
    // An injected failure leaves the inner file's position where it was, so a repeated read goes
    // on from the same place.
    if (auto injected = owner_.Begin(FileOperation::kRead, path_)) return {*injected, 0};
    const ReadResult result = inner_->Read(into);
    owner_.Finish(result.code);
    return result;
  }

  IoResult Write(std::span<const std::byte> bytes) override {
    if (auto injected = owner_.Begin(FileOperation::kWrite, path_)) return *injected;
    const auto wanted = static_cast<std::int64_t>(bytes.size());
    // Asked only after Begin let the call through, so an injected failure uses up none of the
    // limit.
    const std::int64_t allowed = owner_.WriteAllowance(path_, wanted);
    IoResult result = inner_->Write(bytes.first(static_cast<std::size_t>(allowed)));
    // With 30 bytes left and 50 wanted, the inner file gets 30 and the caller kDiskFull; the next
    // write of 10 passes on an empty span and fails too. A failure of the inner write keeps its
    // own code.
    if (result == io::kOk && allowed < wanted) result = io::kDiskFull;
    owner_.Finish(result);
    return result;
  }

  IoResult Seek(std::int64_t offset) override {
    return Pass(FileOperation::kSeek, [&] { return inner_->Seek(offset); });
  }

  SizeResult Size() override {
    if (auto injected = owner_.Begin(FileOperation::kSize, path_)) return {*injected, 0};
    const SizeResult result = inner_->Size();
    owner_.Finish(result.code);
    return result;
  }

  TimeResult GetModificationTime() override {
    if (auto injected = owner_.Begin(FileOperation::kGetTime, path_)) return {*injected, {}};
    const TimeResult result = inner_->GetModificationTime();
    owner_.Finish(result.code);
    return result;
  }

  IoResult SetModificationTime(FileTime time) override {
    return Pass(FileOperation::kSetTime, [&] { return inner_->SetModificationTime(time); });
  }

  IoResult Sync() override {
    return Pass(FileOperation::kSync, [&] { return inner_->Sync(); });
  }
  // Asked of the inner file without Begin, so it takes no number, leaves no record and cannot be
  // chosen by a rule.
  bool ChangedSinceOpened() override { return inner_->ChangedSinceOpened(); }

  IdentityResult Identity() override {
    if (auto injected = owner_.Begin(FileOperation::kIdentity, path_)) return {*injected, {}};
    const IdentityResult result = inner_->Identity();
    owner_.Finish(result.code);
    return result;
  }

  // Unnumbered and unrecorded, as ChangedSinceOpened.
  FileAccess Access() override { return inner_->Access(); }

  // When the failure is injected the inner file stays open; it is let go when this wrapper is
  // destroyed or a later Close gets through.
  IoResult Close() override {
    return Pass(FileOperation::kClose, [&] { return inner_->Close(); });
  }

  // Passed through between two files of these services, unless refused or the target's
  // writes are limited (a limit is kept block by block).
  ReadResult TransferTo(File& target, std::int64_t count) override {
    // The inner file has to be given the other inner file, not its wrapper, so the target must be
    // a wrapper it can be taken out of.
    auto* destination = dynamic_cast<FaultInjectingFile*>(&target);
    if (destination == nullptr || owner_.TransfersRefused() ||
        owner_.WritesLimited(destination->path_)) {
      // Leaves before Begin: a refused transfer has no number, and the reads and writes the caller
      // falls back on are counted from where the numbering stood.
      return {io::kNotSupported, 0};
    }
    // Recorded under the source's path, so a rule for kTransfer must name the source, while a
    // write limit is looked up by the target.
    if (auto injected = owner_.Begin(FileOperation::kTransfer, path_)) return {*injected, 0};
    const ReadResult result = inner_->TransferTo(*destination->inner_, count);
    owner_.Finish(result.code);
    return result;
  }

 private:
  // The common course of calls that return a bare code. The callable runs at once or, after an
  // injected failure, not at all, which is why the callers may capture by reference.
  template <typename Call>
  IoResult Pass(FileOperation operation, Call call) {
    if (auto injected = owner_.Begin(operation, path_)) return *injected;
    const IoResult result = call();
    owner_.Finish(result);
    return result;
  }

  FaultInjectingFileServices& owner_;
  std::unique_ptr<File> inner_;
  // Stays the name given at the open: a file renamed while open is still matched by its old name.
  std::string path_;
};

class FaultInjectingSearch final : public FileSearch {
 public:
  FaultInjectingSearch(FaultInjectingFileServices& owner, std::unique_ptr<FileSearch> inner,
                       std::string mask)
      : owner_(owner), inner_(std::move(inner)), mask_(std::move(mask)) {}

  // The end of the matches is recorded like other results, as kNoMoreFiles with `injected` false.
  NextResult FindNext() override {
    if (auto injected = owner_.Begin(FileOperation::kFindNext, mask_)) return {*injected, {}};
    NextResult result = inner_->FindNext();
    owner_.Finish(result.code);
    return result;
  }

 private:
  FaultInjectingFileServices& owner_;
  std::unique_ptr<FileSearch> inner_;
  std::string mask_;
};

}  // namespace

std::string_view OperationName(FileOperation operation) {
  switch (operation) {
    case FileOperation::kOpen:
      return "Open";
    case FileOperation::kCreate:
      return "Create";
    case FileOperation::kDelete:
      return "Delete";
    case FileOperation::kRename:
      return "Rename";
    case FileOperation::kReplace:
      return "Replace";
    case FileOperation::kGetAttributes:
      return "GetAttributes";
    case FileOperation::kSetAttributes:
      return "SetAttributes";
    case FileOperation::kFindFirst:
      return "FindFirst";
    case FileOperation::kFindNext:
      return "FindNext";
    case FileOperation::kRead:
      return "Read";
    case FileOperation::kWrite:
      return "Write";
    case FileOperation::kSeek:
      return "Seek";
    case FileOperation::kSize:
      return "Size";
    case FileOperation::kGetTime:
      return "GetTime";
    case FileOperation::kSetTime:
      return "SetTime";
    case FileOperation::kSync:
      return "Sync";
    case FileOperation::kClose:
      return "Close";
    case FileOperation::kTransfer:
      return "Transfer";
    case FileOperation::kIdentity:
      return "Identity";
    case FileOperation::kLockFolder:
      return "LockFolder";
    case FileOperation::kLink:
      return "Link";
    case FileOperation::kSyncFile:
      return "SyncFile";
    case FileOperation::kSyncFolder:
      return "SyncFolder";
    case FileOperation::kSyncFileSystem:
      return "SyncFileSystem";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler that
  // checks enum switches can point out a new operation without a name.
  return "?";
}

FaultInjectingFileServices::FaultInjectingFileServices(FileServices& inner) : inner_(inner) {}
FaultInjectingFileServices::~FaultInjectingFileServices() = default;

// The number counts calls already made: after 5 calls, 6 is the next one, and a rule for 5 or less
// never fires. The rule's operation and suffix keep their defaults and are not looked at.
void FaultInjectingFileServices::FailCall(std::int64_t number, IoResult code) {
  Rule rule;
  rule.number = number;
  rule.code = code;
  rules_.push_back(rule);
}

// Matching calls are counted from the moment the rule is added, and the rule fires once, when its
// count equals `occurrence`. To fail the first two writes, add two rules, with occurrences 1 and
// 2.
void FaultInjectingFileServices::FailOperation(FileOperation operation, std::string_view pathSuffix,
                                               IoResult code, int occurrence) {
  Rule rule;
  rule.operation = operation;
  rule.pathSuffix = pathSuffix;
  rule.occurrence = occurrence;
  rule.code = code;
  rules_.push_back(rule);
}

// The bytes are shared by all matching files and are not given back by a reopen or a new Create:
// with 1000 for ".TMP", 600 written to A.TMP leave 400 for B.TMP.
void FaultInjectingFileServices::LimitWrites(std::string_view pathSuffix, std::int64_t bytes) {
  writeLimits_.push_back({std::string(pathSuffix), bytes});
}

// Counts only failures chosen by a rule. A kDiskFull from a write limit or a kNotSupported from
// refused links arrives through Finish and does not show here.
bool FaultInjectingFileServices::AnyInjected() const {
  return std::any_of(calls_.begin(), calls_.end(),
                     [](const OperationRecord& call) { return call.injected; });
}

std::optional<IoResult> FaultInjectingFileServices::Begin(FileOperation operation,
                                                          std::string_view path) {
  OperationRecord record;
  record.number = CallCount() + 1;
  record.operation = operation;
  record.path = path;
  std::optional<IoResult> injected;
  // Goes through every rule even once one has fired, because the others must still count this call
  // towards their own occurrence.
  for (Rule& rule : rules_) {
    // The count rises only when operation and suffix both fit, since && stops at the first false
    // part; a rule with a number never touches it.
    const bool chosen = rule.number
                            ? *rule.number == record.number
                            : rule.operation == operation && EndsWith(path, rule.pathSuffix) &&
                                  ++rule.seen == rule.occurrence;
    // When several rules pick the same call, the one added first gives the code.
    if (chosen && !injected) injected = rule.code;
  }
  if (injected) {
    record.result = *injected;
    record.injected = true;
  }
  // Appended before the inner call runs, so that Finish finds it at the back and the next number
  // is right.
  calls_.push_back(std::move(record));
  return injected;
}

// Must follow its own Begin with no other Begin between, or the result lands in another call's
// record. After an injected failure it is not called, as Begin has already stored the code.
void FaultInjectingFileServices::Finish(IoResult result) { calls_.back().result = result; }

std::int64_t FaultInjectingFileServices::WriteAllowance(std::string_view path,
                                                        std::int64_t wanted) {
  std::int64_t allowed = wanted;
  for (WriteLimit& limit : writeLimits_) {
    if (!EndsWith(path, limit.pathSuffix)) continue;
    allowed = std::min(allowed, limit.remaining);
    // A spent limit stays in the list at 0 and goes on holding later writes to nothing.
    limit.remaining -= allowed;
  }
  return allowed;
}

// Tells whether a limit exists for the path, not whether bytes are left, so transfers stay off
// even before the limit is reached.
bool FaultInjectingFileServices::WritesLimited(std::string_view path) const {
  return std::any_of(writeLimits_.begin(), writeLimits_.end(),
                     [&](const WriteLimit& limit) { return EndsWith(path, limit.pathSuffix); });
}

OpenResult FaultInjectingFileServices::Open(std::string_view path, OpenMode mode) {
  if (auto injected = Begin(FileOperation::kOpen, path)) return {*injected, nullptr};
  OpenResult result = inner_.Open(path, mode);
  Finish(result.code);
  // A failed open has no file to wrap; the null pointer goes back as it came. The wrapper takes
  // its own copy of the path, since the view may not outlast the call.
  if (result.file) {
    result.file =
        std::make_unique<FaultInjectingFile>(*this, std::move(result.file), std::string(path));
  }
  return result;
}

OpenResult FaultInjectingFileServices::Create(std::string_view path, const FileAccess& access) {
  // An injected failure comes before the inner Create, so an existing file of that name is still
  // there.
  if (auto injected = Begin(FileOperation::kCreate, path)) return {*injected, nullptr};
  OpenResult result = inner_.Create(path, access);
  Finish(result.code);
  if (result.file) {
    result.file =
        std::make_unique<FaultInjectingFile>(*this, std::move(result.file), std::string(path));
  }
  return result;
}

IoResult FaultInjectingFileServices::Delete(std::string_view path) {
  if (auto injected = Begin(FileOperation::kDelete, path)) return *injected;
  const IoResult result = inner_.Delete(path);
  Finish(result);
  return result;
}

IoResult FaultInjectingFileServices::Rename(std::string_view from, std::string_view to) {
  // A suffix that fits only the old name does not choose this call.
  if (auto injected = Begin(FileOperation::kRename, to)) return *injected;
  const IoResult result = inner_.Rename(from, to);
  Finish(result);
  return result;
}

IoResult FaultInjectingFileServices::Replace(std::string_view from, std::string_view to) {
  if (auto injected = Begin(FileOperation::kReplace, to)) return *injected;
  const IoResult result = inner_.Replace(from, to);
  Finish(result);
  return result;
}

IoResult FaultInjectingFileServices::Link(std::string_view from, std::string_view to) {
  if (auto injected = Begin(FileOperation::kLink, to)) return *injected;
  // Unlike a refused transfer, a refused link is numbered and recorded, and a rule may still give
  // it another code first. It goes by the new name, as Rename does.
  const IoResult result = linksRefused_ ? io::kNotSupported : inner_.Link(from, to);
  Finish(result);
  return result;
}

AttributesResult FaultInjectingFileServices::GetAttributes(std::string_view path) {
  if (auto injected = Begin(FileOperation::kGetAttributes, path)) return {*injected, {}};
  const AttributesResult result = inner_.GetAttributes(path);
  Finish(result.code);
  return result;
}

IoResult FaultInjectingFileServices::SetAttributes(std::string_view path,
                                                   FileAttributes attributes) {
  if (auto injected = Begin(FileOperation::kSetAttributes, path)) return *injected;
  const IoResult result = inner_.SetAttributes(path, attributes);
  Finish(result);
  return result;
}

FindResult FaultInjectingFileServices::FindFirst(std::string_view mask, std::uint32_t attributes) {
  if (auto injected = Begin(FileOperation::kFindFirst, mask)) return {*injected, nullptr, {}};
  FindResult result = inner_.FindFirst(mask, attributes);
  Finish(result.code);
  // The first entry is part of this call; later ones go through the wrapper and count as kFindNext
  // under the same mask.
  if (result.search) {
    result.search =
        std::make_unique<FaultInjectingSearch>(*this, std::move(result.search), std::string(mask));
  }
  return result;
}

// The lock is handed on unwrapped, so letting the folder go is not recorded. A current folder
// given as "" can be chosen only by call number or with an empty suffix.
LockResult FaultInjectingFileServices::LockFolder(std::string_view folder) {
  if (auto injected = Begin(FileOperation::kLockFolder, folder)) return {*injected, nullptr};
  LockResult result = inner_.LockFolder(folder);
  Finish(result.code);
  return result;
}

// An injected failure returns before the inner services are asked, so this call puts nothing on
// the medium.
IoResult FaultInjectingFileServices::SyncFile(std::string_view path) {
  if (auto injected = Begin(FileOperation::kSyncFile, path)) return *injected;
  const IoResult result = inner_.SyncFile(path);
  Finish(result);
  return result;
}

IoResult FaultInjectingFileServices::SyncFolder(std::string_view folder) {
  if (auto injected = Begin(FileOperation::kSyncFolder, folder)) return *injected;
  const IoResult result = inner_.SyncFolder(folder);
  Finish(result);
  return result;
}

IoResult FaultInjectingFileServices::SyncFileSystem(std::string_view folder) {
  if (auto injected = Begin(FileOperation::kSyncFileSystem, folder)) return *injected;
  const IoResult result = inner_.SyncFileSystem(folder);
  Finish(result);
  return result;
}

}  // namespace kavrel
