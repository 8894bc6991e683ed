// What each stretch of a walked file is, for a policy: its kind and the name a person reads
// in a dry run ("APP1 Exif", "APP2 ICC_PROFILE 1/3", "SOF2", "scan data", "trailer").
// Application segments are told apart by the identifier their payload starts with.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/policy/marker_walk.h"
#include "engine/policy/policy_plan.h"

namespace kavrel {

struct SegmentClass {
  SegmentKind kind = SegmentKind::kOtherApp;
  std::string name;
};

SegmentClass ClassifySegment(const WalkedSegment& segment);

// Whether an APP0 payload is a JFIF header, and whether it holds all of its fields
// (identifier, version, units, densities, thumbnail size: 14 bytes).
bool IsJfifPayload(std::span<const std::uint8_t> head);
inline constexpr std::size_t kJfifFieldsSize = 14;

}  // namespace kavrel

namespace kavrel {

// Every stretch of a walk, classified and named, kept not yet decided. A JFIF APP0 segment
// longer than its fields is two stretches: "APP0 JFIF" (marker, length and fields) and
// "JFIF thumbnail" (what follows the fields).
std::vector<PlannedSegment> ListStretches(std::span<const WalkedSegment> walk);

// The end of a JFIF APP0 segment's fields, when it holds all of them; 0 otherwise.
std::int64_t JfifFieldsEnd(const WalkedSegment& segment);

// Marks each stretch kept when every byte of it lies in one of `kept`; a stretch that lies
// partly in them is split there, each part marked on its own.
std::vector<PlannedSegment> MarkKept(const std::vector<PlannedSegment>& stretches,
                                     std::vector<ByteRange> kept);

}  // namespace kavrel
