// Photos and folder snapshots for the tests of the kavrel program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kavrel::testing {

using Bytes = std::vector<std::uint8_t>;

// What the camera writes that must not survive the default policy.
inline constexpr const char* kCameraMake = "Orrin Optical";
inline constexpr const char* kCameraModel = "OR-7 Mark II";
inline constexpr const char* kCreatorTool = "Darkroom Studio 9";  // in the XMP only

// A small, decodable camera photo: a JFIF header with a thumbnail (unless `jfif` is false,
// as phones write), Exif with its thumbnail and the orientation, XMP, an ICC profile and a
// comment before the tables. `seed` makes different pictures.
Bytes CameraPhoto(int seed, std::uint16_t orientation = 6, bool jfif = true);
// The photo with `size` bytes after its end-of-image marker, where motion photos keep video.
Bytes WithTrailer(Bytes photo, std::size_t size);
// A photo whose Exif segment runs past the end of the file.
Bytes DamagedPhoto();
// A photo already clean: SOI, a 16-byte JFIF header, the tables.
Bytes CleanPhoto(int seed);

// Whether `needle` occurs in `bytes`.
bool Contains(const Bytes& bytes, std::string_view needle);

struct EntryState {
  std::string kind;  // "file", "link -> TARGET", "folder"
  Bytes content;
  mode_t mode = 0;
  ino_t inode = 0;
  std::int64_t modifiedNanoseconds = 0;
  friend bool operator==(const EntryState&, const EntryState&) = default;
};
// Every entry below `folder` by its relative path, links not followed.
std::map<std::string, EntryState> Snapshot(const std::filesystem::path& folder);
// The same without inodes and modification times: what two runs on copies should agree on.
std::map<std::string, EntryState> Contents(const std::filesystem::path& folder);

// Decodes with djpeg to PPM: the pixels a viewer shows. Empty when djpeg fails.
std::string DecodedPixels(const std::filesystem::path& photo);

}  // namespace kavrel::testing
