// The preview's JPEG decoding: the header's true size, the scale that covers a display area,
// the colours decoded, and what a picture with broken data or an odd colour space gives.
#include <QImage>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "gui/preview/jpeg_decoder.h"
#include "tests/gui/preview/photo_files.h"

namespace kavrel::testing {
namespace {

constexpr std::uint32_t kRed = 0xd02818;
constexpr std::uint32_t kBlue = 0x1830c8;
constexpr std::uint32_t kGreen = 0x20b040;
constexpr QRgb kGrey = 0x808080;

// Whether `pixel` is `colour` give or take the coding's small errors.
bool Near(QRgb pixel, std::uint32_t colour, int tolerance = 6) {
  return std::abs(qRed(pixel) - static_cast<int>((colour >> 16) & 0xff)) <= tolerance &&
         std::abs(qGreen(pixel) - static_cast<int>((colour >> 8) & 0xff)) <= tolerance &&
         std::abs(qBlue(pixel) - static_cast<int>(colour & 0xff)) <= tolerance;
}

std::string Describe(QRgb pixel) {
  char text[16];
  std::snprintf(text, sizeof text, "%06x", pixel & 0xffffff);
  return text;
}

// The mean difference of two images of one size, per channel, in levels of 255.
double MeanDifference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  }
  return sum / (3.0 * a.width() * a.height());
}

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};

// Encodes 4-byte pixels (CMYK) or 1-byte pixels (grey) of one value all over, as TurboJPEG
// writes such files.
std::vector<std::uint8_t> EncodeUniform(int pixelFormat, std::span<const std::uint8_t> value,
                                        int subsampling) {
  constexpr int kSide = 64;
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < kSide * kSide; ++i) pixels.insert(pixels.end(), value.begin(), value.end());
  const std::unique_ptr<void, HandleCloser> handle(tjInitCompress());
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(handle.get(), pixels.data(), kSide, 0, kSide, pixelFormat, &out, &size,
                        subsampling, 95, 0),
            0);
  std::vector<std::uint8_t> jpeg(out, out + size);
  tjFree(out);
  return jpeg;
}

TEST(JpegHeader, GivesTheTrueSizeOfBaselineAndProgressivePictures) {
  EXPECT_EQ(ReadJpegHeader(PhotoBytes(321, 123)).size, QSize(321, 123));
  const JpegHeader progressive = ReadJpegHeader(PhotoBytes(640, 480, gen::Coding::kProgressive));
  EXPECT_TRUE(progressive.ok);
  EXPECT_EQ(progressive.size, QSize(640, 480));
}

TEST(JpegHeader, IsReadByContentWhateverStandsBeforeTheTables) {
  // Camera metadata, no JFIF header at all: still a picture.
  gen::Dressing camera;
  camera.segments = {gen::Segment::kExif, gen::Segment::kXmp, gen::Segment::kComment};
  const gen::BytesResult dressed = gen::DressPhoto(PhotoBytes(200, 100), camera);
  ASSERT_TRUE(dressed.ok()) << dressed.error;
  EXPECT_EQ(ReadJpegHeader(dressed.bytes).size, QSize(200, 100));
}

