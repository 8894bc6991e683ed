// The pixel check: kavrel (by several policies, and its designed cut) and kavrel32 clean a
// corpus of real files, and every file they write decodes with libjpeg-turbo to exactly the
// source's pixels, in the source's colour space. The corpus: the fuzz regression files of
// the tree, the generator's demo and benchmark photos, the camera photos of these tests, and
// files of every colour space libjpeg-turbo's own tools write: RGB (cjpeg -rgb, an Adobe
// segment with transform 0 and components 'R','G','B'), RGB told by the component ids
// alone, grey, CMYK and YCCK, each plain and dressed with camera metadata.
//
// Also here: the RGB and orientation cases as a user meets them, and --verify's decoding.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <turbojpeg.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/decoded_pictures.h"
#include "gen/photo_generator.h"
#include "tests/cli/kavrel_process.h"
#include "tests/cli/photo_fixtures.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/metadata_segments.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// A decoded picture: its colour space as TurboJPEG names it and its samples, converted as a
// viewer converts them (YCbCr to RGB, YCCK to CMYK).
struct Picture {
  bool ok = false;
  int colourSpace = -1;
  int width = 0;
  int height = 0;
  std::vector<unsigned char> samples;
  friend bool operator==(const Picture&, const Picture&) = default;
};

Picture Decode(const Bytes& jpeg) {
  Picture picture;
  tjhandle decoder = tjInitDecompress();
  if (decoder == nullptr) return picture;
  auto* data = const_cast<unsigned char*>(jpeg.data());
  const auto size = static_cast<unsigned long>(jpeg.size());
  int subsampling = 0;
  if (tjDecompressHeader3(decoder, data, size, &picture.width, &picture.height, &subsampling,
                          &picture.colourSpace) == 0) {
    const int format = picture.colourSpace == TJCS_GRAY ? TJPF_GRAY
                       : picture.colourSpace == TJCS_CMYK || picture.colourSpace == TJCS_YCCK
                           ? TJPF_CMYK
                           : TJPF_RGB;
    picture.samples.resize(static_cast<std::size_t>(picture.width) *
                           static_cast<std::size_t>(picture.height) *
                           static_cast<std::size_t>(tjPixelSize[format]));
    // A warning (corrupt data the decoder works around) still gives pixels to compare.
    picture.ok = tjDecompress2(decoder, data, size, picture.samples.data(), picture.width, 0,
                               picture.height, format, 0) == 0 ||
                 tjGetErrorCode(decoder) == TJERR_WARNING;
  }
  tjDestroy(decoder);
  return picture;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Seg(std::uint8_t marker, const Bytes& payload) {
  return JpegBuilder().Segment(marker, payload).Get();
}

// Camera metadata put right after SOI: Exif with the orientation, XMP, a comment.
Bytes Dressed(const Bytes& jpeg) {
  const std::string xmp =
      std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta>Darkroom</x:xmpmeta>";
  const Bytes metadata =
      Cat({Seg(0xE1, CameraExifPayload(6, false)), Seg(0xE1, Bytes(xmp.begin(), xmp.end())),
           JpegBuilder().Comment("taken near home").Get()});
  return Cat(
      {Bytes(jpeg.begin(), jpeg.begin() + 2), metadata, Bytes(jpeg.begin() + 2, jpeg.end())});
}

// The file without its APP14 segments: an RGB image told by its component ids alone.
Bytes WithoutApp14(const Bytes& jpeg) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    const std::size_t length = (jpeg[at + 2] << 8 | jpeg[at + 3]) + 2u;
    if (jpeg[at + 1] != 0xEE) out.insert(out.end(), jpeg.begin() + at, jpeg.begin() + at + length);
    at += length;
  }
  out.insert(out.end(), jpeg.begin() + at, jpeg.end());
  return out;
}

Bytes WithJfifFirst(const Bytes& jpeg) {
  return Cat({Bytes(jpeg.begin(), jpeg.begin() + 2), JpegBuilder().App0Jfif().Get(),
              Bytes(jpeg.begin() + 2, jpeg.end())});
}

