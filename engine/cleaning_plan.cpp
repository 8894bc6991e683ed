/*
 * Describes a cleaned file as an ordered list of pieces, each holding either literal bytes or a
 * range of the source. DesignedPlan builds the list from a scan, and ApplyPlan carries it out on a
 * source in memory.
 */
#include "engine/cleaning_plan.h"

#include <algorithm>

#include "engine/designed/clean_jpg.h"

namespace kavrel {

std::int64_t CleaningPlan::OutputSize() const {
  std::int64_t size = 0;
  for (const PlanPiece& piece : pieces) size += piece.Size();
  return size;
}

void CleaningPlan::Write(std::vector<std::uint8_t> bytes, SegmentKind kind, std::string name) {
  if (bytes.empty()) return;
  pieces.push_back(PlanPiece::Written(std::move(bytes), kind, std::move(name)));
}

void CleaningPlan::Copy(ByteRange range) {
  if (range.length <= 0) return;
  // A range starting where the last copied one ends extends it: offset 20, length 100, then offset
  // 120, length 50 become offset 20, length 170.
  if (!pieces.empty() && pieces.back().IsCopy()) {
    ByteRange& last = pieces.back().copied;
    if (last.offset + last.length == range.offset) {
      last.length += range.length;
      return;
    }
  }
  pieces.push_back(PlanPiece::Copied(range));
}

CleaningPlan DesignedPlan(const ScanResult& scan) {
  CleaningPlan plan;
  const HeaderRecord header = NormaliseHeader(scan.header);
  plan.Write({header.begin(), header.end()}, SegmentKind::kJfif, std::string(kHeaderPieceName));
  plan.Copy(scan.adobeSegment);
  // The kept data starts two bytes before dataPosition: 502 in a 1000-byte file copies 500 bytes
  // from offset 500.
  const std::int64_t keptFrom = scan.dataPosition - 2;
  plan.Copy({keptFrom, scan.fileSize - keptFrom});
  return plan;
}

std::vector<std::uint8_t> ApplyPlan(const CleaningPlan& plan,
                                    std::span<const std::uint8_t> source) {
  std::vector<std::uint8_t> cleaned;
  const auto size = static_cast<std::int64_t>(source.size());
  for (const PlanPiece& piece : plan.pieces) {
    if (!piece.IsCopy()) {
      cleaned.insert(cleaned.end(), piece.written.begin(), piece.written.end());
      continue;
    }
    // Ranges are cut to the source, so a short source gives fewer bytes than OutputSize.
    const std::int64_t from = std::clamp<std::int64_t>(piece.copied.offset, 0, size);
    const std::int64_t to =
        std::clamp<std::int64_t>(piece.copied.offset + piece.copied.length, from, size);
    cleaned.insert(cleaned.end(), source.begin() + from, source.begin() + to);
  }
  return cleaned;
}

}  // namespace kavrel