TEST(JpegHeader, FailsForWhatIsNoJpeg) {
  const std::vector<std::uint8_t> text{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'};
  EXPECT_FALSE(ReadJpegHeader(text).ok);
  EXPECT_FALSE(ReadJpegHeader({}).ok);
  std::vector<std::uint8_t> cut = PhotoBytes(64, 64);
  cut.resize(30);  // inside the tables, before the frame header
  EXPECT_FALSE(ReadJpegHeader(cut).ok);
}

TEST(CoveringScale, IsTheSmallestDecoderScaleThatStillCoversTheArea) {
  const struct {
    QSize picture, area;
    ScaleFactor scale;
  } rows[] = {
      {{6000, 4000}, {256, 192}, {1, 8}},  // 750 x 500
      {{2000, 1500}, {256, 192}, {1, 4}},  // 1/8 gives 250 x 188: too narrow
      {{640, 480}, {500, 300}, {7, 8}},    // 3/4 gives 480 x 360: too narrow
      {{640, 480}, {600, 400}, {1, 1}},    // 7/8 gives 560 x 420: too narrow
      {{2048, 256}, {256, 192}, {3, 4}},   // the height decides
      {{256, 100}, {256, 192}, {1, 1}},    // never larger than full size
      {{100, 80}, {256, 192}, {1, 1}},
  };
  for (const auto& row : rows) {
    const ScaleFactor scale = CoveringScale(row.picture, row.area);
    EXPECT_EQ(scale, row.scale) << row.picture.width() << " x " << row.picture.height() << " got "
                                << scale.num << "/" << scale.denom;
  }
  EXPECT_EQ(ScaledSize(QSize(6001, 4001), {1, 8}), QSize(751, 501));  // rounded up
  EXPECT_EQ(ScaledSize(QSize(640, 480), {7, 8}), QSize(560, 420));
}

TEST(DecodeJpeg, DecodesAtTheScaleAskedForWithTheColoursInPlace) {
  const std::vector<std::uint8_t> jpeg = ColourBytes(256, 128, kRed, kBlue);
  for (const ScaleFactor scale : {ScaleFactor{1, 1}, ScaleFactor{1, 2}, ScaleFactor{1, 8}}) {
    const DecodedPicture picture = DecodeJpeg(jpeg, scale);
    ASSERT_FALSE(picture.image.isNull());
    EXPECT_TRUE(picture.complete);
    EXPECT_EQ(picture.image.size(), ScaledSize(QSize(256, 128), scale));
    const QImage& image = picture.image;
    EXPECT_TRUE(Near(image.pixel(1, image.height() / 2), kRed))
        << Describe(image.pixel(1, image.height() / 2));
    EXPECT_TRUE(Near(image.pixel(image.width() - 2, image.height() / 2), kBlue))
        << Describe(image.pixel(image.width() - 2, image.height() / 2));
  }
}

TEST(DecodeJpeg, KeepsWhatDecodedOfACutOffPictureAndLeavesTheRestGrey) {
  std::vector<std::uint8_t> jpeg = ColourBytes(320, 240, kGreen, kGreen);
  jpeg.resize(jpeg.size() / 2);
  const DecodedPicture picture = DecodeJpeg(jpeg, kFullSize);
  ASSERT_FALSE(picture.image.isNull());
  EXPECT_FALSE(picture.complete);
  EXPECT_EQ(picture.image.size(), QSize(320, 240));
  EXPECT_TRUE(Near(picture.image.pixel(160, 2), kGreen)) << Describe(picture.image.pixel(160, 2));
  EXPECT_TRUE(Near(picture.image.pixel(160, 237), kGrey, 2))
      << Describe(picture.image.pixel(160, 237));

  // A progressive photo cut off gives its first, coarser scans: close to the whole picture,
  // far from grey.
  const std::vector<std::uint8_t> whole = PhotoBytes(320, 240, gen::Coding::kProgressive);
  const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + whole.size() * 6 / 10);
  const DecodedPicture full = DecodeJpeg(whole, {1, 2});
  const DecodedPicture coarse = DecodeJpeg(cut, {1, 2});
  ASSERT_EQ(coarse.image.size(), QSize(160, 120));
  EXPECT_TRUE(full.complete);
  EXPECT_FALSE(coarse.complete);
  EXPECT_LT(MeanDifference(coarse.image, full.image), 8.0);
  QImage grey(coarse.image.size(), QImage::Format_RGB32);
  grey.fill(kGrey);
  EXPECT_GT(MeanDifference(grey, full.image), 20.0);
}

