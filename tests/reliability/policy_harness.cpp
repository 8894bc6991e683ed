/*
 * Checks what the policy planner makes of one file against models and rules worked out here, and
 * collects each disagreement as a line of text instead of stopping at the first. CheckEveryPolicy
 * sends the file through one Checker, once for each named policy and once for the designed cut.
 * For a policy, the plan is compared with one read in small blocks and with a bytewise walk; then
 * the kept stretches are checked, the plan is applied, and its output is planned again. The order
 * matters: stretches are cut out of the source only after Covers has found them to lie within it.
 */
#include "tests/reliability/policy_harness.h"

#include <algorithm>
#include <cstring>

#include "engine/cleaning_plan.h"
#include "engine/colour_signs.h"
#include "engine/designed/designed_policy.h"
#include "engine/designed/edition.h"
#include "engine/policy/block_reader.h"
#include "engine/policy/exif_orientation.h"
#include "engine/policy/marker_walk.h"
#include "engine/policy/mpf_index.h"
#include "engine/policy/policy_planner.h"
#include "engine/policy/span_file.h"
#include "platform/memory/memory_file_services.h"
#include "tests/support/metadata_segments.h"
#include "tests/support/recording_reporter.h"

namespace kavrel::reliability {

namespace {

// Odd enough that markers, lengths and identifiers fall across the block boundaries.
constexpr std::size_t kSmallBlock = 13;

// The signs a decoder reads the colours of a file from.
ColourSigns SignsOf(std::span<const std::uint8_t> file) {
  BlockReader reader(file);
  return ReadColourSigns(WalkMarkers(reader).segments);
}

// Without a default case a compiler can warn when a status is added and not named here. The "?" is
// reached only by a value outside the enumeration.
std::string StatusName(PolicyStatus status) {
  switch (status) {
    case PolicyStatus::kCleanable:
      return "cleanable";
    case PolicyStatus::kAlreadyClean:
      return "already clean";
    case PolicyStatus::kNotJpeg:
      return "not a JPEG";
    case PolicyStatus::kBroken:
      return "broken";
  }
  return "?";
}

// KindsCarried goes through this list, so a new SegmentKind has to be added here too, or its
// stretches are not compared between source and cleaned file.
constexpr SegmentKind kAllKinds[] = {
    SegmentKind::kJfif,     SegmentKind::kThumbnail, SegmentKind::kExif,    SegmentKind::kXmp,
    SegmentKind::kIcc,      SegmentKind::kMpf,       SegmentKind::kIptc,    SegmentKind::kComment,
    SegmentKind::kOtherApp, SegmentKind::kImage,     SegmentKind::kTrailer, SegmentKind::kPadding,
};

// A view into the file, valid as long as the file's bytes are. The segment has to lie inside the
// file: subspan does not check its range, and a negative offset would turn into a huge one in the
// cast.
std::span<const std::uint8_t> Stretch(std::span<const std::uint8_t> file,
                                      const PlannedSegment& segment) {
  return file.subspan(static_cast<std::size_t>(segment.offset),
                      static_cast<std::size_t>(segment.length));
}

// Where a segment's marker code stands in its stretch: after the fill bytes and the FF.
std::size_t CodeAt(std::span<const std::uint8_t> stretch) {
  // For FF E1 this is 1, for FF FF FF E1 it is 3. A stretch of nothing but FF gives its own size,
  // which Payload has to allow for.
  return static_cast<std::size_t>(
      std::find_if(stretch.begin(), stretch.end(), [](std::uint8_t b) { return b != 0xFF; }) -
      stretch.begin());
}

// A segment's payload, after its marker and length field.
std::span<const std::uint8_t> Payload(std::span<const std::uint8_t> stretch) {
  // The three bytes skipped from the code on are the code itself and the two of the length, so FF
  // E1 hi lo puts the payload at 4. A stretch without a length field, such as the two bytes of
  // EOI, is cut short by the min and gives an empty payload instead of a range past its end.
  return stretch.subspan(std::min(stretch.size(), CodeAt(stretch) + 3));
}

// The stretches of one kind, each on its own, in file order.
std::vector<Bytes> EachStretch(std::span<const std::uint8_t> file,
                               const std::vector<PlannedSegment>& segments, SegmentKind kind,
                               bool keptOnly) {
  // The stretches are copied and kept apart, so that the caller can sort them; StretchBytes joins
  // them and loses where one ends.
  std::vector<Bytes> stretches;
  for (const PlannedSegment& segment : segments) {
    if (segment.kind != kind || (keptOnly && !segment.kept)) continue;
    const auto stretch = Stretch(file, segment);
    stretches.emplace_back(stretch.begin(), stretch.end());
  }
  return stretches;
}

// What the walk must find, worked out on the whole content one byte at a time: the
// stretches' ends, in order, and whether the chain reaches EOI.
struct ModelWalk {
  PolicyStatus status = PolicyStatus::kNotJpeg;  // kNotJpeg, kBroken, or kCleanable: complete
  // The starts need no storing: each stretch begins where the one before ended, the first at 0.
  std::vector<std::int64_t> ends;
};

// Once SOI is seen the status is kBroken, and only reaching EOI changes it, so each early return
// below means a chain that breaks off, with the ends found so far. For FF D8 FF E0 00 10 and 14
// more bytes the ends are 2 and 20.
ModelWalk WalkModel(std::span<const std::uint8_t> file) {
  const auto size = static_cast<std::int64_t>(file.size());
  auto at = [&](std::int64_t offset) { return file[static_cast<std::size_t>(offset)]; };
  ModelWalk walk;
  if (size < 2 || at(0) != 0xFF || at(1) != 0xD8) return walk;
  walk.status = PolicyStatus::kBroken;
  walk.ends.push_back(2);
  std::int64_t position = 2;
  bool sawScan = false;
  for (;;) {
    // One turn of the loop adds at most three ends: padding, EOI and the trailer, or padding, SOS
    // and the scan's data. Asking for that room beforehand keeps the count within kMostStretches;
    // a file that needs more counts as broken.
    if (walk.ends.size() + 3 > kMostStretches) return walk;
    const std::int64_t padding = position;
    while (position < size && at(position) == 0) ++position;
    // Zeros between segments are a stretch of their own, but only when something follows them.
    // Zeros up to the end of the file add no end and leave the chain broken.
    if (position > padding && position < size) walk.ends.push_back(position);
    if (position >= size || at(position) != 0xFF) return walk;
    while (position + 1 < size && at(position + 1) == 0xFF) ++position;  // fill bytes
    if (position + 1 >= size) return walk;
    const std::uint8_t code = at(position + 1);
    // FF 00 is no marker outside a scan, a second SOI cannot stand in the chain, and an EOI before
    // any scan would end a file without an image.
    if (code == 0x00 || code == 0xD8 || (code == 0xD9 && !sawScan)) return walk;
    if (code == 0xD9) {
      // What stands after EOI is not parsed: up to the end of the file it is a single stretch, and
      // there is none when the file ends right here.
      walk.ends.push_back(position + 2);
      if (position + 2 < size) walk.ends.push_back(size);
      walk.status = PolicyStatus::kCleanable;
      return walk;
    }
    // The restart markers D0 to D7 and the code 01 are two bytes and nothing more; reading a
    // length after them would take the following bytes for one.
    const bool withoutLength = (code >= 0xD0 && code <= 0xD7) || code == 0x01;
    if (withoutLength) {
      position += 2;
      walk.ends.push_back(position);
      continue;
    }
    if (code < 0xC0 || position + 4 > size) return walk;
    // The length is stored high byte first and counts its own two bytes but not the marker: 00 10
    // is 16, so the next segment starts 18 bytes after this FF. A length below 2 could not even
    // hold itself and breaks the chain.
    const std::int64_t length = (std::int64_t{at(position + 2)} << 8) | at(position + 3);
    if (length < 2 || position + 2 + length > size) return walk;
    position += 2 + length;
    walk.ends.push_back(position);
    if (code != 0xDA) continue;
    // The scan's data: up to an FF (and its fill) that is followed by no 00 and no RSTn.
    sawScan = true;
    std::int64_t data = position;
    for (;;) {
      while (data < size && at(data) != 0xFF) ++data;
      std::int64_t after = data + 1;
      while (after < size && at(after) == 0xFF) ++after;
      // Data that runs out without a marker breaks the chain. The end of the SOS segment is
      // already recorded, the data's is not.
      if (after >= size) return walk;
      const std::uint8_t next = at(after);
      // On leaving the loop `data` still points at the first FF and not at the code, so fill bytes
      // before the marker belong to the next stretch. In 12 FF 00 34 FF FF D9 the FF 00 is stepped
      // over, and the data ends before the second FF.
      if (next != 0 && !(next >= 0xD0 && next <= 0xD7)) break;
      data = after + 1;
    }
    // A marker directly after the SOS segment means no data, and an empty stretch must not be
    // recorded: Covers refuses stretches without length.
    if (data > position) walk.ends.push_back(data);
    position = data;
  }
}

// Holds views only: the file's bytes and the report have to outlive the checker. The checks add to
// the report and mostly carry on, so one wrong plan can leave several problems behind; they break
// off where a later step would rest on what has just been found wrong.
class Checker {
 public:
  Checker(std::span<const std::uint8_t> file, HarnessReport& report)
      : file_(file), size_(static_cast<std::int64_t>(file.size())), report_(report) {}

