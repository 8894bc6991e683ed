// What a cleaned file is made of: an ordered list of pieces, each either bytes the engine
// writes (the new JFIF header, a rewritten segment) or a stretch of the source copied as it
// is. The engine decides a plan from the scan and then only carries it out, so every way of
// cleaning (the designed editions' cut, the policies of the kavrel command) is written and
// checked the same way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/designed/scan_header.h"

namespace kavrel {

// What a segment (or stretch) of a file is, as far as a policy is concerned.
enum class SegmentKind {
  kJfif,       // APP0 "JFIF": replaced by the normalised header
  kThumbnail,  // APP0 "JFXX" thumbnail, or the pixels inside a JFIF APP0
  kExif,       // APP1 "Exif": camera data, GPS, its own thumbnail
  kXmp,        // APP1 XMP packet or extended XMP
  kIcc,        // APP2 "ICC_PROFILE" chunk: the colours
  kMpf,        // APP2 "MPF": the index of further images in the trailer (and the APP2 of
               // an ISO 21496-1 gain map, saying that one of them is its gain map)
  kIptc,       // APP13 "Photoshop 3.0" (IPTC)
  kComment,    // COM
  kOtherApp,   // any other APPn segment
  kImage,      // frame, tables, restart interval, DAC, Adobe APP14, scans: always kept
  kTrailer,    // bytes after the end-of-image marker (motion-photo video, MPF images)
  kPadding,    // zero bytes between segments, part of no segment: dropped
};

// The name of the normalised header a plan writes: its start-of-image marker and JFIF APP0.
inline constexpr std::string_view kHeaderPieceName = "SOI, APP0 JFIF";

// A piece of the plan. Bytes written are one segment or header each and say what they are:
// their kind and the name a report gives them ("SOI, APP0 JFIF" for the new header, "SOI"
// before a JFIF segment kept as it is, "APP1 Exif" for a written orientation, "APP2 MPF" for
// a rewritten index). A copy may join many of the source's segments: its kind is kImage and
// its name empty.
struct PlanPiece {
  std::vector<std::uint8_t> written;  // the bytes to write, when `copied` is empty
  ByteRange copied;                   // the stretch of the source to copy, when not empty
  SegmentKind kind = SegmentKind::kImage;
  std::string name;

  static PlanPiece Written(std::vector<std::uint8_t> bytes, SegmentKind kind, std::string name) {
    return {std::move(bytes), {}, kind, std::move(name)};
  }
  static PlanPiece Copied(ByteRange range) { return {{}, range, SegmentKind::kImage, {}}; }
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
  void Write(std::vector<std::uint8_t> bytes, SegmentKind kind, std::string name);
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