// Four-component pictures, written with libjpeg: CMYK (transform 0) or YCCK (transform 2),
// both with Adobe's segment.
Bytes FourComponentJpeg(const gen::RgbImage& image, J_COLOR_SPACE space) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, space);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(image.width) * 4);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < image.width; ++x) {
      const std::size_t from = (static_cast<std::size_t>(info.next_scanline) * image.width + x) * 3;
      const unsigned char r = image.pixels[from], g = image.pixels[from + 1],
                          b = image.pixels[from + 2];
      const unsigned char k = static_cast<unsigned char>(255 - std::max({r, g, b}));
      row[x * 4 + 0] = static_cast<JSAMPLE>(255 - r);
      row[x * 4 + 1] = static_cast<JSAMPLE>(255 - g);
      row[x * 4 + 2] = static_cast<JSAMPLE>(255 - b);
      row[x * 4 + 3] = k;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

class PixelCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    const gen::BytesResult photo = gen::EncodePhoto({.width = 96, .height = 72, .seed = 11});
    ASSERT_TRUE(photo.ok()) << photo.error;
    const gen::ImageResult image = gen::DecompressRgb(photo.bytes);
    ASSERT_TRUE(image.ok()) << image.error;
    image_ = image.image;
    // The picture as PPM, for cjpeg.
    std::string ppm =
        "P6\n" + std::to_string(image_.width) + " " + std::to_string(image_.height) + "\n255\n";
    ppm.append(image_.pixels.begin(), image_.pixels.end());
    WriteFile(folder_ / "picture.ppm", Bytes(ppm.begin(), ppm.end()));
  }

  Bytes Cjpeg(const std::string& options) const {
    const std::string out = folder_ / "cjpeg.jpg";
    const KavrelRun run = RunShell("cjpeg " + options + " -outfile '" + out + "' '" +
                                   (folder_ / "picture.ppm") + "' 2>&1");
    EXPECT_EQ(run.status, 0) << "cjpeg " << options << ": " << run.out;
    return run.status == 0 ? ReadFile(out) : Bytes{};
  }

  // Files of every colour space, each plain and dressed, by name.
  std::map<std::string, Bytes> ColourFiles() const {
    std::map<std::string, Bytes> files;
    const Bytes rgb = Cjpeg("-rgb");
    const std::map<std::string, Bytes> plain = {
        {"rgb_cjpeg", rgb},
        {"rgb_cjpeg_progressive", Cjpeg("-rgb -progressive")},
        {"rgb_cjpeg_restarts", Cjpeg("-rgb -restart 1 -optimize")},
        {"rgb_cjpeg_arithmetic", Cjpeg("-rgb -arithmetic")},
        {"rgb_by_ids", WithoutApp14(rgb)},
        {"rgb_adobe_after_jfif", WithJfifFirst(rgb)},
        {"grey_cjpeg", Cjpeg("-grayscale")},
        {"grey_cjpeg_progressive", Cjpeg("-grayscale -progressive")},
        {"ycc_cjpeg_444", Cjpeg("-sample 1x1")},
        {"ycc_without_jfif", Bytes()},  // filled below
        {"cmyk", FourComponentJpeg(image_, JCS_CMYK)},
        {"ycck", FourComponentJpeg(image_, JCS_YCCK)},
        {"cmyk_after_jfif", WithJfifFirst(FourComponentJpeg(image_, JCS_CMYK))},
    };
    for (const auto& [name, bytes] : plain) {
      if (name == "ycc_without_jfif") continue;
      files[name + ".jpg"] = bytes;
      files[name + "_dressed.jpg"] = Dressed(bytes);
    }
    // A camera file without a JFIF header, its components 1, 2, 3: YCbCr.
    const Bytes ycc = Cjpeg("");
    const Bytes withoutJfif = Cat({Bytes{0xFF, 0xD8}, Bytes(ycc.begin() + 20, ycc.end())});
    files["ycc_without_jfif.jpg"] = withoutJfif;
    files["ycc_without_jfif_dressed.jpg"] = Dressed(withoutJfif);
    return files;
  }

  gen::RgbImage image_;
  TempFolder folder_;
};