TEST(DecodeJpeg, APictureWhoseDataFailsAtOnceIsAllGrey) {
  // A progressive file whose second scan asks for coefficients 63 down to 1: the decoder
  // gives up before it has put out a single row.
  std::vector<std::uint8_t> jpeg = PhotoBytes(64, 48, gen::Coding::kProgressive);
  const std::uint8_t scanMarker[] = {0xff, 0xda};
  auto scan = std::search(jpeg.begin(), jpeg.end(), std::begin(scanMarker), std::end(scanMarker));
  ASSERT_NE(scan, jpeg.end());
  scan = std::search(scan + 2, jpeg.end(), std::begin(scanMarker), std::end(scanMarker));
  ASSERT_NE(scan, jpeg.end());
  const std::size_t components = scan[4];
  const std::size_t spectrum = static_cast<std::size_t>(scan - jpeg.begin()) + 5 + 2 * components;
  jpeg[spectrum] = 63;     // Ss
  jpeg[spectrum + 1] = 1;  // Se
  ASSERT_TRUE(ReadJpegHeader(jpeg).ok);

  const DecodedPicture picture = DecodeJpeg(jpeg, kFullSize);
  ASSERT_EQ(picture.image.size(), QSize(64, 48));
  EXPECT_FALSE(picture.complete);
  for (const QPoint at : {QPoint(0, 0), QPoint(32, 24), QPoint(63, 47)}) {
    EXPECT_EQ(picture.image.pixel(at) & 0xffffff, kGrey) << Describe(picture.image.pixel(at));
  }
}

TEST(DecodeJpeg, GivesNothingForNoJpegOrAPictureTooBigToHold) {
  const std::vector<std::uint8_t> text{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'};
  EXPECT_TRUE(DecodeJpeg(text, kFullSize).image.isNull());

  // A frame header that claims 65000 x 65000 pixels: 16 GB at full size, 264 MB at 1/8.
  std::vector<std::uint8_t> jpeg = ColourBytes(16, 16, kRed, kRed);
  const std::uint8_t frameMarker[] = {0xff, 0xc0};
  const auto frame =
      std::search(jpeg.begin(), jpeg.end(), std::begin(frameMarker), std::end(frameMarker));
  ASSERT_NE(frame, jpeg.end());
  const std::size_t at = static_cast<std::size_t>(frame - jpeg.begin());
  for (const std::size_t field : {at + 5, at + 7}) {
    jpeg[field] = 65000 >> 8;
    jpeg[field + 1] = 65000 & 0xff;
  }
  ASSERT_EQ(ReadJpegHeader(jpeg).size, QSize(65000, 65000));
  EXPECT_TRUE(DecodeJpeg(jpeg, kFullSize).image.isNull());
  EXPECT_TRUE(DecodeJpeg(jpeg, {1, 8}).image.isNull());
}

TEST(DecodeJpeg, ShowsCmykAndGreyPicturesInColour) {
  // CMYK as Photoshop writes it is inverted (255 means no ink): each channel times the black
  // channel gives the colour, so 255, 0, 0, 255 is red.
  const std::uint8_t red[] = {255, 0, 0, 255};
  const std::uint8_t darkBlue[] = {0, 0, 255, 128};
  EXPECT_TRUE(
      Near(DecodeJpeg(EncodeUniform(TJPF_CMYK, red, TJSAMP_444), kFullSize).image.pixel(10, 10),
           0xff0000));
  EXPECT_TRUE(Near(
      DecodeJpeg(EncodeUniform(TJPF_CMYK, darkBlue, TJSAMP_444), kFullSize).image.pixel(10, 10),
      0x000080));
  const std::uint8_t grey[] = {90};
  const QImage image = DecodeJpeg(EncodeUniform(TJPF_GRAY, grey, TJSAMP_GRAY), {1, 2}).image;
  ASSERT_EQ(image.size(), QSize(32, 32));
  EXPECT_TRUE(Near(image.pixel(5, 5), 0x5a5a5a)) << Describe(image.pixel(5, 5));
}

}  // namespace
}  // namespace kavrel::testing
