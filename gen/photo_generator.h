// The project's photo generator: real, decodable, photo-like JPEG files, dressed with the
// segments that cameras and editors put in front of the image's tables, and the sample
// folders built from them (the demo folder for new users, the benchmark folder).
//
//   BytesResult plain = EncodePhoto({.width = 1024, .height = 768, .seed = 7});
//   BytesResult camera = DressPhoto(plain.bytes, Dressing{});
//
// Everything is deterministic: the same settings and dressing give the same bytes. Failures
// come back as an error text in the result; nothing throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "gen/exif_block.h"
#include "gen/segments.h"
#include "gen/turbo_codec.h"

namespace kavrel::gen {

struct PhotoSettings {
  int width = 1024;
  int height = 768;
  int quality = 85;  // 1-100
  Subsampling subsampling = Subsampling::k420;
  Coding coding = Coding::kBaseline;
  std::uint64_t seed = 1;
  int noise = 4;  // amplitude of the sensor-like grain, in levels of 255; 0-64
};

// Paints the scene `settings` describe and encodes it with TurboJPEG. The result is
// TurboJPEG's own output: SOI, a 16-byte JFIF APP0 without thumbnail, then the tables and
// the scan.
BytesResult EncodePhoto(const PhotoSettings& settings);

// The segments DressPhoto can put between SOI and the tables.
enum class Segment {
  kJfif,     // APP0 JFIF, with an RGB thumbnail when the dressing gives it a size
  kExif,     // APP1 Exif, with a JPEG thumbnail in IFD1 when the dressing gives it a size
  kXmp,      // APP1 XMP packet
  kIcc,      // APP2 ICC profile
  kComment,  // COM
  kAvi,      // APP0 "AVI1" of a Motion-JPEG video frame (not JFIF)
};

struct Dressing {
  // In file order. A list without kJfif makes a file without a JFIF header.
  std::vector<Segment> segments{Segment::kJfif, Segment::kExif, Segment::kXmp, Segment::kComment};
  JfifFields jfif;
  int jfifThumbnailWidth = 80;  // 0 x 0: no thumbnail; at most 255 x 255
  int jfifThumbnailHeight = 60;
  int exifThumbnailWidth = 160;  // 0 x 0: no IFD1
  int exifThumbnailHeight = 120;
  int exifThumbnailQuality = 75;
  // Make, model, date and so on. A pixel size of 0 x 0 is replaced by the image's own.
  ExifFields exif{.make = "Orrin Optical",
                  .model = "OR-7 Mark II",
                  .software = "OR-7 Firmware 1.04",
                  .dateTime = "2023:07:14 19:42:07"};
  XmpFields xmp{.creatorTool = "OR-7 Firmware 1.04", .dateTime = "2023:07:14 19:42:07"};
  std::string iccDescription = "Kavrel RGB display";
  std::string iccCopyright = "No copyright, use freely";
  std::string comment = "Orrin Optical digital camera";
};

// Replaces the leading APP0 segment of `plainJpeg` (EncodePhoto's output, or any JPEG that
// starts with SOI and APP0) with the dressing's segments, in its order, and keeps the rest
// byte for byte. Thumbnails are scaled-down copies of the image itself.
BytesResult DressPhoto(std::span<const std::uint8_t> plainJpeg, const Dressing& dressing);

// One file of a sample folder.
struct SampleFile {
  std::string name{};
  std::vector<std::uint8_t> bytes{};
  std::string description{};  // what the file is, in a few words
};

struct SampleSetResult {
  std::vector<SampleFile> files{};
  std::string error{};  // empty on success
  bool ok() const { return error.empty(); }
};

// The demo folder's files: camera and editor photos with their metadata in varied orders
// (one with Exif before the JFIF header), an already clean photo, a camera photo without a
// JFIF header, a video frame, a photo cut off inside its metadata, and a text file.
SampleSetResult BuildDemoFiles();

struct FolderResult {
  int files = 0;           // files written
  std::int64_t bytes = 0;  // their total size
  std::string error{};     // empty on success
  bool ok() const { return error.empty(); }
};

// Writes BuildDemoFiles() into `folder`, creating it when missing. Files of other names
// already there are left alone.
FolderResult WriteDemoFolder(const std::filesystem::path& folder);

// Writes `count` camera photos of about 440 KB each (JFIF with thumbnail, Exif with
// thumbnail, XMP, comment) named IMG_0001.jpg on. A handful of distinct photos is encoded
// and repeated under the names.
FolderResult WriteBenchFolder(const std::filesystem::path& folder, int count);

}  // namespace kavrel::gen
