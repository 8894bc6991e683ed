// The sample folders: the demo folder that shows every kind of transcript line of kavrel32,
// and the benchmark folder of camera-sized photos.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "gen/photo_generator.h"
#include "gen/scene.h"

namespace kavrel::gen {

namespace {

// The benchmark's photos: about 440 KB each, metadata included.
constexpr std::int64_t kBenchFileSize = 440 * 1024;
// Size and grain are fixed, which leaves JPEG quality as the one setting BenchPhoto varies to
// reach the target size.
constexpr int kBenchWidth = 1600;
constexpr int kBenchHeight = 1200;
constexpr int kBenchNoise = 6;
constexpr int kBenchDistinctPhotos = 6;

// Closes the file on the early error returns of WriteWholeFile; its result is ignored there
// because an error is already being reported.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Returns an empty string on success, otherwise the error text. An existing file of the same name
// is truncated and overwritten.
std::string WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), "wb"));
  if (!file) return "cannot create " + path.string() + ": " + std::strerror(errno);
  // An empty span may have a null data pointer, so the write is skipped and an empty file results.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return "cannot write " + path.string() + ": " + std::strerror(errno);
  }
  // Buffered data may reach the disk only at the close, so a full disk can show up here first.
  // Releasing the pointer before closing lets the result be checked and keeps FileCloser from
  // closing the file a second time.
  if (std::fclose(file.release()) != 0) {
    return "cannot write " + path.string() + ": " + std::strerror(errno);
  }
  return {};
}

std::string MakeFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return "cannot create folder " + folder.string() + ": " + error.message();
  // create_directories reports no error when the folder already exists, so the path is checked
  // once more before files are written under it.
  if (!std::filesystem::is_directory(folder, error)) {
    return folder.string() + " is not a folder";
  }
  return {};
}

std::vector<std::uint8_t> TextBytes(std::string_view text) { return {text.begin(), text.end()}; }

// Where each segment between SOI and the first non-metadata marker starts (APPn and COM).
std::vector<std::size_t> MetadataSegmentStarts(std::span<const std::uint8_t> jpeg) {
  std::vector<std::size_t> starts;
  // Starts after the two SOI bytes, which the caller must know are there.
  std::size_t at = 2;
  // Four bytes must remain so that both the marker and its length field can be read.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF &&
         ((jpeg[at + 1] >= 0xE0 && jpeg[at + 1] <= 0xEF) || jpeg[at + 1] == 0xFE)) {
    starts.push_back(at);
    // The big-endian length counts its own two bytes but not the marker's, hence the extra 2: a
    // JFIF segment of length 16 at offset 2 puts the next marker at 20. A length that runs past
    // the end simply stops the loop.
    at += 2 + static_cast<std::size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
  }
  return starts;
}

// One planned demo file, from which BuildDemoFiles encodes, then dresses, then cuts. The
// description ends up in notes.txt.
struct DemoPhoto {
  std::string name;
  PhotoSettings settings;
  std::string description;
  std::optional<Dressing> dressing;  // none: TurboJPEG's own, already clean output
  // Zero-based, counted over the segments found in the finished file. Another metadata segment has
  // to follow it, because the cut point is computed from both starts.
  int cutInSegment = -1;             // >= 0: the file ends halfway into this segment
};

// Fills the Exif and XMP fields from the same values so that both name the same software and date.
// Thumbnail sizes and the remaining fields keep the defaults of Dressing, and callers adjust them
// afterwards.
Dressing CameraDressing(std::string make, std::string model, std::string firmware,
                        std::string dateTime, bool bigEndian, std::vector<Segment> segments) {
  Dressing dressing;
  dressing.segments = std::move(segments);
  dressing.exif.bigEndian = bigEndian;
  dressing.exif.make = make;
  dressing.exif.model = model;
  dressing.exif.software = firmware;
  dressing.exif.dateTime = dateTime;
  dressing.xmp.creatorTool = firmware;
  dressing.xmp.dateTime = dateTime;
  dressing.comment = make + " digital camera";
  return dressing;
}