TEST_F(PixelCheck, EveryWrittenFileDecodesToItsSourcesPixels) {
  const fs::path corpus = folder_ / "corpus";
  fs::create_directories(corpus);
  std::map<std::string, Bytes> files = ColourFiles();
  std::set<std::string> mustBeWritten;  // sound photos: cleaned or copied by every policy
  for (const auto& [name, bytes] : files) mustBeWritten.insert(name);

  for (const fs::directory_entry& entry : fs::directory_iterator(KAVREL_FUZZ_REGRESSIONS)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "README.md") continue;
    files["fuzz_" + name + (name.ends_with(".jpg") ? "" : ".jpg")] = ReadFile(entry.path());
  }
  const gen::SampleSetResult demo = gen::BuildDemoFiles();
  ASSERT_TRUE(demo.ok()) << demo.error;
  for (const gen::SampleFile& file : demo.files) files["demo_" + file.name] = file.bytes;
  const fs::path bench = folder_ / "bench";
  ASSERT_TRUE(gen::WriteBenchFolder(bench, 6).ok());
  for (const fs::directory_entry& entry : fs::directory_iterator(bench)) {
    files["bench_" + entry.path().filename().string()] = ReadFile(entry.path());
    mustBeWritten.insert("bench_" + entry.path().filename().string());
  }
  for (int seed = 1; seed <= 6; ++seed) {
    const std::string name = "camera" + std::to_string(seed) + ".jpg";
    files[name] = CameraPhoto(seed, static_cast<std::uint16_t>(seed), seed % 2 == 1);
    mustBeWritten.insert(name);
  }
  files["camera_motion.jpg"] = WithTrailer(CameraPhoto(7), 4000);
  mustBeWritten.insert("camera_motion.jpg");
  for (const auto& [name, bytes] : files) WriteFile(corpus / name, bytes);

  struct Run {
    std::string name;
    std::vector<std::string> options;
  };
  const std::vector<Run> runs = {
      {"default", {"--verify"}},
      {"default-unverified", {}},
      {"drop-all", {"--verify", "--drop=all"}},
      {"keep-exif", {"--verify", "--keep=exif"}},
      {"keep-all", {"--verify", "--keep=all"}},
      {"keep-thumbnails", {"--verify", "--keep=thumbnail,comment"}},
      {"no-colours-or-orientation", {"--verify", "--drop=icc,orientation"}},
      {"designed", {"--verify", "--designed"}},
  };
  std::map<std::string, Picture> sources;
  int undecodable = 0;
  for (const auto& [name, bytes] : files) {
    sources[name] = Decode(bytes);
    if (sources[name].ok) continue;
    ++undecodable;
    // Every photo made for this check decodes; only fuzzed and broken files may not.
    EXPECT_FALSE(mustBeWritten.contains(name)) << name << " does not decode";
  }

  int compared = 0;
  int changed = 0;
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    const fs::path out = folder_ / ("out-" + run.name);
    std::vector<std::string> arguments = run.options;
    arguments.insert(arguments.end(), {"-o", out.string(), "-r", corpus.string()});
    const KavrelRun kavrel = RunKavrel(arguments, In(folder_.Path()));
    // The damaged files of the corpus are left alone: exit status 1, never a crash.
    EXPECT_TRUE(kavrel.status == 0 || kavrel.status == 1) << kavrel.err;
    // --verify refuses only what the designed cut makes of some fuzzed files (it knows
    // nothing of the scans, and cuts them where their tables stand).
    std::istringstream lines(kavrel.err);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("verify failed") == std::string::npos) continue;
      EXPECT_TRUE(run.name == "designed" && line.find("/corpus/fuzz_") != std::string::npos)
          << line;
    }
    for (const auto& [name, bytes] : files) {
      SCOPED_TRACE(name);
      const fs::path written = out / name;
      if (!fs::exists(written)) {
        // The designed cut leaves files without a JFIF header alone.
        const bool designedLeavesIt =
            run.name == "designed" &&
            (name.starts_with("rgb") || name.starts_with("cmyk") || name.starts_with("ycck") ||
             name.starts_with("ycc_without") || name == "camera2.jpg" || name == "camera4.jpg" ||
             name == "camera6.jpg" || name.starts_with("grey_cjpeg"));
        EXPECT_FALSE(mustBeWritten.contains(name) && !designedLeavesIt)
            << "not written: " << kavrel.err;
        continue;
      }
      if (!sources[name].ok) continue;
      const Bytes cleaned = ReadFile(written);
      ++compared;
      if (cleaned != bytes) ++changed;
      const Picture picture = Decode(cleaned);
      ASSERT_TRUE(picture.ok);
      EXPECT_EQ(picture.colourSpace, sources[name].colourSpace);
      EXPECT_EQ(picture.width, sources[name].width);
      EXPECT_EQ(picture.height, sources[name].height);
      EXPECT_TRUE(picture.samples == sources[name].samples) << "the pixels differ";
      // Cleaning never makes a file bigger.
      EXPECT_LE(cleaned.size(), bytes.size());
    }
  }

  // kavrel32, in place, in a copy of the corpus.
  const fs::path copy = folder_ / "kavrel32";
  fs::create_directories(copy);
  for (const auto& [name, bytes] : files) WriteFile(copy / name, bytes);
  const KavrelRun kavrel32 =
      RunShell("cd '" + copy.string() + "' && '" KAVREL32_PROGRAM "' '*.jpg' >/dev/null 2>&1");
  EXPECT_GE(kavrel32.status, 0);
  int compared32 = 0;
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE("kavrel32 " + name);
    const Bytes cleaned = ReadFile(copy / name);
    if (!sources[name].ok || cleaned == bytes) continue;
    ++compared32;
    const Picture picture = Decode(cleaned);
    ASSERT_TRUE(picture.ok);
    EXPECT_TRUE(picture == sources[name]) << "the pixels differ";
  }

  // The figures of the check, for the record.
  std::cout << "pixel check: " << files.size() << " files, " << undecodable
            << " of them not decodable; " << compared << " written files compared over "
            << runs.size() << " runs (" << changed << " of them changed by cleaning), "
            << compared32 << " cleaned by kavrel32\n";
  RecordProperty("files", static_cast<int>(files.size()));
  RecordProperty("compared", compared);
  EXPECT_GT(compared, 300);
  EXPECT_GE(compared32, 20);
}

}  // namespace
}  // namespace kavrel::testing

