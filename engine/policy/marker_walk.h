// The walk over a whole JPEG file's marker chain, without decoding anything.
//
// From the start-of-image marker the segments are passed over by their length fields; after
// each start-of-scan segment the entropy-coded data is passed by searching for the FF byte
// that begins the next marker (FF 00 is a stuffed data byte, FF D0-D7 a restart marker,
// both belong to the data); then come the tables and scans of a progressive or multi-scan
// file, up to the end-of-image marker. What follows it is the trailer. Fill bytes (FF) before
// a marker belong to that marker's segment; zero bytes between segments are padding.
//
// Every length and offset read from the file is checked against its size before it is used:
// a chain that breaks off, a length that reaches past the end, a scan without an
// end-of-image marker after it ends the walk as broken, with a few words on what is wrong.
// Passing the scans costs one search per FF byte in them (memchr over the reader's blocks).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/policy/block_reader.h"

namespace kavrel {

enum class StretchType {
  kMarker,    // a marker without a length: SOI, EOI, RST0-RST7, TEM
  kSegment,   // a marker with its length and payload
  kScanData,  // the entropy-coded data after a start-of-scan segment
  kPadding,   // zero bytes between segments
  kTrailer,   // everything after the end-of-image marker
};

// One stretch of the file. The stretches of a walk follow each other without gaps from the
// file's first byte on.
struct WalkedSegment {
  // How many of a segment's first payload bytes the walk keeps, for telling the kind of an
  // application segment or a comment by its identifier, and the components of a frame.
  static constexpr std::size_t kHeadSize = 40;

  StretchType type = StretchType::kSegment;
  std::int64_t offset = 0;        // the first byte, fill bytes included
  std::int64_t length = 0;        // up to the end of the payload
  std::int64_t markerOffset = 0;  // the FF of the marker itself; kMarker and kSegment only
  std::uint8_t marker = 0;        // kMarker and kSegment only
  std::array<std::uint8_t, kHeadSize> head{};  // APPn, COM and SOFn segments only
  std::size_t headLength = 0;

  std::int64_t End() const { return offset + length; }
  // kSegment: the payload, after the marker and the length field.
  std::int64_t PayloadOffset() const { return markerOffset + 4; }
  std::int64_t PayloadLength() const { return End() - PayloadOffset(); }
  std::span<const std::uint8_t> Head() const { return {head.data(), headLength}; }
};

// A photo has a few dozen stretches, a progressive one with many chunked profiles some
// hundreds. A file of more is made to exhaust memory, and the walk gives it up as broken.
inline constexpr std::size_t kMostStretches = 65536;

struct MarkerWalk {
  enum class Result { kComplete, kNotJpeg, kBroken };
  Result result = Result::kNotJpeg;
  std::string problem;         // kBroken: what is wrong, in a few words
  IoResult failure = io::kOk;  // a read the system refused (then the walk is kBroken)
  // kComplete: the whole file; otherwise the stretches walked before the walk ended.
  std::vector<WalkedSegment> segments;
};

MarkerWalk WalkMarkers(BlockReader& reader);

// The marker's name as the standard gives it: "SOF0", "DHT", "APP1", "RST3", "COM", ...
std::string MarkerName(std::uint8_t marker);

}  // namespace kavrel
