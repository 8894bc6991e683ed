#include "engine/designed/designed_policy.h"

#include "engine/cleaning_plan.h"
#include "engine/designed/header_reader.h"
#include "engine/policy/block_reader.h"
#include "engine/policy/marker_walk.h"
#include "engine/policy/segment_kinds.h"

namespace kavrel {

namespace {

// The stretches of the file as the marker walk finds them, kept where the plan copies them
// (or, SOI and the JFIF fields, writes them anew). Where the walk ends early, the rest of the
// file is one stretch.
std::vector<PlannedSegment> DesignedSegments(File& source, std::int64_t size,
                                             const CleaningPlan& plan, bool cleaned) {
  BlockReader reader(source, size);
  const MarkerWalk walk = WalkMarkers(reader);
  std::vector<PlannedSegment> stretches = ListStretches(walk.segments);
  const std::int64_t walked =
      stretches.empty() ? 0 : stretches.back().offset + stretches.back().length;
  if (walked < size) stretches.push_back({walked, size - walked, "data", SegmentKind::kImage});
  if (!cleaned) return MarkKept(stretches, {{0, size}});

  std::vector<ByteRange> kept = {{0, 2}};
  for (const WalkedSegment& segment : walk.segments) {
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
    case ScanOutcome::kNotJpeg:
    case ScanOutcome::kAlreadyClean:
    case ScanOutcome::kCleanable:
      break;
  }
  return {};
}

PolicyResult PlanDesignedCut(File& source, std::int64_t size) {
  HeaderReader reader(source, size);
  const ScanResult scan = ScanHeader(reader, size);

  PolicyResult result;
  result.code = scan.readFailure;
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
