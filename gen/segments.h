// Whole marker segments (FF, marker, 16-bit big-endian length, payload) of the kinds that
// cameras and editors put in front of a JPEG's tables.
//
// A segment's length counts its own two bytes and the payload but not the marker, so a
// payload holds at most 65533 bytes; a builder asked for more returns an error instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gen/exif_block.h"
#include "gen/turbo_codec.h"

namespace kavrel::gen {

inline constexpr std::size_t kMaxSegmentPayload = 65533;

inline constexpr std::uint8_t kMarkerApp0 = 0xE0;
inline constexpr std::uint8_t kMarkerApp1 = 0xE1;
inline constexpr std::uint8_t kMarkerApp2 = 0xE2;
inline constexpr std::uint8_t kMarkerComment = 0xFE;

// FF, marker, length, payload.
BytesResult MakeSegment(std::uint8_t marker, std::span<const std::uint8_t> payload);

struct JfifFields {
  std::uint8_t versionMajor = 1;
  std::uint8_t versionMinor = 1;
  std::uint8_t units = 1;  // 0: aspect ratio only, 1: dots per inch, 2: dots per cm
  std::uint16_t xDensity = 72;
  std::uint16_t yDensity = 72;
};

// A JFIF APP0 segment; a non-empty `thumbnail` (at most 255 x 255) follows the fixed fields
// as uncompressed RGB, so the length is 16 + 3 * width * height.
BytesResult JfifSegment(const JfifFields& fields, const RgbImage& thumbnail);

// The APP0 segment that frames of Motion-JPEG video carry instead of a JFIF header ("AVI1",
// field polarity, reserved byte, field sizes); 16 bytes long.
BytesResult AviSegment();

// APP1 "Exif\0\0" and the TIFF structure; see BuildExifTiff.
BytesResult ExifSegment(const ExifFields& fields, std::span<const std::uint8_t> thumbnailJpeg);

struct XmpFields {
  std::string creatorTool{};
  std::string dateTime{};  // "YYYY:MM:DD HH:MM:SS", written in XMP's own date form
  std::string title{};
  std::vector<std::string> keywords{};
  int rating = 0;  // 0: no rating
};

// APP1 "http://ns.adobe.com/xap/1.0/\0" and a complete, padded XMP packet.
BytesResult XmpSegment(const XmpFields& fields);

// APP2 "ICC_PROFILE\0", chunk 1 of 1, and the profile of BuildIccProfile.
BytesResult IccSegment(std::string_view description, std::string_view copyright);

// COM with the text's bytes (no terminator).
BytesResult CommentSegment(std::string_view text);

// For a JPEG that starts with SOI and an APP0 segment (TurboJPEG's output): the offset of the
// marker that follows the APP0 segment. 0 when the bytes do not start that way or the APP0
// segment does not end at a marker.
std::size_t OffsetAfterLeadingApp0(std::span<const std::uint8_t> jpeg);

}  // namespace kavrel::gen
