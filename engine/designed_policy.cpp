#include "engine/designed_policy.h"

#include <memory>

#include "engine/block_reader.h"
#include "engine/cleaning_plan.h"
#include "engine/edition.h"
#include "engine/marker_walk.h"
#include "engine/segment_kinds.h"

namespace kavrel {

namespace {

// Only fills the name parameter of ScanHeader; SourceOnlyServices::Open ignores the name it is
// given.
constexpr std::string_view kSourceName = "source";

// The open source, lent to the scan as if it had opened it: its size is the one the caller
// gave, closing it leaves the caller's file open, and nothing is ever written.
class LentFile final : public File {
 public:
  LentFile(File& file, std::int64_t size) : file_(file), size_(size) {}
  ReadResult Read(std::span<std::byte> into) override { return file_.Read(into); }
  IoResult Write(std::span<const std::byte>) override { return io::kAccessDenied; }
  IoResult Seek(std::int64_t offset) override { return file_.Seek(offset); }
  SizeResult Size() override { return {io::kOk, size_}; }
  TimeResult GetModificationTime() override { return file_.GetModificationTime(); }
  IoResult SetModificationTime(FileTime) override { return io::kAccessDenied; }
  IdentityResult Identity() override { return file_.Identity(); }
  bool ChangedSinceOpened() override { return file_.ChangedSinceOpened(); }
  FileAccess Access() override { return file_.Access(); }
  IoResult Sync() override { return io::kOk; }
  IoResult Close() override { return io::kOk; }

 private:
  File& file_;
  std::int64_t size_;
};

// Services that know one file, the source, and do nothing else.
class SourceOnlyServices final : public FileServices {
 public:
  SourceOnlyServices(File& file, std::int64_t size) : file_(file), size_(size) {}
  OpenResult Open(std::string_view, OpenMode) override {
    return {io::kOk, std::make_unique<LentFile>(file_, size_)};
  }
  OpenResult Create(std::string_view, const FileAccess&) override {
    return {io::kAccessDenied, nullptr};
  }
  IoResult Delete(std::string_view) override { return io::kAccessDenied; }
  IoResult Rename(std::string_view, std::string_view) override { return io::kAccessDenied; }
  IoResult Replace(std::string_view, std::string_view) override { return io::kAccessDenied; }
  IoResult Link(std::string_view, std::string_view) override { return io::kAccessDenied; }
  AttributesResult GetAttributes(std::string_view) override { return {io::kNotSupported, {}}; }
  IoResult SetAttributes(std::string_view, FileAttributes) override { return io::kAccessDenied; }
  FindResult FindFirst(std::string_view, std::uint32_t) override {
    return {io::kNotSupported, nullptr, {}};
  }
  LockResult LockFolder(std::string_view) override { return {io::kOk, nullptr}; }
  IoResult SyncFile(std::string_view) override { return io::kAccessDenied; }
  IoResult SyncFolder(std::string_view) override { return io::kOk; }
  IoResult SyncFileSystem(std::string_view) override { return io::kOk; }

 private:
  File& file_;
  std::int64_t size_;
};

// The scan's texts are not wanted; the first failed read it reports is.
class FailureReporter final : public Reporter {
 public:
  void Write(std::string_view) override {}
  void WriteLn(std::string_view) override {}
  void ShowIOError(IoResult code) override {
    // Later codes are dropped, since the first failure is the one that explains the rest of the
    // scan. Reporting kOk leaves the field as it was.
    if (failure_ == io::kOk) failure_ = code;
  }
  IoResult Failure() const { return failure_; }

