// What a cleaned file is made of: an ordered list of pieces, each either bytes the engine
// writes (the new JFIF header, a rewritten segment) or a stretch of the source copied as it
// is. The engine decides a plan from the scan and then only carries it out, so every way of
// cleaning (the designed editions' cut, the policies of the kavrel command) is written and
// checked the same way.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/designed/scan_header.h"

namespace kavrel {

struct PlanPiece {
  std::vector<std::uint8_t> written;  // the bytes to write, when `copied` is empty
  ByteRange copied;                   // the stretch of the source to copy, when not empty

  static PlanPiece Written(std::vector<std::uint8_t> bytes) { return {std::move(bytes), {}}; }
  static PlanPiece Copied(ByteRange range) { return {{}, range}; }
  bool IsCopy() const { return copied.length > 0; }
  std::int64_t Size() const {
    return IsCopy() ? copied.length : static_cast<std::int64_t>(written.size());
  }
  friend bool operator==(const PlanPiece&, const PlanPiece&) = default;
};

struct CleaningPlan {
  std::vector<PlanPiece> pieces;

  std::int64_t OutputSize() const;
  // Appends a piece; a copy that continues the previous copy joins it.
  void Write(std::vector<std::uint8_t> bytes);
  void Copy(ByteRange range);
  friend bool operator==(const CleaningPlan&, const CleaningPlan&) = default;
};

// The cut the three designed editions make of a cleanable file: the normalised JFIF header,
// the Adobe segment when there is one, then everything from the first kept marker to the end.
CleaningPlan DesignedPlan(const ScanResult& scan);

// Carries a plan out on a source held in memory (for tests and the fuzzer's model): the
// cleaned file's bytes. Copies reaching past the source's end give what the source holds.
std::vector<std::uint8_t> ApplyPlan(const CleaningPlan& plan, std::span<const std::uint8_t> source);

}  // namespace kavrel