  // Inside the class the name Policy means this method, which is why the type is written
  // kavrel::Policy throughout.
  void Policy(const NamedPolicy& named);
  void Designed();

 private:
  void Add(const std::string& where, const std::string& what) {
    report_.problems.push_back(where + ": " + what);
  }
  // Whether the stretches follow each other from 0 without gaps, up to `end` at least (the
  // whole file) or at most (a walk that ended early).
  bool Covers(const std::vector<PlannedSegment>& segments, std::int64_t end, bool whole,
              const std::string& where);
  void LeftAlone(const PolicyResult& result, const std::string& where);
  void Cleaned(const kavrel::Policy& policy, const PolicyResult& result, const std::string& where);
  void KindsCarried(const kavrel::Policy& policy, const PolicyResult& result,
                    std::span<const std::uint8_t> cleaned, const std::vector<PlannedSegment>& out,
                    const std::string& where);
  void MpfCarried(std::span<const std::uint8_t> cleaned, const std::vector<PlannedSegment>& in,
                  const std::vector<PlannedSegment>& out, const std::string& where);
  void ReadInBlocks(const kavrel::Policy& policy, const PolicyResult& inMemory,
                    const std::string& where);
  void WalkedAsTheModel(const PolicyResult& result, const std::string& where);
  // What the policy keeps of each stretch, by its kind alone.
  void KeptByThePolicy(const kavrel::Policy& policy, const PolicyResult& result,
                       const std::string& where);