 private:
  IoResult failure_ = io::kOk;
};

// The stretches of the file as the marker walk finds them, kept where the plan copies them
// (or, SOI and the JFIF fields, writes them anew). Where the walk ends early, the rest of the
// file is one stretch.
std::vector<PlannedSegment> DesignedSegments(File& source, std::int64_t size,
                                             const CleaningPlan& plan, bool cleaned) {
  BlockReader reader(source, size);
  const MarkerWalk walk = WalkMarkers(reader);
  std::vector<PlannedSegment> stretches = ListStretches(walk.segments);
  // Where the last stretch ends: one at 400 with length 50 gives 450, so a 1000-byte file gets a
  // final stretch {450, 550}. With no stretches the whole file becomes one.
  const std::int64_t walked =
      stretches.empty() ? 0 : stretches.back().offset + stretches.back().length;
  if (walked < size) stretches.push_back({walked, size - walked, "data", SegmentKind::kImage});
  // A file that is not cleaned stays as it is, so one range covering all of it is kept.
  if (!cleaned) return MarkKept(stretches, {{0, size}});

  // The plan holds SOI and the JFIF fields as written bytes, which have no source position, so
  // their ranges are added by hand here and in the loop below.
  std::vector<ByteRange> kept = {{0, 2}};
  for (const WalkedSegment& segment : walk.segments) {
    // Only the first segment with JFIF fields counts, and only up to the end of those fields. At
    // offset 2 with fields ending at 20 the range is {2, 18}, which together with SOI covers the
    // 20 bytes of the new header.
    if (const std::int64_t fieldsEnd = JfifFieldsEnd(segment); fieldsEnd > 0) {
      kept.push_back({segment.offset, fieldsEnd - segment.offset});
      break;
    }
  }
  for (const PlanPiece& piece : plan.pieces) {
    if (piece.IsCopy()) kept.push_back(piece.copied);
  }
  return MarkKept(stretches, std::move(kept));
}

}  // namespace

PolicyStatus DesignedStatus(ScanOutcome outcome) {
  // The outcomes that break out of the switch all become kBroken, kDataNotFound among them,
  // although CleanEngine does not count that one as a file in error.
  switch (outcome) {
    case ScanOutcome::kCleanable:
      return PolicyStatus::kCleanable;
    case ScanOutcome::kAlreadyClean:
      return PolicyStatus::kAlreadyClean;
    case ScanOutcome::kNotJpeg:
      return PolicyStatus::kNotJpeg;
    case ScanOutcome::kCannotOpen:
    case ScanOutcome::kHeaderNotFound:
    case ScanOutcome::kNotJfif:
    case ScanOutcome::kDataNotFound:
    case ScanOutcome::kErrorInFile:
      break;
  }
  return PolicyStatus::kBroken;
}

std::string_view DesignedProblem(ScanOutcome outcome) {
  switch (outcome) {
    case ScanOutcome::kCannotOpen:
      return "the file could not be read";
    case ScanOutcome::kHeaderNotFound:
      return "header not found: no APP0 segment";
    case ScanOutcome::kNotJfif:
      return "unknown header: the first APP0 segment is not JFIF";
    case ScanOutcome::kDataNotFound:
      return "JPEG data not found";
    case ScanOutcome::kErrorInFile:
      return "error in file: its segments run to or past its end";
    // These outcomes give an empty text; for kNotJpeg the status alone tells why nothing is cut.
    case ScanOutcome::kNotJpeg:
    case ScanOutcome::kAlreadyClean:
    case ScanOutcome::kCleanable:
      break;
  }
  return {};
}

PolicyResult PlanDesignedCut(File& source, std::int64_t size) {
  SourceOnlyServices services(source, size);
  FailureReporter reporter;
  const ScanSettings settings{RulesFor(Edition::kWin32Console), services, reporter, false};
  const ScanResult scan = ScanHeader(settings, kSourceName);

  PolicyResult result;
  result.code = reporter.Failure();
  result.status = DesignedStatus(scan.outcome);
  result.problem = std::string(DesignedProblem(scan.outcome));
  result.inputSize = size;
  result.outputSize = size;
  if (result.status == PolicyStatus::kNotJpeg) return result;
  if (scan.coloursWouldChange) {
    result.problem = "its JFIF and Adobe segments disagree on its colours";
  }
  // The cut removes nothing where an Adobe segment before the APP0 segment only changes
  // places with it: the file would be written again no smaller, which is no cleaning.
  if (result.status == PolicyStatus::kCleanable && scan.bytesRemoved == 0) {
    result.status = PolicyStatus::kAlreadyClean;
  }
  const bool cleaned = result.status == PolicyStatus::kCleanable;
  if (cleaned) {
    result.plan = DesignedPlan(scan);
    result.outputSize = result.plan.OutputSize();
  }
  result.segments = DesignedSegments(source, size, result.plan, cleaned);
  return result;
}

}  // namespace kavrel