namespace kavrel::testing {
namespace {

class OneFile : public PixelCheck {
 protected:
  KavrelRun Clean(const std::string& name, const Bytes& bytes,
                  std::vector<std::string> options = {"--verify"}) const {
    WriteFile(folder_ / name, bytes);
    options.push_back(name);
    return RunKavrel(options, In(folder_.Path()));
  }
};

// An RGB file (cjpeg -rgb: Adobe's transform 0 and components 'R','G','B', or the ids
// alone) is cleaned without a JFIF header and shows its colours as before; with nothing to
// remove it is already clean, and stays as it is.
TEST_F(OneFile, AnRgbFileKeepsItsColours) {
  const Bytes rgb = Cjpeg("-rgb");
  for (const auto& [name, source] : std::vector<std::pair<std::string, Bytes>>{
           {"adobe.jpg", rgb}, {"ids.jpg", WithoutApp14(rgb)}}) {
    SCOPED_TRACE(name);
    const Picture before = Decode(source);
    ASSERT_TRUE(before.ok);
    ASSERT_EQ(before.colourSpace, TJCS_RGB);

    KavrelRun run = Clean(name, source);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, name + ": already clean\n" +
                           "kavrel: 1 file: 0 cleaned, 1 already clean, 0 not cleaned; 0 bytes "
                           "removed\n");
    EXPECT_EQ(ReadFile(folder_ / name), source);

    const Bytes dressed = Dressed(source);
    run = Clean(name, dressed);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string removed = std::to_string(dressed.size() - source.size());
    EXPECT_THAT(run.out,
                HasSubstr(name + ": cleaned, " + std::to_string(dressed.size()) + " -> " +
                          std::to_string(source.size() + 36) + " B (" +
                          std::to_string(dressed.size() - source.size() - 36) + " B removed)\n"));
    const Bytes cleaned = ReadFile(folder_ / name);
    // SOI, the orientation, then the source's own segments: no JFIF header.
    EXPECT_EQ(Bytes(cleaned.begin(), cleaned.begin() + 4), (Bytes{0xFF, 0xD8, 0xFF, 0xE1}));
    EXPECT_FALSE(Contains(cleaned, "JFIF"));
    EXPECT_EQ(Contains(cleaned, "Adobe"), name == "adobe.jpg");
    EXPECT_FALSE(Contains(cleaned, kCameraMake));
    EXPECT_TRUE(Decode(cleaned) == before);
    run = Clean(name, cleaned);
    EXPECT_THAT(run.out, HasSubstr(name + ": already clean\n"));
  }
}

// --verify decodes: the same scans with a JFIF header put in front of an RGB image are
// another picture, and a copy cut short is too.
TEST_F(OneFile, VerifyComparesWhatADecoderShows) {
  const Bytes rgb = Cjpeg("-rgb");
  const Bytes withHeader = WithJfifFirst(rgb);
  const Bytes cut(rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>(rgb.size() / 2));
  const Bytes text = {'n', 'o', ' ', 'J', 'P', 'E', 'G'};
  WriteFile(folder_ / "rgb.jpg", rgb);
  WriteFile(folder_ / "header.jpg", withHeader);
  WriteFile(folder_ / "cut.jpg", cut);
  WriteFile(folder_ / "text.jpg", text);
  auto compare = [&](const char* source, const char* cleaned) {
    const int a = ::open((folder_ / source).c_str(), O_RDONLY | O_CLOEXEC);
    const int b = ::open((folder_ / cleaned).c_str(), O_RDONLY | O_CLOEXEC);
    const cli::PictureComparison result = cli::ComparePictures(a, b);
    ::close(a);
    ::close(b);
    return result;
  };
  using Result = cli::PictureComparison::Result;
  EXPECT_EQ(compare("rgb.jpg", "rgb.jpg").result, Result::kSame);
  const cli::PictureComparison header = compare("rgb.jpg", "header.jpg");
  EXPECT_EQ(header.result, Result::kDifferent);
  EXPECT_EQ(header.difference,
            "a decoder reads the written file's colours as YCbCr, the "
            "source's as RGB");
  EXPECT_EQ(compare("rgb.jpg", "cut.jpg").result, Result::kDifferent);
  EXPECT_EQ(compare("rgb.jpg", "text.jpg").result, Result::kDifferent);
  EXPECT_EQ(compare("text.jpg", "rgb.jpg").result, Result::kSourceUndecodable);
}

// The orientation stored as a LONG or SLONG, in either byte order, stays: kavrel writes it
// as the usual SHORT.
TEST_F(OneFile, AnOrientationStoredAsALongStays) {
  const gen::BytesResult photo = gen::EncodePhoto({.width = 64, .height = 48, .seed = 5});
  ASSERT_TRUE(photo.ok()) << photo.error;
  struct Stored {
    const char* name;
    std::uint16_t type;
    bool bigEndian;
  };
  for (const Stored& stored : {Stored{"slong_ii.jpg", 9, false}, Stored{"long_mm.jpg", 4, true},
                               Stored{"sshort_ii.jpg", 8, false}}) {
    SCOPED_TRACE(stored.name);
    const std::string_view make("Orrin Optical\0", 14);
    const Bytes exif =
        Seg(0xE1, ExifPayload({{0x010F, 2, 14, 38}, {kOrientationTag, stored.type, 1, 6}},
                              stored.bigEndian, 8, Bytes(make.begin(), make.end())));
    const Bytes source = Cat({Bytes(photo.bytes.begin(), photo.bytes.begin() + 20), exif,
                              Bytes(photo.bytes.begin() + 20, photo.bytes.end())});
    const KavrelRun run = Clean(stored.name, source);
    EXPECT_EQ(run.status, 0) << run.err;
    const Bytes cleaned = ReadFile(folder_ / stored.name);
    EXPECT_FALSE(Contains(cleaned, kCameraMake));
    const Bytes orientation = MinimalOrientationSegment(6);
    EXPECT_EQ(Bytes(cleaned.begin() + 20, cleaned.begin() + 20 + 36), orientation);
    EXPECT_TRUE(Decode(cleaned) == Decode(source));
    if (RunShell("command -v exiftool >/dev/null").status == 0) {
      const KavrelRun read =
          RunShell("exiftool -q -q -m -s3 -n -Orientation '" + (folder_ / stored.name) + "'");
      EXPECT_EQ(read.out, "6\n");
    }
  }
}

// The designed editions and kavrel's designed cut on the files that once lost their
// colours there: a JFIF segment too short to count before an RGB image, a YCCK image
// behind a CMYK Adobe segment or a truncated one. They are left alone ("Unknown"); a short
// JFIF segment before a YCbCr image is cleaned with the header's own defaults, and none of
// the comment behind it survives in the header.
TEST_F(OneFile, TheDesignedCutNeverChangesAPicturesColours) {
  const Bytes rgb = Cjpeg("-rgb");
  const Bytes ycc = Cjpeg("");  // its own 16-byte JFIF segment first
  const Bytes ycck = FourComponentJpeg(image_, JCS_YCCK);
  ASSERT_FALSE(rgb.empty() || ycc.empty());
  auto body = [](const Bytes& jpeg, std::size_t from = 2) {
    return Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(from), jpeg.end());
  };
  auto adobe = [](std::uint8_t transform, std::size_t size = 12) {
    Bytes payload = {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform};
    payload.resize(size);
    return Seg(0xEE, payload);
  };
  const Bytes soi = {0xFF, 0xD8};
  const Bytes shortJfif = Seg(0xE0, {'J', 'F', 'I', 'F', 0});
  const Bytes secret = JpegBuilder().Comment("SECRET comment text").Get();
  const Bytes jfif = JpegBuilder().App0Jfif().Get();
  const std::map<std::string, Bytes> leftAlone = {
      {"f1rgb.jpg", Cat({soi, shortJfif, secret, body(rgb)})},
      {"f1ids.jpg", Cat({soi, shortJfif, secret, body(WithoutApp14(rgb))})},
      {"f3two.jpg", Cat({soi, jfif, adobe(0), secret, body(ycck)})},
      {"f3cut.jpg", Cat({soi, jfif, secret, adobe(2, 11), body(ycck)})},
  };
  const Bytes shortYcc = Cat({soi, shortJfif, secret, body(ycc, 20)});
  // An Adobe segment before the JFIF header: the cut only swaps the two.
  const Bytes swapped = Cat({soi, adobe(1), body(ycc)});
  for (const auto& [name, bytes] : leftAlone) {
    const Picture picture = Decode(bytes);
    ASSERT_TRUE(picture.ok) << name;
    EXPECT_TRUE(picture.colourSpace == TJCS_RGB || picture.colourSpace == TJCS_YCCK) << name;
  }
  const Bytes defaultHeader = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F',
                               0,    1,    1,    0,    0, 1,  0,   1,   0,   0};
  auto checkShortYcc = [&](const Bytes& cleaned) {
    ASSERT_GT(cleaned.size(), 20u);
    EXPECT_EQ(Bytes(cleaned.begin(), cleaned.begin() + 20), defaultHeader);
    EXPECT_EQ(body(cleaned, 20), body(ycc, 20));
    EXPECT_FALSE(Contains(cleaned, "SECRET"));
    EXPECT_TRUE(Decode(cleaned) == Decode(shortYcc));
  };

  std::vector<std::pair<std::string, std::string>> editions = {{"kavrel32", KAVREL32_PROGRAM}};
