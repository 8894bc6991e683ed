/*
 * Builds the TIFF body of an Exif block, with an optional JPEG thumbnail, as one byte vector.
 * BuildExifTiff first fills three directories in memory, with placeholders where an offset is not
 * yet known. It then adds up their sizes to place them, replaces the placeholders and writes
 * everything in that order. This holds only while Ifd::Size predicts exactly the number of bytes
 * Ifd::Write produces, so a change to one needs the same change in the other.
 */
#include "gen/exif_block.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "gen/byte_writer.h"

namespace kavrel::gen {

namespace {

// TIFF field types used here.
enum : std::uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };

enum : std::uint16_t {
  kTagCompression = 0x0103,
  kTagMake = 0x010F,
  kTagModel = 0x0110,
  kTagOrientation = 0x0112,
  kTagXResolution = 0x011A,
  kTagYResolution = 0x011B,
  kTagResolutionUnit = 0x0128,
  kTagSoftware = 0x0131,
  kTagDateTime = 0x0132,
  kTagThumbnailOffset = 0x0201,  // JPEGInterchangeFormat
  kTagThumbnailLength = 0x0202,  // JPEGInterchangeFormatLength
  kTagYCbCrPositioning = 0x0213,
  kTagExposureTime = 0x829A,
  kTagFNumber = 0x829D,
  kTagExifIfd = 0x8769,
  kTagExposureProgram = 0x8822,
  kTagIso = 0x8827,
  kTagExifVersion = 0x9000,
  kTagDateTimeOriginal = 0x9003,
  kTagDateTimeDigitized = 0x9004,
  kTagComponentsConfiguration = 0x9101,
  kTagFlash = 0x9209,
  kTagFocalLength = 0x920A,
  kTagFlashpixVersion = 0xA000,
  kTagColorSpace = 0xA001,
  kTagPixelXDimension = 0xA002,
  kTagPixelYDimension = 0xA003,
};

// One image file directory. Values are kept already in the file's byte order; those longer
// than 4 bytes go into the area right after the directory, each starting on an even offset.
class Ifd {
 public:
  explicit Ifd(bool bigEndian) : bigEndian_(bigEndian) {}

  // The count includes the terminating zero, which decides where the text goes: "abc" makes 4
  // bytes and fits in the entry, "abcd" makes 5 and moves to the value area.
  void Ascii(std::uint16_t tag, std::string_view text) {
    ByteWriter value(bigEndian_);
    value.Text(text);
    value.U8(0);
    const auto count = static_cast<std::uint32_t>(value.size());
    Add(tag, kAscii, count, value.Take());
  }
  void Short(std::uint16_t tag, std::uint16_t number) {
    ByteWriter value(bigEndian_);
    value.U16(number);
    Add(tag, kShort, 1, value.Take());
  }
  void Long(std::uint16_t tag, std::uint32_t number) {
    ByteWriter value(bigEndian_);
    value.U32(number);
    Add(tag, kLong, 1, value.Take());
  }
  void Rational(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator) {
    ByteWriter value(bigEndian_);
    value.U32(numerator);
    value.U32(denominator);
    Add(tag, kRational, 1, value.Take());
  }
  // Unlike Ascii, this adds no terminator, so a four-character version such as "0231" stays inside
  // its entry.
  void Undefined(std::uint16_t tag, std::string_view bytes) {
    ByteWriter value(bigEndian_);
    value.Text(bytes);
    const auto count = static_cast<std::uint32_t>(value.size());
    Add(tag, kUndefined, count, value.Take());
  }

  // Directory plus its value area, in bytes.
  std::uint32_t Size() const {
    // The entry count takes 2 bytes, each entry 12 and the next-directory offset 4. Six entries,
    // two of them 8-byte rationals, make 2 + 72 + 4 + 16 = 94.
    std::size_t size = 2 + 12 * entries_.size() + 4;
    for (const Entry& entry : entries_) {
      // An odd length is rounded up, so a 5-byte value takes 6, matching the padding Write adds.
      if (entry.value.size() > 4) size += entry.value.size() + entry.value.size() % 2;
    }
    return static_cast<std::uint32_t>(size);
  }

  // Writes the directory at out.size(), which is its offset from the TIFF header; `next` is
  // the offset of the following IFD or 0.
  void Write(ByteWriter& out, std::uint32_t next) const {
    // Sorting pointers leaves the entries themselves untouched, as Write is const.
    std::vector<const Entry*> sorted;
    for (const Entry& entry : entries_) sorted.push_back(&entry);
    // Readers expect the entries in ascending tag order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry* a, const Entry* b) { return a->tag < b->tag; });

    // The writer must hold the TIFF header at its start, or these offsets would be wrong. The
    // position must also be even, because PadTo aligns the whole output and not the single value.
    const auto at = static_cast<std::uint32_t>(out.size());
    // Long values start right behind the directory: ten entries at offset 8 put the first one at 8
    // + 2 + 120 + 4 = 134.
    std::uint32_t valueOffset = at + 2 + 12 * static_cast<std::uint32_t>(sorted.size()) + 4;
    out.U16(static_cast<std::uint16_t>(sorted.size()));
    for (const Entry* entry : sorted) {
      out.U16(entry->tag);
      out.U16(entry->type);
      out.U32(entry->count);
      // Short values sit at the front of the 4-byte field in either byte order: a big-endian short
      // of 6 is written as 00 06 00 00.
      if (entry->value.size() <= 4) {
        out.Bytes(entry->value);
        out.Zeros(4 - entry->value.size());
      } else {
        out.U32(valueOffset);
        valueOffset += static_cast<std::uint32_t>(entry->value.size() + entry->value.size() % 2);
      }
    }
    out.U32(next);
    // The values must follow in the same sorted order in which their offsets were handed out
    // above.
    for (const Entry* entry : sorted) {
      if (entry->value.size() <= 4) continue;
      out.Bytes(entry->value);
      out.PadTo(2);
    }
  }

