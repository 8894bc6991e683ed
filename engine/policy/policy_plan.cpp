#include "engine/policy/policy_plan.h"

#include <algorithm>
#include <optional>

#include "engine/colour_signs.h"
#include "engine/designed/clean_jpg.h"
#include "engine/designed/designed_policy.h"
#include "engine/policy/exif_orientation.h"
#include "engine/policy/marker_walk.h"
#include "engine/policy/mpf_index.h"
#include "engine/policy/policy_planner.h"
#include "engine/policy/segment_kinds.h"
#include "engine/policy/span_file.h"

namespace kavrel {

namespace {

constexpr std::string_view kUnreadable = "the file could not be read";

// One piece of the cleaned file while it is laid out: a stretch of the source, or bytes to
// write. An MPF segment is both: its source bytes, read to have their offsets rewritten,
// written only when they changed.
struct Item {
  ByteRange source{};  // length 0: written bytes only
  std::vector<std::uint8_t> written{};
  SegmentKind kind = SegmentKind::kImage;  // of written bytes, and their name
  std::string name{};
  std::int64_t markerOffset = 0;  // an MPF segment's marker in the source
  bool mpf = false;
  bool rewritten = false;

  std::int64_t Size() const {
    return source.length > 0 ? source.length : static_cast<std::int64_t>(written.size());
  }
};

class PolicyPlanner {
 public:
  PolicyPlanner(BlockReader& reader, std::int64_t size, const Policy& policy)
      : reader_(reader), size_(size), policy_(policy) {}

  PolicyResult Run();

 private:
  bool Keeps(SegmentKind kind) const;
  SegmentKind KindOf(std::size_t index) const { return kinds_[index]; }
  // Lays the cleaned file out and gives its plan; nullopt when a read failed.
  std::optional<CleaningPlan> LayOut();
  // The new header: the normalised JFIF header, or SOI and the source's own JFIF segment
  // when its thumbnail is kept; SOI alone when the file gets no JFIF header.
  void LayOutHeader();
  // What the policy puts right after the header: a JFXX thumbnail, the Exif segments or the
  // orientation, the ICC profile's chunks.
  bool LayOutFront();
  // Every other kept segment where it stands, in the source's order.
  bool LayOutInPlace();
  void RewriteMpfOffsets();
  CleaningPlan Emit() const;
  // Whether the plan would write the source's own bytes; nullopt when a read failed.
  std::optional<bool> SameAsSource(const CleaningPlan& plan);
  PolicyResult Unreadable();
  // Whether a kept trailer is a motion photo's video that a dropped XMP packet names;
  // nullopt when a read failed.
  std::optional<bool> DropsMotionPhotoXmp();

  void Copy(const WalkedSegment& segment) {
    const ByteRange range{segment.offset, segment.length};
    items_.push_back({.source = range});
    kept_.push_back(range);
  }
  void Write(std::vector<std::uint8_t> bytes, SegmentKind kind, std::string name) {
    items_.push_back({.written = std::move(bytes), .kind = kind, .name = std::move(name)});
  }
  // The payload of a segment; nullopt when a read failed.
  std::optional<std::vector<std::uint8_t>> Read(std::int64_t offset, std::int64_t length) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (!reader_.ReadAt(offset, bytes)) return std::nullopt;
    return bytes;
  }