// The order of the plan is the order in which files are written and listed in the notes.
std::vector<DemoPhoto> DemoPlan() {
  std::vector<DemoPhoto> plan;

  Dressing beach = CameraDressing(
      "Orrin Optical", "OR-7 Mark II", "OR-7 Firmware 1.04", "2023:07:14 19:42:07", false,
      {Segment::kJfif, Segment::kExif, Segment::kXmp, Segment::kIcc, Segment::kComment});
  beach.xmp.title = "Beach at sunset";
  beach.xmp.keywords = {"holiday", "sea", "evening"};
  beach.xmp.rating = 4;
  plan.push_back({"beach_sunset.jpg",
                  {.width = 1024, .height = 768, .quality = 88, .seed = 11},
                  "camera photo: JFIF with thumbnail, Exif with thumbnail, XMP, ICC, comment",
                  beach});

  // An editor's export: its own order, and a newer JFIF version.
  Dressing cake = CameraDressing(
      "Tessa Mobile", "Tessa 12 Pro", "Lumenwright 6.2", "2024:03:02 16:05:31", true,
      {Segment::kJfif, Segment::kComment, Segment::kIcc, Segment::kXmp, Segment::kExif});
  cake.jfif.versionMinor = 2;
  cake.jfif.xDensity = 300;
  cake.jfif.yDensity = 300;
  // The photo is upright, 768 x 1024, so the default landscape thumbnail sizes are swapped to keep
  // its 3:4 shape.
  cake.jfifThumbnailWidth = 60;
  cake.jfifThumbnailHeight = 80;
  cake.exifThumbnailWidth = 120;
  cake.exifThumbnailHeight = 160;
  cake.xmp.title = "Birthday cake";
  cake.xmp.keywords = {"family", "birthday"};
  cake.comment = "Edited with Lumenwright 6.2";
  plan.push_back({"birthday_cake.jpg",
                  {.width = 768, .height = 1024, .quality = 90, .seed = 23},
                  "editor export: JFIF with thumbnail, comment, ICC, XMP, Exif with thumbnail",
                  cake});

  // Some cameras write Exif first and the JFIF header after it.
  Dressing garden =
      CameraDressing("Halden", "HX-30", "HX-30 v2.1", "2023:06:10 14:22:48", true,
                     {Segment::kExif, Segment::kJfif, Segment::kXmp, Segment::kComment});
  garden.jfifThumbnailWidth = 64;
  garden.jfifThumbnailHeight = 48;
  plan.push_back({"garden_party.jpg",
                  {.width = 1200, .height = 900, .quality = 85, .seed = 37},
                  "camera photo with Exif before the JFIF header, then XMP and comment",
                  garden});

  plan.push_back({"city_lights.jpg",
                  {.width = 1024, .height = 768, .quality = 85, .seed = 41},
                  "already clean: SOI, 16-byte JFIF header, tables",
                  std::nullopt});

  // Phones often write Exif and no JFIF header at all.
  Dressing phone = CameraDressing("Tessa Mobile", "Tessa 9", "Tessa 9 Camera 3.0",
                                  "2024:01:20 09:13:55", false, {Segment::kExif});
  // The default JFIF thumbnail size is still set in this dressing but has no effect, because the
  // list has no kJfif.
  plan.push_back({"phone_snapshot.jpg",
                  {.width = 1024, .height = 768, .quality = 87, .seed = 53},
                  "camera photo without JFIF header: SOI, Exif, tables",
                  phone});

  Dressing frame;
  frame.segments = {Segment::kAvi};
  plan.push_back({"video_frame.jpg",
                  {.width = 640, .height = 480, .quality = 80, .seed = 67},
                  "frame of a Motion-JPEG video: an AVI1 APP0 header instead of JFIF",
                  frame});

  Dressing holiday = CameraDressing(
      "Orrin Optical", "OR-7 Mark II", "OR-7 Firmware 1.04", "2023:08:03 11:30:12", false,
      {Segment::kJfif, Segment::kExif, Segment::kXmp, Segment::kIcc, Segment::kComment});
  // Index 2 is the XMP segment, after JFIF at 0 and Exif at 1. The ICC segment behind it supplies
  // the second start the cut needs.
  plan.push_back({"holiday_broken.jpg",
                  {.width = 1024, .height = 768, .quality = 88, .seed = 79},
                  "download cut off inside its XMP segment: the marker chain runs past the end",
                  holiday,
                  2});
  return plan;
}

std::string Notes(const std::vector<SampleFile>& files) {
  std::string notes =
      "These photos were made by kavrel_gen to show what kavrel32 does. Clean them with\n"
      "\n"
      "    kavrel32 '*.jpg'\n"
      "\n"
      "and compare the transcript with what each file is:\n\n";
  for (const SampleFile& file : files) {
    // Pads names to a common column: a 16-character name gets 6 spaces, and one of 21 or more
    // still gets a single space.
    notes += "  " + file.name + std::string(22 - std::min<std::size_t>(file.name.size(), 21), ' ') +
             file.description + "\n";
  }
  notes += "\nThis text file does not match *.jpg, so kavrel32 leaves it alone.\n";
  return notes;
}

// Stops at the first failure. The counts then cover the files written completely before it, and
// those files stay in the folder.
FolderResult WriteFiles(const std::filesystem::path& folder, const std::vector<SampleFile>& files) {
  FolderResult result;
  result.error = MakeFolder(folder);
  for (const SampleFile& file : files) {
    if (!result.ok()) break;
    result.error = WriteWholeFile(folder / file.name, file.bytes);
    if (!result.ok()) break;
    result.files += 1;
    result.bytes += static_cast<std::int64_t>(file.bytes.size());
  }
  return result;
}