  std::span<const std::uint8_t> file_;
  // Signed like the offsets and lengths of the stretches, so that they compare without conversions
  // and a negative one shows as such.
  std::int64_t size_;
  HarnessReport& report_;
};

bool Checker::Covers(const std::vector<PlannedSegment>& segments, std::int64_t end, bool whole,
                     const std::string& where) {
  std::int64_t at = 0;
  for (const PlannedSegment& segment : segments) {
    // Stops at the first gap, overlap or empty stretch, since each stretch after it would be out
    // of step as well.
    if (segment.offset != at || segment.length <= 0) {
      Add(where, "the stretch \"" + segment.name + "\" at " + std::to_string(segment.offset) +
                     " does not follow the one before, which ended at " + std::to_string(at));
      return false;
    }
    at += segment.length;
  }
  // With a file of 100 bytes, a whole cover has to end at exactly 100, while a walk that ended
  // early may stop at 60 but not at 101. An empty list therefore passes for a broken file.
  if (whole ? at != end : at > end) {
    Add(where,
        "the stretches end at " + std::to_string(at) + ", the file at " + std::to_string(end));
    return false;
  }
  return true;
}

// Covers the two statuses that end without cleaning. A file that is no JPEG must lack the SOI and
// have no stretches. A broken one has to say why, and its stretches may end early but must all be
// marked as kept, since nothing is going to be removed.
void Checker::LeftAlone(const PolicyResult& result, const std::string& where) {
  if (!result.plan.pieces.empty()) Add(where, "a file left alone has a plan");
  if (result.outputSize != size_) Add(where, "a file left alone changes its size");
  if (result.status == PolicyStatus::kNotJpeg) {
    if (size_ >= 2 && file_[0] == 0xFF && file_[1] == 0xD8) {
      Add(where, "a file that starts with SOI is said to be no JPEG");
    }
    if (!result.segments.empty()) Add(where, "a file that is no JPEG has stretches");
    return;
  }
  if (result.problem.empty()) Add(where, "a broken file without a problem text");
  Covers(result.segments, size_, false, where);
  for (const PlannedSegment& segment : result.segments) {
    if (!segment.kept) Add(where, "a file left alone drops \"" + segment.name + "\"");
  }
}

void Checker::Policy(const NamedPolicy& named) {
  const std::string& where = named.name;
  const PolicyResult result = PlanWithPolicy(file_, named.policy);
  ++report_.runs;
  if (result.inputSize != size_) Add(where, "input size " + std::to_string(result.inputSize));
  // These two run before the status is looked at, because reading in blocks and walking the
  // markers have to agree on broken files just as on whole ones.
  ReadInBlocks(named.policy, result, where);
  WalkedAsTheModel(result, where);
  switch (result.status) {
    case PolicyStatus::kNotJpeg:
    case PolicyStatus::kBroken:
      LeftAlone(result, where);
      return;
    case PolicyStatus::kAlreadyClean:
      if (!result.plan.pieces.empty()) Add(where, "an already clean file has a plan");
      if (result.outputSize != size_) Add(where, "an already clean file changes its size");
      break;
    case PolicyStatus::kCleanable:
      for (const PlanPiece& piece : result.plan.pieces) {
        const bool inside = piece.IsCopy() ? piece.copied.offset >= 0 &&
                                                 piece.copied.offset + piece.copied.length <= size_
                                           : !piece.written.empty();
        if (!inside) {
          Add(where, "a piece outside the source: " + std::to_string(piece.copied.offset) + " + " +
                         std::to_string(piece.copied.length));
          // Goes no further: applying this plan would copy from outside the source.
          return;
        }
      }
      if (result.outputSize != result.plan.OutputSize()) {
        Add(where, "output size " + std::to_string(result.outputSize) + ", the plan's " +
                       std::to_string(result.plan.OutputSize()));
      }
      break;
  }
  // The checks after this cut each stretch out of the file, so they run only when the stretches
  // are known to fill it exactly.
  if (!Covers(result.segments, size_, true, where)) return;
  KeptByThePolicy(named.policy, result, where);
  Cleaned(named.policy, result, where);
}

void Checker::WalkedAsTheModel(const PolicyResult& result, const std::string& where) {
  const ModelWalk model = WalkModel(file_);
  // The model knows only whether the chain reaches EOI, not whether there is anything to remove,
  // so its kCleanable stands for both kCleanable and kAlreadyClean. The other two statuses have to
  // match as they are.
  const bool complete =
      result.status == PolicyStatus::kCleanable || result.status == PolicyStatus::kAlreadyClean;
  const bool sameEnding =
      model.status == PolicyStatus::kCleanable ? complete : result.status == model.status;
  // A JFIF segment's thumbnail is a stretch of its own; the model walks segments only.
  std::vector<std::int64_t> ends;
  for (const PlannedSegment& segment : result.segments) {
    // Joins the pixels to the JFIF segment before them: stretches ending at 2, 20 and 50, the last
    // one the thumbnail, become 2 and 50, which is how the model counts them.
    if (segment.name == "JFIF thumbnail" && !ends.empty()) ends.pop_back();
    ends.push_back(segment.offset + segment.length);
  }
  // The lists are compared end by end, but the message gives only their sizes; equal counts in it
  // mean that an end stands in another place.
  if (!sameEnding || ends != model.ends) {
    Add(where, "the walk ends as " + StatusName(result.status) + " after " +
                   std::to_string(ends.size()) + " stretches, the model's as " +
                   StatusName(model.status) + " after " + std::to_string(model.ends.size()));
  }
}

void Checker::KeptByThePolicy(const kavrel::Policy& policy, const PolicyResult& result,
                              const std::string& where) {
  bool headerFound = false;  // the first JFIF segment with all its fields gives the header
  bool wholeThumbnail = false;
  // A cleaned file without a JFIF header (its colours are no YCbCr) carries no JFIF fields.
  bool headerWritten = true;
  // Only a cleanable result has a plan whose output can show whether a header was written. The
  // identifier is looked for at 6, after SOI, the marker and the length, so its five bytes need a
  // file of at least 11.
  if (result.status == PolicyStatus::kCleanable) {
    const Bytes cleaned = ApplyPlan(result.plan, file_);
    headerWritten = cleaned.size() >= 11 && cleaned[2] == 0xFF && cleaned[3] == 0xE0 &&
                    std::memcmp(cleaned.data() + 6, "JFIF\0", 5) == 0;
  }
  for (const PlannedSegment& segment : result.segments) {
    bool kept = false;
    switch (segment.kind) {
      case SegmentKind::kJfif: {
        const auto payload = Payload(Stretch(file_, segment));
        // Fourteen bytes are the JFIF fields up to and including the thumbnail's width and height.
        // A shorter segment, or a second one after the header was found, is expected to be
        // dropped.
        kept = !headerFound && payload.size() >= 14 && headerWritten;
        if (kept) {
          headerFound = true;
          wholeThumbnail = 3 * payload[12] * payload[13] > 0;
        }
        break;
      }
      case SegmentKind::kThumbnail:
        // The JFIF header's own pixels stay when they are all there, the header taking them.
        kept = policy.thumbnail;
        if (segment.name == "JFIF thumbnail") {
          // The address of the loop's element gives its index in the vector, and the stretch
          // before it holds the JFIF fields. This relies on a JFIF thumbnail never being the first
          // stretch.
          const auto& fields =
              result.segments[static_cast<std::size_t>(&segment - &result.segments[0]) - 1];
          const auto payload = Payload(Stretch(file_, fields));
          // Three bytes for each pixel: a width of 10 and a height of 8 ask for exactly 240.
          // Pixels cut short, or with bytes to spare, are expected to go even when the policy
          // keeps thumbnails.
          kept = kept && wholeThumbnail && fields.kept &&
                 segment.length == 3 * std::int64_t{payload[12]} * payload[13];
        }
        break;
      case SegmentKind::kImage:
        kept = true;
        break;
      case SegmentKind::kIcc:
        kept = policy.icc;
        break;
      case SegmentKind::kExif:
        kept = policy.exif;
        break;
      case SegmentKind::kXmp:
        kept = policy.xmp;
        break;
      case SegmentKind::kIptc:
        kept = policy.iptc;
        break;
      case SegmentKind::kComment:
        kept = policy.comment;
        break;
      // The MPF index points at images after EOI, so it stays or goes with the trailer.
      case SegmentKind::kMpf:
      case SegmentKind::kTrailer:
        kept = policy.trailer;
        break;
      // No switch of the policy speaks for these, so `kept` stays false and they are dropped by
      // each policy.
      case SegmentKind::kOtherApp:
      case SegmentKind::kPadding:
        break;
    }
    // An already clean file stays as it is; what the policy would drop can only be the
    // orientation's own segment, which the plan writes just so.
    if (result.status == PolicyStatus::kAlreadyClean && !kept && segment.kept) {
      const auto stretch = Stretch(file_, segment);
      const Bytes orientation =
          testing::MinimalOrientationSegment(static_cast<std::uint8_t>(result.orientation));
      // The exception is narrow: an Exif segment, under a policy that drops Exif, equal byte for
      // byte to the one that would be written for this orientation.
      kept = segment.kind == SegmentKind::kExif && !policy.exif &&
             Bytes(stretch.begin(), stretch.end()) == orientation;
    }
    if (segment.kept != kept) {
      Add(where, "\"" + segment.name + "\" at " + std::to_string(segment.offset) +
                     (segment.kept ? " kept" : " dropped") + " against the policy");
    }
  }
}

// Puts the cleaned file through the planner a second time: a cleaning that leaves more to clean
// has missed something. The checks after that rest on the stretches of this second result, so they
// are skipped when it is not already clean.
void Checker::Cleaned(const kavrel::Policy& policy, const PolicyResult& result,
                      const std::string& where) {
  const Bytes cleaned = result.status == PolicyStatus::kCleanable
                            ? ApplyPlan(result.plan, file_)
                            : Bytes(file_.begin(), file_.end());
  if (result.status == PolicyStatus::kCleanable && cleaned == Bytes(file_.begin(), file_.end())) {
    Add(where, "a cleanable file's plan writes it as it is");
  }
  const PolicyResult again = PlanWithPolicy(cleaned, policy);
  if (again.status != PolicyStatus::kAlreadyClean) {
    Add(where, "cleaned again: " + StatusName(again.status) + " " + again.problem);
    return;
  }
  // The JFIF header first, normalised unless the thumbnail inside it is kept; none where the
  // components are not grey or YCbCr, and none where a file without one would not get
  // smaller by 20 bytes for it. Either way the colours read as the source's.
  static constexpr std::uint8_t kStart[] = {0xFF, 0xD8, 0xFF, 0xE0};
  const bool jfifFirst = cleaned.size() >= 20 && std::equal(kStart, kStart + 4, cleaned.begin()) &&
                         std::memcmp(cleaned.data() + 6, "JFIF\0", 5) == 0;
  // Bytes 4 and 5 are the length, 16 when no pixels follow; bytes 18 and 19 are the thumbnail's
  // width and height, the last of the 20 bytes that SOI and a bare header take.
  const bool normalised =
      jfifFirst && cleaned[4] == 0 && cleaned[5] == 16 && cleaned[18] == 0 && cleaned[19] == 0;
  const ColourSigns before = SignsOf(file_);
  const ColourSigns after = SignsOf(cleaned);
  const bool headerWanted = JfifHeaderFits(before);
  // The header segment takes 18 bytes. A source of 1000 bytes without one, cleaned to 985, would
  // come to 1003 with it, so doing without is accepted; cleaned to 981 it would be 999, and the
  // header is expected.
  const bool headerDidNotPay = !before.jfif && cleaned.size() + 18 >= file_.size() && !jfifFirst;
  // A file the plan would make no smaller stays as it is, its header wherever it stands.
  const bool leftAsItIs = result.status == PolicyStatus::kAlreadyClean;
  if (headerWanted && !headerDidNotPay && !leftAsItIs &&
      (!jfifFirst || (!normalised && !policy.thumbnail))) {
    Add(where, "the cleaned file does not start with the normalised JFIF header");
  }
  if (!headerWanted && after.jfif) {
    Add(where, "the cleaned file has a JFIF header, though its components are no YCbCr or grey");
  }
  // Compares the colour space a decoder would arrive at, not the segments that lead to it, since
  // the plan may add or drop a JFIF header as long as the reading stays the same.
  if (DecodedColourSpace(after) != DecodedColourSpace(before)) {
    Add(where, "the cleaned file's colours read otherwise than the source's");
  }
  KindsCarried(policy, result, cleaned, again.segments, where);
}

// Compares, kind by kind, the source's kept stretches with all those of the cleaned file, so that
// both a lost and an added stretch show.
void Checker::KindsCarried(const kavrel::Policy& policy, const PolicyResult& result,
                           std::span<const std::uint8_t> cleaned,
                           const std::vector<PlannedSegment>& out, const std::string& where) {
  for (const SegmentKind kind : kAllKinds) {
    // The header and the rewritten segments are checked on their own below.
    if (kind == SegmentKind::kJfif || kind == SegmentKind::kMpf) continue;
    // With Exif dropped, the cleaned file may still carry a newly written orientation segment,
    // which has no counterpart among the kept stretches; it is checked further down.
    if (kind == SegmentKind::kExif && !policy.exif) continue;
    bool same =
        StretchBytes(file_, result.segments, kind, true) == StretchBytes(cleaned, out, kind, false);
    if (kind == SegmentKind::kThumbnail) {
      // The JFIF header's own thumbnail comes first, wherever a JFXX segment stood.
      std::vector<Bytes> kept = EachStretch(file_, result.segments, kind, true);
      std::vector<Bytes> carried = EachStretch(cleaned, out, kind, false);
      std::sort(kept.begin(), kept.end());
      // Sorting both lists takes the order out of the comparison while still telling apart
      // different, missing or doubled thumbnails.
      std::sort(carried.begin(), carried.end());
      same = kept == carried;
    }
    if (!same)
      Add(where, "the " + std::string(SegmentKindName(kind)) +
                     " stretches differ from the source's kept ones");
  }
  const auto count = [&](SegmentKind kind) {
    return std::count_if(out.begin(), out.end(),
                         [&](const PlannedSegment& segment) { return segment.kind == kind; });
  };
  // One header where the cleaned file was given one; a file left as it is keeps its own.
  const bool headerWanted = JfifHeaderFits(SignsOf(file_));
  const bool headerWritten = SignsOf(cleaned).jfif;
  if (result.status != PolicyStatus::kAlreadyClean &&
      count(SegmentKind::kJfif) != (headerWanted && headerWritten ? 1 : 0))
    Add(where, "the cleaned file has " + std::to_string(count(SegmentKind::kJfif)) +
                   " JFIF headers, not " + std::to_string(headerWanted && headerWritten ? 1 : 0));
  if (!policy.exif) {
    // Only the orientation's own segment, when the source has an orientation other than 1
    // before its first scan (viewers read no further for it).
    int orientation = 0;
    for (const PlannedSegment& segment : result.segments) {
      if (segment.name == "SOS") break;
      // The first Exif segment that yields an orientation decides; one that yields 0 leaves the
      // search to the next.
      if (segment.kind != SegmentKind::kExif || orientation != 0) continue;
      orientation = ExifOrientation(Payload(Stretch(file_, segment)));
    }
    // An orientation of 6 has to be carried over. For 1, which means the image already stands
    // upright, nothing is written and 0 is expected, as it is when the policy does not ask for the
    // orientation.
    const int expected = policy.orientation && orientation > 1 ? orientation : 0;
    if (result.orientation != expected) {
      Add(where, "orientation " + std::to_string(result.orientation) + " instead of " +
                     std::to_string(expected));
    }
    const Bytes exif = StretchBytes(cleaned, out, SegmentKind::kExif, false);
    const Bytes wanted =
        expected > 0 ? testing::MinimalOrientationSegment(static_cast<std::uint8_t>(expected))
                     : Bytes{};
    if (exif != wanted) Add(where, "the cleaned file's Exif is not just the orientation");
  }
  MpfCarried(cleaned, result.segments, out, where);
}

// Offsets in an MPF index count from the TIFF header inside its own segment, so removing bytes
// before or after that segment makes them wrong unless they are rewritten. This follows the
// entries of source and cleaned file to the bytes they point at and compares those.
void Checker::MpfCarried(std::span<const std::uint8_t> cleaned,
                         const std::vector<PlannedSegment>& in,
                         const std::vector<PlannedSegment>& out, const std::string& where) {
  std::vector<const PlannedSegment*> kept;
  for (const PlannedSegment& segment : in) {
    if (segment.kind == SegmentKind::kMpf && segment.kept) kept.push_back(&segment);
  }
  std::vector<const PlannedSegment*> carried;
  for (const PlannedSegment& segment : out) {
    if (segment.kind == SegmentKind::kMpf) carried.push_back(&segment);
  }
  // The segments are paired by their position in the two lists, which makes sense only when there
  // are equally many.
  if (kept.size() != carried.size()) {
    Add(where, std::to_string(carried.size()) + " MPF segments for " + std::to_string(kept.size()));
    return;
  }
  // Without a trailer this is the file's size, so no entry can point behind it and the images are
  // passed over in the loop below.
  auto trailerStart = [](const std::vector<PlannedSegment>& segments, std::int64_t size) {
    const bool trailer = !segments.empty() && segments.back().kind == SegmentKind::kTrailer;
    return trailer ? segments.back().offset : size;
  };
  const std::int64_t sourceTrailer = trailerStart(in, size_);
  const auto cleanedSize = static_cast<std::int64_t>(cleaned.size());
  const std::int64_t cleanedTrailer = trailerStart(out, cleanedSize);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // Fill bytes before the marker stay with it; the TIFF header follows "MPF\0".
    const auto source = Stretch(file_, *kept[i]);
    const auto written = Stretch(cleaned, *carried[i]);
    const auto before = MpfEntries(Payload(source));
    const auto after = MpfEntries(Payload(written));
    // Only the numbers in the entries may change. With another count or length, the entries could
    // not be compared one with one.
    if (before.size() != after.size() || source.size() != written.size()) {
      Add(where, "an MPF index changed its shape");
      continue;
    }
    const auto header = static_cast<std::int64_t>(3 + kMpfHeaderInPayload);
    // For a segment at 1000 without fill bytes the code stands at 1001 and the payload at 1004;
    // the TIFF header comes after the identifier in that payload.
    const std::int64_t sourceHeader =
        kept[i]->offset + static_cast<std::int64_t>(CodeAt(source)) + header;
    const std::int64_t writtenHeader =
        carried[i]->offset + static_cast<std::int64_t>(CodeAt(written)) + header;
    // The first image is the file up to its EOI: its size follows the cleaning.
    auto imageEnd = [](const std::vector<PlannedSegment>& segments) {
      for (auto segment = segments.rbegin(); segment != segments.rend(); ++segment) {
        if (segment->name == "EOI") return segment->offset + segment->length;
      }
      return std::int64_t{0};
    };
    // Holds the cleaned index to the right size only when the source's own entry was right; an
    // index that never matched its file is not expected to be corrected.
    if (!before.empty() && before[0].offset == 0 && before[0].size == imageEnd(in) &&
        after[0].size != imageEnd(out)) {
      Add(where, "the MPF index gives the first image " + std::to_string(after[0].size) +
                     " bytes, not " + std::to_string(imageEnd(out)));
    }
    for (std::size_t image = 0; image < before.size(); ++image) {
      // An offset of 0 stands for the first image, which was dealt with above.
      if (before[image].offset == 0) continue;
      const std::int64_t from = sourceHeader + before[image].offset;
      if (from < sourceTrailer || from >= size_) continue;  // no image of the trailer
      const std::int64_t to = writtenHeader + after[image].offset;
      // Compares to the end of both files, so the image and all that follows it must be unchanged.
      // With the source's header at 1008 and an offset of 5000, the image is at 6008; if the
      // cleaned header is at 308 and the image has moved to 5108, the rewritten offset has to be
      // 4800. The range check comes first, so no iterator is formed outside the cleaned bytes.
      const bool same =
          to >= cleanedTrailer && to < cleanedSize &&
          std::equal(file_.begin() + from, file_.end(), cleaned.begin() + to, cleaned.end());
      if (!same)
        Add(where, "MPF image " + std::to_string(image + 1) + " is not where the index says");
    }
  }
}

// Plans the same bytes once more through a reader that holds only a small block at a time. A field
// that falls across a block boundary must not change the result, down to the problem text and the
// pieces of the plan.
void Checker::ReadInBlocks(const kavrel::Policy& policy, const PolicyResult& inMemory,
                           const std::string& where) {
  if (policy.designed) return;  // the designed scan has its own reader
  SpanFile source(file_);
  BlockReader reader(source, size_, kSmallBlock);
  const PolicyResult read = PlanFromReader(reader, size_, policy);
  const bool same = read.status == inMemory.status && read.problem == inMemory.problem &&
                    read.plan == inMemory.plan && read.segments == inMemory.segments &&
                    read.orientation == inMemory.orientation &&
                    read.outputSize == inMemory.outputSize;
  if (!same) {
    Add(where, "read in blocks of " + std::to_string(kSmallBlock) + ": " + StatusName(read.status) +
                   " " + read.problem + " instead of " + StatusName(inMemory.status) + " " +
                   inMemory.problem);
  }
}

// Checks the designed cut against a separate model of its scan, first by status and problem text,
// then by the bytes the plan makes. A wrong status ends the check, because the later ones assume
// that both sides agree on what the file is.
void Checker::Designed() {
  const std::string where = "designed";
  kavrel::Policy policy;
  policy.designed = true;
  const PolicyResult result = PlanWithPolicy(file_, policy);
  ++report_.runs;
  const ModelScan model = ModelHeaderScan(file_);
  // A cut that removes nothing (an Adobe segment before the JFIF header changing places
  // with it) is no cleaning: the file is already clean.
  const bool removesNothing = model.outcome == ScanOutcome::kCleanable && model.bytesRemoved == 0;
  const PolicyStatus status =
      removesNothing ? PolicyStatus::kAlreadyClean : DesignedStatus(model.outcome);
  const std::string problem = model.coloursWouldChange
                                  ? "its JFIF and Adobe segments disagree on its colours"
                                  : std::string(DesignedProblem(model.outcome));
  if (result.status != status || result.problem != problem) {
    Add(where, StatusName(result.status) + " \"" + result.problem + "\" for the scan's " +
                   std::string(OutcomeName(model.outcome)));
    return;
  }
  if (result.status == PolicyStatus::kNotJpeg) return;
  Covers(result.segments, size_, true, where);
  if (result.status != PolicyStatus::kCleanable) {
    if (!result.plan.pieces.empty()) Add(where, "a file the cut leaves alone has a plan");
    return;
  }
  if (ApplyPlan(result.plan, file_) != ModelCleanedFile(file_, model)) {
    Add(where, "the plan makes other bytes than the model");
  }
  // Exactly the plan the designed editions carry out, from their own scan.
  MemoryFileServices files;
  files.AddFile("/photo.jpg", file_);
  testing::RecordingReporter reporter;
  // Byte equality alone would let a plan pass that reaches the same file by other pieces. Scanning
  // the file from memory, as an edition does, and turning that scan into a plan shows whether the
  // pieces agree too.
  const ScanResult scan =
      OpenAndScan({RulesFor(Edition::kWin32Console), files, reporter, false}, "/photo.jpg").scan;
  if (scan.outcome != ScanOutcome::kCleanable || !(DesignedPlan(scan) == result.plan)) {
    Add(where, "the plan is not DesignedPlan");
  }
  if (result.outputSize != result.plan.OutputSize())
    Add(where, "the output size is not the plan's");
}

}  // namespace