  BlockReader& reader_;
  const std::int64_t size_;
  const Policy& policy_;
  MarkerWalk walk_;
  std::vector<SegmentKind> kinds_;
  std::vector<Item> items_;
  std::vector<ByteRange> kept_;  // the source's stretches the cleaned file carries
  // Whether the cleaned file starts with a JFIF header.
  bool jfifHeader_ = true;
  PolicyResult result_;
};

bool PolicyPlanner::Keeps(SegmentKind kind) const {
  switch (kind) {
    case SegmentKind::kImage:
      return true;
    case SegmentKind::kXmp:
      return policy_.xmp;
    case SegmentKind::kIptc:
      return policy_.iptc;
    case SegmentKind::kComment:
      return policy_.comment;
    case SegmentKind::kMpf:
    case SegmentKind::kTrailer:
      return policy_.trailer;
    case SegmentKind::kIcc:
      return policy_.icc;
    case SegmentKind::kExif:
      return policy_.exif;
    case SegmentKind::kThumbnail:
      return policy_.thumbnail;
    case SegmentKind::kJfif:  // replaced by the new header
    case SegmentKind::kOtherApp:
    case SegmentKind::kPadding:
      return false;
  }
  return false;
}

PolicyResult PolicyPlanner::Run() {
  walk_ = WalkMarkers(reader_);
  result_.inputSize = size_;
  result_.outputSize = size_;
  result_.code = walk_.failure;
  if (walk_.result == MarkerWalk::Result::kNotJpeg) {
    result_.status = PolicyStatus::kNotJpeg;
    return std::move(result_);
  }
  if (walk_.result == MarkerWalk::Result::kComplete && reader_.Size() < size_) {
    walk_.result = MarkerWalk::Result::kBroken;
    walk_.problem = "the file is shorter than its size";
  }
  if (walk_.result == MarkerWalk::Result::kBroken) {
    result_.status = PolicyStatus::kBroken;
    result_.problem = walk_.problem;
    result_.segments = MarkKept(ListStretches(walk_.segments), {{0, size_}});
    return std::move(result_);
  }

  kinds_.reserve(walk_.segments.size());
  for (const WalkedSegment& segment : walk_.segments) {
    kinds_.push_back(ClassifySegment(segment).kind);
  }
  // A JFIF header says the image is YCbCr or grey: an RGB or CMYK image gets none, and
  // keeps the segments that tell its colours (the Adobe segment, always kept, and the frame).
  jfifHeader_ = JfifHeaderFits(ReadColourSigns(walk_.segments));
  std::optional<CleaningPlan> plan = LayOut();
  if (!plan) return Unreadable();
  // The header's APP0 segment makes a file that has none 18 bytes longer. Where less than
  // that goes, the file is cleaned without one, rather than grown or left with what it
  // should lose still in it.
  const bool hadJfif = std::any_of(walk_.segments.begin(), walk_.segments.end(),
                                   [](const WalkedSegment& s) { return JfifFieldsEnd(s) > 0; });
  if (jfifHeader_ && !hadJfif && plan->OutputSize() >= size_) {
    jfifHeader_ = false;
    plan = LayOut();
    if (!plan) return Unreadable();
  }
  const std::optional<bool> same = SameAsSource(*plan);
  if (!same) return Unreadable();
  if (*same || plan->OutputSize() >= size_) {
    // The file stays as it is: nothing of it goes, though a segment (the orientation's)
    // may be one the plan would have written anew; a result that is no smaller is no
    // cleaning either.
    result_.status = PolicyStatus::kAlreadyClean;
    result_.segments = MarkKept(ListStretches(walk_.segments), {{0, size_}});
    return std::move(result_);
  }
  result_.segments = MarkKept(ListStretches(walk_.segments), kept_);
  if (policy_.trailer && !policy_.xmp) {
    const std::optional<bool> motion = DropsMotionPhotoXmp();
    if (!motion) return Unreadable();
    result_.motionPhotoXmpDropped = *motion;
  }
  result_.status = PolicyStatus::kCleanable;
  result_.outputSize = plan->OutputSize();
  result_.plan = std::move(*plan);
  return std::move(result_);
}

std::optional<CleaningPlan> PolicyPlanner::LayOut() {
  items_.clear();
  kept_.clear();
  result_.orientation = 0;
  LayOutHeader();
  if (!LayOutFront() || !LayOutInPlace()) return std::nullopt;
  RewriteMpfOffsets();
  return Emit();
}

PolicyResult PolicyPlanner::Unreadable() {
  PolicyResult result;
  result.code = reader_.Failure();
  result.status = PolicyStatus::kBroken;
  result.problem = std::string(kUnreadable);
  result.inputSize = size_;
  result.outputSize = size_;
  result.segments = MarkKept(ListStretches(walk_.segments), {{0, size_}});
  return result;
}

std::optional<bool> PolicyPlanner::DropsMotionPhotoXmp() {
  const bool trailer =
      std::find(kinds_.begin(), kinds_.end(), SegmentKind::kTrailer) != kinds_.end();
  if (!trailer) return false;
  for (std::size_t i = 0; i < walk_.segments.size(); ++i) {
    if (KindOf(i) != SegmentKind::kXmp) continue;
    const WalkedSegment& segment = walk_.segments[i];
    const std::optional<std::vector<std::uint8_t>> payload =
        Read(segment.PayloadOffset(), segment.PayloadLength());
    if (!payload) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(payload->data()), payload->size());
    // Google's and Samsung's motion photos name their video so: GCamera:MotionPhoto,
    // GCamera:MicroVideo and its offset.
    if (text.find("MotionPhoto") != std::string_view::npos ||
        text.find("MicroVideo") != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

void PolicyPlanner::LayOutHeader() {
  kept_.push_back({0, 2});  // SOI: the header starts with it
  if (!jfifHeader_) {
    items_.push_back({.source = {0, 2}});
    return;
  }
  const auto jfif = std::find_if(walk_.segments.begin(), walk_.segments.end(),
                                 [](const WalkedSegment& s) { return JfifFieldsEnd(s) > 0; });
  // A source without a JFIF header gets version 1.1, no units, a density of 1 x 1.
  HeaderRecord record = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1};
  if (jfif == walk_.segments.end()) {
    const HeaderRecord header = NormaliseHeader(record);
    Write({header.begin(), header.end()}, SegmentKind::kJfif, std::string(kHeaderPieceName));
    return;
  }
  const std::span<const std::uint8_t> fields = jfif->Head().first(kJfifFieldsSize);
  std::copy(fields.begin(), fields.end(), record.begin() + 6);
  const std::int64_t thumbnailPixels = 3 * std::int64_t{fields[12]} * fields[13];
  const bool wholeThumbnail =
      thumbnailPixels > 0 &&
      jfif->PayloadLength() == static_cast<std::int64_t>(kJfifFieldsSize) + thumbnailPixels;
  if (policy_.thumbnail && wholeThumbnail) {
    Write({0xFF, 0xD8}, SegmentKind::kJfif, "SOI");
    const ByteRange segment{jfif->markerOffset, jfif->End() - jfif->markerOffset};
    items_.push_back({.source = segment});
    kept_.push_back({jfif->offset, jfif->length});
    return;
  }
  const HeaderRecord header = NormaliseHeader(record);
  Write({header.begin(), header.end()}, SegmentKind::kJfif, std::string(kHeaderPieceName));
  kept_.push_back({jfif->offset, JfifFieldsEnd(*jfif) - jfif->offset});
}

bool PolicyPlanner::LayOutFront() {
  auto each = [&](SegmentKind kind, auto&& action) {
    for (std::size_t i = 1; i < walk_.segments.size(); ++i) {
      if (KindOf(i) == kind && !action(walk_.segments[i])) return false;
    }
    return true;
  };
  auto copy = [&](const WalkedSegment& segment) {
    Copy(segment);
    return true;
  };
  // A JFXX thumbnail belongs right after the JFIF header.
  if (policy_.thumbnail) each(SegmentKind::kThumbnail, copy);
  if (policy_.exif) {
    each(SegmentKind::kExif, copy);
  } else if (policy_.orientation) {
    // Viewers read the markers up to the first scan only: an orientation standing after it
    // (between a progressive image's scans) turns nothing, and kept it would turn the picture.
    std::int64_t firstScan = size_;
    for (const WalkedSegment& segment : walk_.segments) {
      if (segment.type == StretchType::kSegment && segment.marker == 0xDA) {
        firstScan = segment.offset;
        break;
      }
    }
    bool found = false;
    const bool read = each(SegmentKind::kExif, [&](const WalkedSegment& segment) {
      if (found || segment.offset > firstScan) return true;
      const auto payload = Read(segment.PayloadOffset(), segment.PayloadLength());
      if (!payload) return false;
      const int orientation = ExifOrientation(*payload);
      found = orientation != 0;
      if (orientation > 1) {
        Write(OrientationSegment(orientation), SegmentKind::kExif, "APP1 Exif");
        result_.orientation = orientation;
      }
      return true;
    });
    if (!read) return false;
  }
  if (policy_.icc) each(SegmentKind::kIcc, copy);
  return true;
}

bool PolicyPlanner::LayOutInPlace() {
  for (std::size_t i = 1; i < walk_.segments.size(); ++i) {
    const SegmentKind kind = KindOf(i);
    const bool placedInFront =
        kind == SegmentKind::kThumbnail || kind == SegmentKind::kExif || kind == SegmentKind::kIcc;
    if (placedInFront || !Keeps(kind)) continue;
    const WalkedSegment& segment = walk_.segments[i];
    if (kind != SegmentKind::kMpf) {
      Copy(segment);
      continue;
    }
    std::optional<std::vector<std::uint8_t>> bytes = Read(segment.offset, segment.length);
    if (!bytes) return false;
    const ByteRange range{segment.offset, segment.length};
    items_.push_back({.source = range,
                      .written = std::move(*bytes),
                      .kind = kind,
                      .name = ClassifySegment(segment).name,
                      .markerOffset = segment.markerOffset,
                      .mpf = true});
    kept_.push_back(range);
  }
  return true;
}

void PolicyPlanner::RewriteMpfOffsets() {
  if (std::none_of(items_.begin(), items_.end(), [](const Item& item) { return item.mpf; })) {
    return;
  }
  // Where each copied stretch lands, by its source offset: the stretches never overlap, so a
  // source offset lies in the last one that starts at or before it, if in any.
  struct Landing {
    std::int64_t source = 0;
    std::int64_t length = 0;
    std::int64_t written = 0;
  };
  std::vector<std::int64_t> writtenAt;
  std::vector<Landing> landings;
  std::int64_t at = 0;
  for (const Item& item : items_) {
    writtenAt.push_back(at);
    if (item.source.length > 0) landings.push_back({item.source.offset, item.source.length, at});
    at += item.Size();
  }
  std::sort(landings.begin(), landings.end(),
            [](const Landing& a, const Landing& b) { return a.source < b.source; });
  auto moved = [&](std::int64_t offset) -> std::optional<std::int64_t> {
    const auto after = std::upper_bound(
        landings.begin(), landings.end(), offset,
        [](std::int64_t value, const Landing& landing) { return value < landing.source; });
    if (after == landings.begin()) return std::nullopt;
    const Landing& landing = *(after - 1);
    if (offset - landing.source >= landing.length) return std::nullopt;
    return landing.written + (offset - landing.source);
  };
  // The walk of a complete file ends with EOI or with EOI and the trailer.
  const auto endOfImage = std::find_if(
      walk_.segments.rbegin(), walk_.segments.rend(),
      [](const WalkedSegment& segment) { return segment.type == StretchType::kMarker; });
  const std::int64_t imageEnd = endOfImage->End();
  MpfMove move{.imageEnd = imageEnd,
               .writtenImageEnd = moved(imageEnd - 1).value_or(imageEnd - 1) + 1,
               .moved = moved};
  for (std::size_t i = 0; i < items_.size(); ++i) {
    Item& item = items_[i];
    if (!item.mpf) continue;
    const std::int64_t fill = item.markerOffset - item.source.offset;
    move.segmentAt = item.markerOffset;
    move.writtenAt = writtenAt[i] + fill;
    item.rewritten =
        RewriteMpfIndex(std::span(item.written).subspan(static_cast<std::size_t>(fill)), move);
  }
}

CleaningPlan PolicyPlanner::Emit() const {
  CleaningPlan plan;
  for (const Item& item : items_) {
    if (item.source.length > 0 && !item.rewritten) {
      plan.Copy(item.source);
    } else {
      plan.Write(item.written, item.kind, item.name);
    }
  }
  return plan;
}

std::optional<bool> PolicyPlanner::SameAsSource(const CleaningPlan& plan) {
  std::int64_t at = 0;
  for (const PlanPiece& piece : plan.pieces) {
    if (piece.IsCopy()) {
      if (piece.copied.offset != at) return false;
    } else {
      if (piece.Size() > size_ - at) return false;
      const std::optional<std::vector<std::uint8_t>> there = Read(at, piece.Size());
      if (!there) return std::nullopt;
      if (*there != piece.written) return false;
    }
    at += piece.Size();
  }
  return at == size_;
}

}  // namespace

PolicyResult PlanFromReader(BlockReader& reader, std::int64_t size, const Policy& policy) {
  return PolicyPlanner(reader, size, policy).Run();
}

PolicyResult PlanWithPolicy(File& source, std::int64_t size, const Policy& policy) {
  if (policy.designed) return PlanDesignedCut(source, size);
  BlockReader reader(source, size);
  return PlanFromReader(reader, size, policy);
}

PolicyResult PlanWithPolicy(std::span<const std::uint8_t> file, const Policy& policy) {
  const auto size = static_cast<std::int64_t>(file.size());
  if (policy.designed) {
    SpanFile source(file);
    return PlanDesignedCut(source, size);
  }
  BlockReader reader(file);
  return PlanFromReader(reader, size, policy);
}

std::string_view SegmentKindName(SegmentKind kind) {
  switch (kind) {
    case SegmentKind::kJfif:
      return "jfif";
    case SegmentKind::kThumbnail:
      return "thumbnail";
    case SegmentKind::kExif:
      return "exif";
    case SegmentKind::kXmp:
      return "xmp";
    case SegmentKind::kIcc:
      return "icc";
    case SegmentKind::kMpf:
      return "mpf";
    case SegmentKind::kIptc:
      return "iptc";
    case SegmentKind::kComment:
      return "comment";
    case SegmentKind::kOtherApp:
      return "other";
    case SegmentKind::kImage:
      return "image";
    case SegmentKind::kTrailer:
      return "trailer";
    case SegmentKind::kPadding:
      return "padding";
  }
  return "other";
}

}  // namespace kavrel