#ifdef KAVREL_DOS_PROGRAM
  editions.emplace_back("KAVREL", KAVREL_DOS_PROGRAM);
#endif
  for (const auto& [edition, program] : editions) {
    SCOPED_TRACE(edition);
    const fs::path folder = folder_ / edition;
    fs::create_directories(folder);
    for (const auto& [name, bytes] : leftAlone) WriteFile(folder / name, bytes);
    WriteFile(folder / "short.jpg", shortYcc);
    WriteFile(folder / "swap.jpg", swapped);
    const KavrelRun run = RunShell("cd '" + folder.string() + "' && '" + program + "' '*.jpg'");
    EXPECT_EQ(run.status, 0) << run.out;
    std::size_t unknown = 0;
    for (std::size_t at = run.out.find("\r\nUnknown\r\n"); at != std::string::npos;
         at = run.out.find("\r\nUnknown\r\n", at + 1)) {
      ++unknown;
    }
    EXPECT_EQ(unknown, leftAlone.size()) << run.out;
    for (const auto& [name, bytes] : leftAlone) EXPECT_EQ(ReadFile(folder / name), bytes) << name;
    checkShortYcc(ReadFile(folder / "short.jpg"));
    // The designed editions normalise the order: JFIF header first, the Adobe segment
    // behind it, the picture as it was (and the original kept as the backup).
    const Bytes swappedCleaned = ReadFile(folder / "swap.jpg");
    EXPECT_EQ(swappedCleaned, Cat({Bytes(ycc.begin(), ycc.begin() + 20), adobe(1), body(ycc, 20)}));
    EXPECT_TRUE(Decode(swappedCleaned) == Decode(swapped));
  }

  for (const auto& [name, bytes] : leftAlone) {
    SCOPED_TRACE(name);
    const KavrelRun run = Clean(name, bytes, {"--designed"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(name + ": the designed cut leaves it alone: its JFIF and Adobe "
                                          "segments disagree on its colours"));
    EXPECT_EQ(ReadFile(folder_ / name), bytes);
  }
  KavrelRun run = Clean("short.jpg", shortYcc, {"--designed", "--verify"});
  EXPECT_EQ(run.status, 0) << run.err;
  checkShortYcc(ReadFile(folder_ / "short.jpg"));
  run = Clean("swap.jpg", swapped, {"--designed"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("swap.jpg: already clean\n"));
  EXPECT_EQ(ReadFile(folder_ / "swap.jpg"), swapped);
}

// A motion photo: its XMP names the video after the image. --keep=trailer keeps the video
// but not the XMP (it may hold GPS); the dry run says so, --keep=trailer,xmp keeps both.
TEST_F(OneFile, ADryRunSaysWhenAMotionPhotoLosesItsXmp) {
  const std::string packet = std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
                             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description "
                             "GCamera:MotionPhoto=\"1\" GCamera:MicroVideoOffset=\"4000\"/>"
                             "</rdf:RDF></x:xmpmeta>";
  const Bytes xmp = Seg(0xE1, Bytes(packet.begin(), packet.end()));
  const Bytes photo = CameraPhoto(4);
  const Bytes motion = WithTrailer(
      Cat({Bytes(photo.begin(), photo.begin() + 2), xmp, Bytes(photo.begin() + 2, photo.end())}),
      4000);
  const std::string note =
      "; its XMP, which makes it a motion photo, goes (--keep=trailer,xmp keeps it one)\n";
  KavrelRun run = Clean("motion.jpg", motion, {"-n", "--keep=trailer"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("motion.jpg: would remove "));
  EXPECT_THAT(run.out, HasSubstr(note));
  for (const char* keep : {"--keep=trailer,xmp", "--drop=all"}) {
    run = Clean("motion.jpg", motion, {"-n", keep});
    EXPECT_THAT(run.out, HasSubstr("motion.jpg: would remove ")) << keep;
    EXPECT_THAT(run.out, Not(HasSubstr("motion photo"))) << keep;
  }
  // The same XMP without a video behind the image: nothing to say.
  const Bytes still =
      Cat({Bytes(photo.begin(), photo.begin() + 2), xmp, Bytes(photo.begin() + 2, photo.end())});
  run = Clean("still.jpg", still, {"-n", "--keep=trailer"});
  EXPECT_THAT(run.out, Not(HasSubstr("motion photo")));
  // Cleaned with both kept, it stays a motion photo: the packet and the video are there.
  run = Clean("motion.jpg", motion, {"--keep=trailer,xmp"});
  EXPECT_EQ(run.status, 0) << run.err;
  const Bytes cleaned = ReadFile(folder_ / "motion.jpg");
  EXPECT_TRUE(Contains(cleaned, "GCamera:MicroVideoOffset"));
  EXPECT_TRUE(std::equal(motion.end() - 4000, motion.end(), cleaned.end() - 4000));
  EXPECT_FALSE(Contains(cleaned, kCameraMake));
}

// A C1 control in a name (U+009B, a terminal's CSI) is shown escaped, like the others.
TEST_F(OneFile, AC1ControlInANameIsShownEscaped) {
  const std::string name =
      "csi\xC2\x9B"
      "31m.jpg";
  const KavrelRun run = Clean(name, CameraPhoto(3), {"-n"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("csi\\xC2\\x9B31m.jpg: would remove "));
  EXPECT_THAT(run.out, Not(HasSubstr("\xC2\x9B")));
}

}  // namespace
}  // namespace kavrel::testing
