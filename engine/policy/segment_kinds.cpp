/*
 * Sorts the stretches of a walked JPEG into kinds and turns them into the report of what stays and
 * what goes. ClassifySegment judges by stretch type, then marker, then the payload's leading
 * bytes; the planner's keep decisions and ListStretches both rest on its answer. JfifFieldsEnd
 * gives both the same cut between the JFIF fields and the thumbnail pixels. MarkKept then lays the
 * planner's kept byte ranges over the listed stretches, which must come in file order.
 */
#include "engine/policy/segment_kinds.h"

#include <algorithm>
#include <string_view>

#include "engine/designed/scan_header.h"

namespace kavrel {

namespace {

// The explicit lengths take the closing zero byte into the match; built from the bare literal, a
// string_view would stop before it, and a longer identifier with the same start would match too.
constexpr std::string_view kJfif("JFIF\0", 5);
constexpr std::string_view kJfxx("JFXX\0", 5);
constexpr std::string_view kExif("Exif\0", 5);
constexpr std::string_view kXmp("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kXmpExtension("http://ns.adobe.com/xmp/extension/\0", 35);
constexpr std::string_view kIcc("ICC_PROFILE\0", 12);
constexpr std::string_view kMpf("MPF\0", 4);
// The ISO 21496-1 gain map's segment: in the first image only its version, saying that the
// gain map the MPF index points to belongs to it.
constexpr std::string_view kIsoGainMap("urn:iso:std:iso:ts:21496:-1\0", 28);
constexpr std::string_view kPhotoshop("Photoshop 3.0\0", 14);
constexpr std::size_t kLongestShownIdentifier = 24;

bool StartsWith(std::span<const std::uint8_t> head, std::string_view identifier) {
  return head.size() >= identifier.size() &&
         std::equal(identifier.begin(), identifier.end(), head.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The identifier an application segment starts with, when it is a short printable text
// ended by a zero byte or by the segment: shown after the marker's name.
std::string ShownIdentifier(std::span<const std::uint8_t> head) {
  std::string text;
  for (std::uint8_t byte : head) {
    if (byte == 0) break;
    // Exactly 24 characters still pass when a zero byte or the end of the head follows; a 25th
    // gives an empty result, so the segment is listed by its marker alone.
    if (byte < 0x20 || byte > 0x7E || text.size() == kLongestShownIdentifier) return {};
    text += static_cast<char>(byte);
  }
  return text;
}

// An identifier counts only under its own marker: an "Exif" payload in APP2 matches nothing there
// and falls through to kOtherApp, which the planner drops.
SegmentClass Application(const WalkedSegment& segment) {
  const std::span<const std::uint8_t> head = segment.Head();
  const std::string marker = MarkerName(segment.marker);
  auto named = [&](SegmentKind kind, std::string_view what) {
    return SegmentClass{kind, marker + " " + std::string(what)};
  };
  switch (segment.marker) {
    case 0xE0:
      if (StartsWith(head, kJfif)) return named(SegmentKind::kJfif, "JFIF");
      if (StartsWith(head, kJfxx)) return named(SegmentKind::kThumbnail, "JFXX");
      break;
    case 0xE1:
      if (StartsWith(head, kExif)) return named(SegmentKind::kExif, "Exif");
      if (StartsWith(head, kXmp)) return named(SegmentKind::kXmp, "XMP");
      // Sharing kXmp with the main packet makes the extension stay or go with it.
      if (StartsWith(head, kXmpExtension)) return named(SegmentKind::kXmp, "XMP extension");
      break;
    case 0xE2:
      if (StartsWith(head, kIcc)) {
        std::string chunk = "ICC_PROFILE";
        // Both bytes must be in the head before they are read; a chunk cut short after the
        // identifier is still kIcc, just without numbers.
        if (head.size() >= kIcc.size() + 2) {
          // "ICC_PROFILE 1/3": this chunk's number and the count of chunks.
          chunk += ' ';
          chunk += std::to_string(head[kIcc.size()]);
          chunk += '/';
          chunk += std::to_string(head[kIcc.size() + 1]);
        }
        return named(SegmentKind::kIcc, chunk);
      }
      if (StartsWith(head, kMpf)) return named(SegmentKind::kMpf, "MPF");
      // Under kMpf the segment follows the policy's trailer switch, as the index does.
      if (StartsWith(head, kIsoGainMap)) return named(SegmentKind::kMpf, "ISO gain map");
      break;
    case 0xED:
      // The identifier alone decides: the payload is not searched for IPTC data, so the whole
      // segment follows the iptc switch.
      if (StartsWith(head, kPhotoshop)) return named(SegmentKind::kIptc, "Photoshop");
      break;
    case 0xEE:
      // The colour transform of Adobe's segment is needed to show the image.
      if (IsAdobeSegment(segment.marker, head)) return named(SegmentKind::kImage, "Adobe");
      break;
    default:
      break;
  }
  const std::string identifier = ShownIdentifier(head);
  if (identifier.empty()) return {SegmentKind::kOtherApp, marker};
  return named(SegmentKind::kOtherApp, identifier);
}

}  // namespace

bool IsJfifPayload(std::span<const std::uint8_t> head) { return StartsWith(head, kJfif); }

SegmentClass ClassifySegment(const WalkedSegment& segment) {
  switch (segment.type) {
    case StretchType::kScanData:
      return {SegmentKind::kImage, "scan data"};
    case StretchType::kPadding:
      return {SegmentKind::kPadding, "padding"};
    case StretchType::kTrailer:
      return {SegmentKind::kTrailer, "trailer"};
    case StretchType::kMarker:
      return {SegmentKind::kImage, MarkerName(segment.marker)};
    case StretchType::kSegment:
      break;
  }
  if (segment.marker >= 0xE0 && segment.marker <= 0xEF) return Application(segment);
  if (segment.marker == 0xFE) return {SegmentKind::kComment, "COM"};
  // Tables, frame and scan headers end here, and so does a marker the code doesn't know: as kImage
  // it is kept under every policy.
  return {SegmentKind::kImage, MarkerName(segment.marker)};
}

}  // namespace kavrel

namespace kavrel {

std::int64_t JfifFieldsEnd(const WalkedSegment& segment) {
  const bool jfif = segment.type == StretchType::kSegment && segment.marker == 0xE0 &&
                    IsJfifPayload(segment.Head());
  // 0 can stand for "no complete fields" because a real end lies at least 14 bytes into the file.
  if (!jfif || segment.PayloadLength() < static_cast<std::int64_t>(kJfifFieldsSize)) return 0;
  return segment.PayloadOffset() + static_cast<std::int64_t>(kJfifFieldsSize);
}

std::vector<PlannedSegment> ListStretches(std::span<const WalkedSegment> walk) {
  std::vector<PlannedSegment> stretches;
  stretches.reserve(walk.size() + 1);
  for (const WalkedSegment& segment : walk) {
    SegmentClass classed = ClassifySegment(segment);
    const std::int64_t fieldsEnd = JfifFieldsEnd(segment);
    // A segment that ends with its fields stays one stretch. Otherwise the two lengths add up to
    // the segment's own, so the list gains no gap.
    if (fieldsEnd > 0 && fieldsEnd < segment.End()) {
      stretches.push_back(
          {segment.offset, fieldsEnd - segment.offset, std::move(classed.name), classed.kind});
      stretches.push_back(
          {fieldsEnd, segment.End() - fieldsEnd, "JFIF thumbnail", SegmentKind::kThumbnail});
      continue;
    }
    stretches.push_back({segment.offset, segment.length, std::move(classed.name), classed.kind});
  }
  return stretches;
}

std::vector<PlannedSegment> MarkKept(const std::vector<PlannedSegment>& stretches,
                                     std::vector<ByteRange> kept) {
  // The kept ranges in order, overlapping and touching ones joined.
  std::erase_if(kept, [](const ByteRange& range) { return range.length <= 0; });
  std::sort(kept.begin(), kept.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
  std::vector<ByteRange> joined;
  for (const ByteRange& range : kept) {
    // With `<=`, touching ranges merge: {0, 2} for SOI and {2, 18} for the JFIF fields become {0,
    // 20}.
    if (!joined.empty() && range.offset <= joined.back().offset + joined.back().length) {
      ByteRange& last = joined.back();
      // The maximum matters when the new range lies inside the last one, which must not shrink.
      last.length = std::max(last.length, range.offset + range.length - last.offset);
    } else {
      joined.push_back(range);
    }
  }

  std::vector<PlannedSegment> marked;
  marked.reserve(stretches.size());
  // The iterator moves only forward across all stretches, so out-of-order stretches would miss
  // ranges already passed.
  auto range = joined.begin();
  for (const PlannedSegment& stretch : stretches) {
    std::int64_t at = stretch.offset;
    const std::int64_t end = stretch.offset + stretch.length;
    // Each turn emits one part, up to the next range border or the stretch's end. A stretch of
    // bytes 10 to 20 with {12, 3} kept gives 10-12 dropped, 12-15 kept and 15-20 dropped. An empty
    // stretch yields no part.
    while (at < end) {
      while (range != joined.end() && range->offset + range->length <= at) ++range;
      const bool inside = range != joined.end() && range->offset <= at;
      const std::int64_t partEnd = inside
                                       ? std::min(end, range->offset + range->length)
                                       : std::min(end, range == joined.end() ? end : range->offset);
      PlannedSegment part = stretch;
      part.offset = at;
      part.length = partEnd - at;
      part.kept = inside;
      marked.push_back(std::move(part));
      at = partEnd;
    }
  }
  return marked;
}

}  // namespace kavrel
