/*
 * Turns a JPEG file into a gapless list of stretches, driven by a loop in Run that calls Next with
 * the offset where the previous step stopped. Next handles padding, fill bytes and markers without
 * a length, and hands the others to Segment, which reads the length field and, after a
 * start-of-scan, has the reader find the end of the entropy-coded data. A step ends the loop
 * through Broken, OutOfBytes or Complete, which set the result in walk_. The stretches collected
 * until then stay in it.
 */
#include "engine/policy/marker_walk.h"

#include <algorithm>

#include "engine/colour_signs.h"

namespace kavrel {

namespace {

constexpr int kFill = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kTemporary = 0x01;  // TEM, a marker without a length

bool IsRestart(int code) { return code >= 0xD0 && code <= 0xD7; }
bool IsApplication(std::uint8_t code) { return code >= 0xE0 && code <= 0xEF; }
constexpr std::uint8_t kComment = 0xFE;

// Good for one Run: walk_ is moved out at its end and sawScan_ is not reset.
class Walk {
 public:
  explicit Walk(BlockReader& reader) : reader_(reader) {}
  MarkerWalk Run();

 private:
  // The outcome of one step: go on at `next`, or the walk has ended.
  struct Step {
    bool ended = false;
    std::int64_t next = 0;
  };
  Step Next(std::int64_t position);
  Step Segment(std::int64_t start, std::int64_t marker, std::uint8_t code);
  // Where the entropy-coded data from `from` on ends: the first fill byte of the marker that
  // follows it. -1 when the file ends first.
  std::int64_t EndOfScanData(std::int64_t from);

  Step Broken(std::string problem) {
    walk_.result = MarkerWalk::Result::kBroken;
    walk_.problem = std::move(problem);
    return {true, 0};
  }
  Step Complete() {
    walk_.result = MarkerWalk::Result::kComplete;
    return {true, 0};
  }
  // The problem of a walk that ran out of bytes: a refused read, or the end of the file.
  Step OutOfBytes(std::string problem) {
    // ByteAt and the scan search answer -1 both at the end of the file and after a refused read;
    // Failure tells the two apart.
    if (reader_.Failure() != io::kOk) return Broken("the file could not be read");
    return Broken(std::move(problem));
  }
  void Add(StretchType type, std::int64_t offset, std::int64_t end, std::int64_t marker = 0,
           std::uint8_t code = 0) {
    WalkedSegment segment;
    segment.type = type;
    segment.offset = offset;
    segment.length = end - offset;
    segment.markerOffset = marker;
    segment.marker = code;
    walk_.segments.push_back(segment);
  }

