/*
 * Builds the JPEG bytes the command line tests feed to kavrel and reads back what a run left
 * behind. A plain photo is encoded from a seed, then dressed with metadata, extended by a trailer
 * or cut short, so equal arguments describe equal photos. Snapshots turn a folder into a map that
 * tests compare before and after a run or between two folders.
 */
#include "tests/cli/photo_fixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "gen/photo_generator.h"
#include "tests/cli/kavrel_process.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {

namespace {

// Encodes each seed once and hands out copies, so callers may change theirs. The lock is held
// while encoding, which keeps two threads from making the same photo twice; a failure throws
// before anything is stored.
Bytes Encoded(int seed) {
  static std::mutex mutex;
  static std::map<int, Bytes> made;
  std::lock_guard guard(mutex);
  auto found = made.find(seed);
  if (found != made.end()) return found->second;
  const gen::BytesResult plain = gen::EncodePhoto(
      {.width = 320, .height = 240, .quality = 85, .seed = static_cast<std::uint64_t>(seed)});
  if (!plain.ok()) throw std::runtime_error(plain.error);
  return made.emplace(seed, plain.bytes).first->second;
}

}  // namespace

Bytes CameraPhoto(int seed, std::uint16_t orientation, bool jfif) {
  gen::Dressing dressing;
  dressing.segments = {gen::Segment::kExif, gen::Segment::kXmp, gen::Segment::kIcc,
                       gen::Segment::kComment};
  // The JFIF header goes in front of the other segments, where the format wants it.
  if (jfif) dressing.segments.insert(dressing.segments.begin(), gen::Segment::kJfif);
  dressing.exif.make = kCameraMake;
  dressing.exif.model = kCameraModel;
  dressing.exif.orientation = orientation;
  dressing.xmp.creatorTool = kCreatorTool;
  const gen::BytesResult dressed = gen::DressPhoto(Encoded(seed), dressing);
  if (!dressed.ok()) throw std::runtime_error(dressed.error);
  return dressed.bytes;
}

Bytes WithTrailer(Bytes photo, std::size_t size) {
  const std::string video = "ftypmp42 a motion photo's video ";
  for (std::size_t i = 0; i < size; ++i)
    photo.push_back(static_cast<std::uint8_t>(video[i % video.size()]));
  return photo;
}

Bytes DamagedPhoto() {
  Bytes photo = CameraPhoto(99);
  photo.resize(300);  // inside the thumbnail of the JFIF header or the Exif segment
  return photo;
}

Bytes CleanPhoto(int seed) { return Encoded(seed); }

bool Contains(const Bytes& bytes, std::string_view needle) {
  return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

std::map<std::string, EntryState> Snapshot(const std::filesystem::path& folder) {
  std::map<std::string, EntryState> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat info {};
    // lstat looks at the link itself, so a link is recorded with its target and not as the file
    // behind it.
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    EntryState state;
    if (S_ISLNK(info.st_mode)) {
      state.kind = "link -> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (S_ISDIR(info.st_mode)) {
      state.kind = "folder";
    } else {
      state.kind = "file";
      state.content = ReadFile(entry.path());
    }
    state.mode = info.st_mode;
    state.inode = info.st_ino;
    state.modifiedNanoseconds =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    entries[std::filesystem::relative(entry.path(), folder).string()] = state;
  }
  return entries;
}

// A Snapshot for comparing two separate folders: inodes and folder times differ even between equal
// trees and are set to zero. The times of files stay and must match.
std::map<std::string, EntryState> Contents(const std::filesystem::path& folder) {
  std::map<std::string, EntryState> entries = Snapshot(folder);
  for (auto& [name, state] : entries) {
    state.inode = 0;
    if (state.kind == "folder") state.modifiedNanoseconds = 0;
  }
  return entries;
}

std::string DecodedPixels(const std::filesystem::path& photo) {
  const KavrelRun decoded = RunShell("djpeg -ppm '" + photo.string() + "' 2>/dev/null");
  return decoded.status == 0 ? decoded.out : std::string();
}

}  // namespace kavrel::testing
