// Cleaning by policy: the plan the kavrel command carries out.
//
// The file is walked marker by marker without decoding anything: the segments up to the
// first start-of-scan, the entropy-coded data of each scan passed byte by byte (a stuffed
// FF 00 and the restart markers RST0-RST7 belong to it), the tables and further scans of a
// progressive or multi-scan file, up to the end-of-image marker; what follows it is the
// trailer. Every segment is given a kind, and the policy says which kinds stay. The plan
// starts with the normalised 16-byte JFIF header, so camera files without one are cleaned
// too; what the image needs to be shown as before (frame, tables, restart interval, the
// Adobe segment, the scans) always stays, byte for byte and in its order.
//
// A JFIF header tells a decoder the image is YCbCr or grey, so an image whose components
// are RGB or CMYK gets none (see colour_signs.h), and neither does a file without one that
// would grow by it: less than its APP0 segment's 18 bytes goes. A result that is not smaller than
// the source is no cleaning: the file is already clean.
//
// The cleaned file, in order: the JFIF header (with the source's fields, or 1.1, no units,
// 1 x 1 when it has none; with its thumbnail pixels only when thumbnails are kept and they
// are all there) or SOI alone, a kept JFXX thumbnail, the Exif segments when kept whole or else the
// orientation's own APP1, the ICC profile's chunks, then every other kept segment where it
// stands (the image's, XMP, IPTC, comments, the MPF index), EOI, a kept trailer. A kept MPF
// index is rewritten when the images it points to have moved.
//
// Planning reads the file and never writes; one call holds no state another call shares,
// so files may be planned on several threads at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cleaning_plan.h"
#include "platform/file_services.h"

namespace kavrel {

// A kind's name in reports, in lower case ("exif", "icc", "trailer"...): the word the kinds
// of --keep and --drop use, where there is one.
std::string_view SegmentKindName(SegmentKind kind);

// The named kinds of --keep and --drop.
struct Policy {
  bool icc = true;
  bool orientation = true;  // a minimal APP1 holding only the EXIF orientation, when not 1
  bool exif = false;        // the whole Exif segment (then no separate orientation segment)
  bool xmp = false;
  bool iptc = false;
  bool comment = false;
  bool trailer = false;  // keeps the trailer and the MPF index pointing into it
  bool thumbnail = false;
  // Exactly the designed editions' cut (kavrel32's); every other field is ignored.
  bool designed = false;
};

// One segment or stretch of the source, and what the plan does with it.
struct PlannedSegment {
  std::int64_t offset = 0;  // fill bytes (FF) before the marker included
  std::int64_t length = 0;  // marker included
  std::string name;         // "APP1 Exif", "COM", "SOF2", "SOS", "trailer", ...
  SegmentKind kind = SegmentKind::kOtherApp;
  bool kept = false;
  friend bool operator==(const PlannedSegment&, const PlannedSegment&) = default;
};

enum class PolicyStatus {
  kCleanable,     // the plan removes something
  kAlreadyClean,  // the plan would write the file as it is, or make it no smaller
  kNotJpeg,       // no start-of-image marker
  kBroken,        // the marker chain breaks off or runs past the end; left alone
};

struct PolicyResult {
  IoResult code = io::kOk;  // a read the system refused (the status is then kBroken or,
                            // for the designed cut, the scan's outcome)
  PolicyStatus status = PolicyStatus::kNotJpeg;
  std::string problem;  // for kBroken: what is wrong, in a few words
  CleaningPlan plan;    // kCleanable only
  // The stretches of the source in file order, without gaps: every segment, the scan data,
  // the trailer. For a file left alone (kBroken) the stretches walked before the walk ended,
  // all kept; for kNotJpeg none. SOI and the JFIF fields count as kept: the new header
  // carries them. A segment the plan rewrites (the MPF index) counts as kept. An already
  // clean file keeps every stretch.
  std::vector<PlannedSegment> segments;
  // The orientation (2-8) the plan writes in a minimal APP1 of its own; 0 when it writes none.
  int orientation = 0;
  // kCleanable: the trailer is kept but an XMP packet that goes names a motion photo's video
  // (GCamera:MotionPhoto, MicroVideo): galleries will no longer see a motion photo.
  bool motionPhotoXmpDropped = false;
  std::int64_t inputSize = 0;
  std::int64_t outputSize = 0;  // the cleaned file's size; inputSize when it is not cleaned
};

// Plans the cleaning of an open source of `size` bytes. Reads it from its start; the file
// stays open and its position is not relied on afterwards.
PolicyResult PlanWithPolicy(File& source, std::int64_t size, const Policy& policy);

// The same on bytes in memory, for tests and the fuzzer.
PolicyResult PlanWithPolicy(std::span<const std::uint8_t> file, const Policy& policy);

}  // namespace kavrel