// Joins the stretches of one kind into one run of bytes, so two files compare equal here even when
// the same bytes are split into stretches differently.
Bytes StretchBytes(std::span<const std::uint8_t> file, const std::vector<PlannedSegment>& segments,
                   SegmentKind kind, bool keptOnly) {
  Bytes bytes;
  for (const PlannedSegment& segment : segments) {
    if (segment.kind != kind || (keptOnly && !segment.kept)) continue;
    if (segment.offset == 0 && kind == SegmentKind::kImage) continue;  // SOI: the header's
    const auto stretch = Stretch(file, segment);
    bytes.insert(bytes.end(), stretch.begin(), stretch.end());
  }
  return bytes;
}

// Each entry sets only what differs from a default Policy, so changing a default changes what
// these policies cover. The name opens each problem line and is how a failure is traced back to
// its policy.
std::vector<NamedPolicy> CheckedPolicies() {
  std::vector<NamedPolicy> policies;
  policies.push_back({"default", {}});
  kavrel::Policy everything;
  everything.exif = everything.xmp = everything.iptc = everything.comment = everything.trailer =
      everything.thumbnail = true;
  policies.push_back({"everything kept", everything});
  kavrel::Policy nothing;
  nothing.icc = nothing.orientation = false;
  policies.push_back({"everything dropped", nothing});
  kavrel::Policy trailer;
  trailer.trailer = trailer.xmp = true;
  policies.push_back({"trailer and XMP kept", trailer});
  kavrel::Policy thumbnails;
  thumbnails.thumbnail = thumbnails.comment = thumbnails.iptc = true;
  thumbnails.icc = false;
  policies.push_back({"thumbnails, comments and IPTC kept, ICC dropped", thumbnails});
  return policies;
}

// The outcome in the report is that of the designed scan's model, whatever the policies make of
// the file. The checker writes into the local report by reference, so the report is returned only
// after the last check has run.
HarnessReport CheckEveryPolicy(std::span<const std::uint8_t> file) {
  HarnessReport report;
  report.outcome = ModelHeaderScan(file).outcome;
  Checker checker(file, report);
  for (const NamedPolicy& policy : CheckedPolicies()) checker.Policy(policy);
  checker.Designed();
  return report;
}

}  // namespace kavrel::reliability