 private:
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::vector<std::uint8_t> value;
  };

  // Replacing instead of appending is what lets BuildExifTiff set an offset a second time without
  // the directory growing.
  void Add(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
           std::vector<std::uint8_t> value) {
    // A tag given twice keeps its place and takes the later value.
    for (Entry& entry : entries_) {
      if (entry.tag == tag) {
        entry = {tag, type, count, std::move(value)};
        return;
      }
    }
    entries_.push_back({tag, type, count, std::move(value)});
  }

  bool bigEndian_;
  std::vector<Entry> entries_;
};

}  // namespace

std::vector<std::uint8_t> BuildExifTiff(const ExifFields& fields,
                                        std::span<const std::uint8_t> thumbnailJpeg) {
  const bool big = fields.bigEndian;
  const bool withThumbnail = !thumbnailJpeg.empty();

  Ifd ifd0(big);
  ifd0.Ascii(kTagMake, fields.make);
  ifd0.Ascii(kTagModel, fields.model);
  ifd0.Short(kTagOrientation, fields.orientation);
  ifd0.Rational(kTagXResolution, 72, 1);
  ifd0.Rational(kTagYResolution, 72, 1);
  ifd0.Short(kTagResolutionUnit, 2);  // inches
  ifd0.Ascii(kTagSoftware, fields.software);
  ifd0.Ascii(kTagDateTime, fields.dateTime);
  ifd0.Short(kTagYCbCrPositioning, 1);  // centred
  ifd0.Long(kTagExifIfd, 0);            // replaced below, once the layout is known

  Ifd exif(big);
  exif.Rational(kTagExposureTime, 1, fields.exposureDenominator);
  // Tenths over 10 keep the fraction exact: 28 is stored as 28/10, an f-number of 2.8.
  exif.Rational(kTagFNumber, fields.fNumberTenths, 10);
  exif.Short(kTagExposureProgram, 2);  // normal program
  exif.Short(kTagIso, fields.iso);
  exif.Undefined(kTagExifVersion, "0231");
  exif.Ascii(kTagDateTimeOriginal, fields.dateTime);
  exif.Ascii(kTagDateTimeDigitized, fields.dateTime);
  // The explicit length keeps the final zero byte, which is the fourth component's code.
  exif.Undefined(kTagComponentsConfiguration, std::string_view("\1\2\3\0", 4));  // Y Cb Cr
  exif.Short(kTagFlash, 16);  // off, did not fire
  exif.Rational(kTagFocalLength, fields.focalLengthTenths, 10);
  exif.Undefined(kTagFlashpixVersion, "0100");
  exif.Short(kTagColorSpace, 1);  // sRGB
  exif.Long(kTagPixelXDimension, fields.pixelWidth);
  exif.Long(kTagPixelYDimension, fields.pixelHeight);

  Ifd ifd1(big);
  ifd1.Short(kTagCompression, 6);  // JPEG
  ifd1.Rational(kTagXResolution, 72, 1);
  ifd1.Rational(kTagYResolution, 72, 1);
  ifd1.Short(kTagResolutionUnit, 2);
  // A placeholder, entered now so that Size already counts this entry when the thumbnail's offset
  // is worked out.
  ifd1.Long(kTagThumbnailOffset, 0);
  ifd1.Long(kTagThumbnailLength, static_cast<std::uint32_t>(thumbnailJpeg.size()));

  // Layout: header, IFD0, Exif IFD, IFD1, thumbnail.
  constexpr std::uint32_t kIfd0At = 8;
  // Each block starts where the one before it ends, so all other fields must be set before this
  // point; one added later would shift what follows.
  const std::uint32_t exifAt = kIfd0At + ifd0.Size();
  const std::uint32_t ifd1At = exifAt + exif.Size();
  const std::uint32_t thumbnailAt = ifd1At + ifd1.Size();
  // A Long replaces a Long of the same 4 bytes, so the sizes just added up stay right.
  ifd0.Long(kTagExifIfd, exifAt);
  ifd1.Long(kTagThumbnailOffset, thumbnailAt);

  ByteWriter out(big);
  out.Text(big ? "MM" : "II");
  out.U16(42);
  out.U32(kIfd0At);
  // Without a thumbnail the chain ends here with 0, and IFD1, though filled, is not written.
  ifd0.Write(out, withThumbnail ? ifd1At : 0);
  exif.Write(out, 0);
  if (withThumbnail) {
    ifd1.Write(out, 0);
    // The image lands on thumbnailAt because nothing is written between IFD1's value area and it.
    out.Bytes(thumbnailJpeg);
  }
  return out.Take();
}

}  // namespace kavrel::gen