// One benchmark photo: the quality is searched so that the dressed file comes out closest to
// the benchmark's size.
BytesResult BenchPhoto(int index) {
  // Each index has its own seed, so the distinct photos show different scenes.
  const auto seed = static_cast<std::uint64_t>(1000 + index);
  // Painted once outside the search, since the pixels do not depend on the quality being tried.
  const RgbImage scene = PaintScene(kBenchWidth, kBenchHeight, seed, kBenchNoise);

  Dressing dressing;
  // Index 5 gives "2023:09:15 10:45:00". The fields are not zero-padded, and the minutes stay
  // below 60 only up to index 7, which matters if more distinct photos are wanted.
  dressing.exif.dateTime =
      "2023:09:" + std::to_string(10 + index) + " 10:" + std::to_string(10 + 7 * index) + ":00";
  dressing.xmp.dateTime = dressing.exif.dateTime;

  BytesResult best;
  std::int64_t bestDistance = -1;
  int low = 50;
  int high = 98;
  // A binary search that relies on size growing with quality. It starts at 74; if that file is too
  // small it goes on with 75 to 98 and tries 86. The 49 possible qualities need at most six
  // encodes.
  while (low <= high) {
    const int quality = (low + high) / 2;
    BytesResult plain = CompressRgb(scene, quality, Subsampling::k420);
    if (!plain.ok()) return plain;
    // The size is measured after dressing, so the metadata and thumbnails count towards the
    // target.
    BytesResult dressed = DressPhoto(plain.bytes, dressing);
    if (!dressed.ok()) return dressed;
    const auto size = static_cast<std::int64_t>(dressed.bytes.size());
    const std::int64_t distance =
        size > kBenchFileSize ? size - kBenchFileSize : kBenchFileSize - size;
    // The last quality tried need not be the closest, so the best file is kept separately. The
    // negative start value makes the first attempt count as best.
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = std::move(dressed);
    }
    if (size < kBenchFileSize) {
      low = quality + 1;
    } else {
      high = quality - 1;
    }
  }
  return best;
}

}  // namespace

// Builds everything in memory. Any failure discards the files made so far and returns an error
// that starts with the photo's name.
SampleSetResult BuildDemoFiles() {
  SampleSetResult result;
  for (const DemoPhoto& photo : DemoPlan()) {
    BytesResult bytes = EncodePhoto(photo.settings);
    // DressPhoto reads the old bytes through a span and returns a new buffer, so the assignment
    // replaces them only after the reading is done.
    if (bytes.ok() && photo.dressing) bytes = DressPhoto(bytes.bytes, *photo.dressing);
    if (!bytes.ok()) return {{}, photo.name + ": " + bytes.error};
    if (photo.cutInSegment >= 0) {
      const std::vector<std::size_t> starts = MetadataSegmentStarts(bytes.bytes);
      const auto index = static_cast<std::size_t>(photo.cutInSegment);
      if (index + 1 >= starts.size()) return {{}, photo.name + ": no segment to cut into"};
      // Cuts midway between this segment's start and the next one's: starts of 6000 and 7000 leave
      // 6500 bytes. The segment's length field is left as it was and so points beyond the end.
      bytes.bytes.resize((starts[index] + starts[index + 1]) / 2);
    }
    result.files.push_back({photo.name, std::move(bytes.bytes), photo.description});
  }
  // The notes are composed before the entry is added, so notes.txt does not list itself.
  result.files.push_back({"notes.txt", TextBytes(Notes(result.files)),
                          "what the demo files are; not a JPEG and not *.jpg"});
  return result;
}

// All files are built before the folder is touched, so a failed encode leaves nothing on disk.
FolderResult WriteDemoFolder(const std::filesystem::path& folder) {
  SampleSetResult demo = BuildDemoFiles();
  if (!demo.ok()) return {0, 0, demo.error};
  return WriteFiles(folder, demo.files);
}

FolderResult WriteBenchFolder(const std::filesystem::path& folder, int count) {
  if (count < 1) return {0, 0, "the number of files must be at least 1"};
  std::vector<std::vector<std::uint8_t>> photos;
  // A count below six encodes only as many photos as are needed.
  for (int i = 0; i < std::min(count, kBenchDistinctPhotos); ++i) {
    BytesResult photo = BenchPhoto(i);
    if (!photo.ok()) return {0, 0, photo.error};
    photos.push_back(std::move(photo.bytes));
  }

  FolderResult result;
  result.error = MakeFolder(folder);
  if (!result.ok()) return result;
  // At least four digits, more when the count needs them, so names have equal length and sort in
  // number order: 12000 files start at IMG_00001.jpg.
  const int digits = std::max(4, static_cast<int>(std::to_string(count).size()));
  for (int i = 0; i < count; ++i) {
    std::string number = std::to_string(i + 1);
    number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
    // The photos repeat in turn, so with six of them IMG_0007.jpg has the same bytes as
    // IMG_0001.jpg.
    const std::vector<std::uint8_t>& photo = photos[static_cast<std::size_t>(i) % photos.size()];
    result.error = WriteWholeFile(folder / ("IMG_" + number + ".jpg"), photo);
    if (!result.ok()) return result;
    result.files += 1;
    result.bytes += static_cast<std::int64_t>(photo.size());
  }
  return result;
}

}  // namespace kavrel::gen