  BlockReader& reader_;
  MarkerWalk walk_;
  bool sawScan_ = false;
};

std::string At(std::int64_t offset) { return " at offset " + std::to_string(offset); }

MarkerWalk Walk::Run() {
  if (reader_.ByteAt(0) != kFill || reader_.ByteAt(1) != kStartOfImage) {
    // An empty or one-byte file also ends here, since ByteAt gives -1 for the missing bytes. A
    // refused read says nothing about the format, so it counts as broken instead.
    walk_.result = MarkerWalk::Result::kNotJpeg;
    if (reader_.Failure() != io::kOk) {
      walk_.result = MarkerWalk::Result::kBroken;
      walk_.problem = "the file could not be read";
    }
  } else {
    Add(StretchType::kMarker, 0, 2, 0, kStartOfImage);
    Step step{false, 2};
    while (!step.ended) step = Next(step.next);
  }
  walk_.failure = reader_.Failure();
  return std::move(walk_);
}

Walk::Step Walk::Next(std::int64_t position) {
  // Each step adds at most three stretches (padding, a segment, its scan's data).
  if (walk_.segments.size() + 3 > kMostStretches) {
    return Broken("the file has too many segments");
  }
  const std::int64_t start = position;
  while (reader_.ByteAt(position) == 0) ++position;
  if (position > start) {
    if (reader_.ByteAt(position) < 0) {
      return OutOfBytes("the file ends in zero bytes before the end-of-image marker");
    }
    Add(StretchType::kPadding, start, position);
  }
  // Kept before the fill bytes are skipped: for FF FF FF DB at 100 the segment starts at 100,
  // while `position` moves on to 102, the FF directly before the code.
  const std::int64_t segmentStart = position;
  const int first = reader_.ByteAt(position);
  if (first < 0) return OutOfBytes("the file ends before the end-of-image marker");
  if (first != kFill) return Broken("no marker where one belongs" + At(position));
  while (reader_.ByteAt(position + 1) == kFill) ++position;  // fill bytes
  const int code = reader_.ByteAt(position + 1);
  if (code < 0) return OutOfBytes("the file ends inside a marker" + At(position));
  if (code == 0) return Broken("no marker where one belongs" + At(position));
  if (code == kStartOfImage) return Broken("a second start-of-image marker" + At(position));
  if (code == kEndOfImage) {
    if (!sawScan_) return Broken("the image ends before its first scan");
    Add(StretchType::kMarker, segmentStart, position + 2, position, kEndOfImage);
    if (position + 2 < reader_.Size()) Add(StretchType::kTrailer, position + 2, reader_.Size());
    return Complete();
  }
  // Restart markers within a scan do not get here, because the search for its end counts them as
  // data; one met here stands between segments.
  if (IsRestart(code) || code == kTemporary) {
    Add(StretchType::kMarker, segmentStart, position + 2, position,
        static_cast<std::uint8_t>(code));
    return {false, position + 2};
  }
  if (code < 0xC0) {  // 02-BF are reserved: no file has them
    return Broken("an unknown marker " + MarkerName(static_cast<std::uint8_t>(code)) +
                  At(position));
  }
  // What is left is C0 to FE without D0-D9: the loop over the fill bytes has consumed every FF,
  // and the codes without a length were handled above.
  return Segment(segmentStart, position, static_cast<std::uint8_t>(code));
}

Walk::Step Walk::Segment(std::int64_t start, std::int64_t marker, std::uint8_t code) {
  const std::string name = MarkerName(code);
  std::uint8_t field[2];
  if (!reader_.ReadAt(marker + 2, field)) {
    return OutOfBytes("the file ends inside the " + name + " segment" + At(marker));
  }
  const std::int64_t length = (field[0] << 8) | field[1];
  if (length < 2) {
    return Broken("the " + name + " segment" + At(marker) + " has a length of " +
                  std::to_string(length));
  }
  // The length counts its own two bytes but not the marker: with the marker at 100, a length of 67
  // gives an end of 169 and a payload of 65 bytes, from 104 to 168.
  const std::int64_t end = marker + 2 + length;
  if (end > reader_.Size()) {
    return OutOfBytes("the " + name + " segment" + At(marker) + " runs past the end of the file");
  }
  Add(StretchType::kSegment, start, end, marker, code);
  if (IsApplication(code) || code == kComment || IsFrameHeader(code)) {
    WalkedSegment& segment = walk_.segments.back();
    // A payload of 65 bytes keeps its first 40, one of 10 keeps all 10. An empty one keeps none,
    // and ReadAt succeeds for a count of zero.
    segment.headLength =
        static_cast<std::size_t>(std::min<std::int64_t>(length - 2, WalkedSegment::kHeadSize));
    if (!reader_.ReadAt(marker + 4, {segment.head.data(), segment.headLength})) {
      return OutOfBytes("the " + name + " segment" + At(marker) + " runs past the end of the file");
    }
  }
  if (code != kStartOfScan) return {false, end};

  // From here on Next accepts an end-of-image marker.
  sawScan_ = true;
  const std::int64_t dataEnd = EndOfScanData(end);
  if (dataEnd < 0) {
    return OutOfBytes("the scan data" + At(end) + " runs to the end of the file");
  }
  // A scan header directly followed by a marker has no data, and no stretch of length 0 is listed
  // for it. Since dataEnd is the first fill byte, the next step counts the fill bytes to the
  // following marker.
  if (dataEnd > end) Add(StretchType::kScanData, end, dataEnd);
  return {false, dataEnd};
}

std::int64_t Walk::EndOfScanData(std::int64_t from) { return reader_.FindEndOfEntropyData(from); }

}  // namespace

MarkerWalk WalkMarkers(BlockReader& reader) { return Walk(reader).Run(); }

std::string MarkerName(std::uint8_t marker) {
  auto numbered = [](const char* prefix, int number) {
    return std::string(prefix) + std::to_string(number);
  };
  // C4, C8 and CC lie within the SOF range tested below, so they have to be named first; otherwise
  // C4 would come out as SOF4.
  switch (marker) {
    case 0xC4:
      return "DHT";
    case 0xC8:
      return "JPG";
    case 0xCC:
      return "DAC";
    case 0xD8:
      return "SOI";
    case 0xD9:
      return "EOI";
    case 0xDA:
      return "SOS";
    case 0xDB:
      return "DQT";
    case 0xDC:
      return "DNL";
    case 0xDD:
      return "DRI";
    case 0xDE:
      return "DHP";
    case 0xDF:
      return "EXP";
    case 0xFE:
      return "COM";
    case 0x01:
      return "TEM";
    default:
      break;
  }
  if (marker >= 0xC0 && marker <= 0xCF) return numbered("SOF", marker - 0xC0);
  if (IsRestart(marker)) return numbered("RST", marker - 0xD0);
  if (IsApplication(marker)) return numbered("APP", marker - 0xE0);
  if (marker >= 0xF0 && marker <= 0xFD) return numbered("JPG", marker - 0xF0);
  // Reached by 00, 02 to BF and FF; 0x4F, for example, gives "FF4F".
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("FF") + kHex[marker >> 4] + kHex[marker & 0x0F];
}

}  // namespace kavrel
