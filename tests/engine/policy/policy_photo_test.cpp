// Cleaning by policy on generated camera photos: whatever the policy drops, the cleaned
// photo decodes to exactly the source's pixels and its image stretches are the source's,
// byte for byte. A photo of several megabytes, read from a real file through the engine's
// blocks, is planned exactly as it is in memory.
#include <gtest/gtest.h>

#include <string>

#include "engine/cleaning_plan.h"
#include "engine/policy/block_reader.h"
#include "engine/policy/policy_plan.h"
#include "gen/photo_generator.h"
#include "platform/posix/posix_file_services.h"
#include "tests/reliability/policy_harness.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/metadata_segments.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

using testing::Bytes;

// The last two fields have defaults, so a row may stop after its segments: it then has orientation
// 1 and little-endian Exif.
struct PhotoCase {
  const char* name;
  gen::PhotoSettings settings;
  std::vector<gen::Segment> segments;
  std::uint16_t orientation = 1;
  bool bigEndianExif = false;
};

void PrintTo(const PhotoCase& row, std::ostream* out) { *out << row.name; }

// The rows vary what the cleaning has to cope with: baseline and progressive coding, three
// subsamplings, Exif before JFIF or no JFIF at all, both Exif byte orders, and orientations with
// and without a turn to preserve.
std::vector<PhotoCase> PhotoCases() {
  using S = gen::Segment;
  const std::vector<S> camera = {S::kJfif, S::kExif, S::kIcc, S::kXmp, S::kComment};
  return {
      {"Baseline420", {.width = 160, .height = 120, .seed = 3}, camera, 6},
      {"Progressive444",
       {.width = 150,
        .height = 100,
        .subsampling = gen::Subsampling::k444,
        .coding = gen::Coding::kProgressive,
        .seed = 4},
       camera,
       8,
       true},
      {"ProgressiveWithoutJfif",
       {.width = 96, .height = 64, .coding = gen::Coding::kProgressive, .seed = 5},
       {S::kExif, S::kXmp, S::kIcc},
       3},
      {"ExifBeforeJfif422",
       {.width = 120, .height = 90, .subsampling = gen::Subsampling::k422, .seed = 6},
       {S::kExif, S::kJfif, S::kComment}},
  };
}

// Encodes the bare photo first, then puts the metadata segments into it. The checks are EXPECT
// because ASSERT returns without a value and cannot be used in a function that returns bytes.
Bytes Dressed(const PhotoCase& row) {
  const gen::BytesResult plain = gen::EncodePhoto(row.settings);
  EXPECT_TRUE(plain.ok()) << plain.error;
  gen::Dressing dressing;
  dressing.segments = row.segments;
  dressing.exif.orientation = row.orientation;
  dressing.exif.bigEndian = row.bigEndianExif;
  const gen::BytesResult dressed = gen::DressPhoto(plain.bytes, dressing);
  EXPECT_TRUE(dressed.ok()) << dressed.error;
  return dressed.bytes;
}

// An ASSERT here leaves only this function; the calling test goes on with its next check. The
// pixels are compared inside EXPECT_TRUE so that a mismatch does not print whole images.
void ExpectSamePixels(const Bytes& source, const Bytes& cleaned) {
  const gen::ImageResult before = gen::DecompressRgb(source);
  const gen::ImageResult after = gen::DecompressRgb(cleaned);
  ASSERT_TRUE(before.ok()) << before.error;
  ASSERT_TRUE(after.ok()) << after.error;
  EXPECT_EQ(after.image.width, before.image.width);
  EXPECT_EQ(after.image.height, before.image.height);
  EXPECT_TRUE(after.image.pixels == before.image.pixels);
}

// Plans the file only to learn where its stretches are, then collects the bytes of those of kind
// kImage. The plan itself is not applied, so source and cleaned file are measured in the same way.
Bytes ImageStretches(const Bytes& file) {
  Policy everything;
  everything.exif = everything.xmp = everything.iptc = everything.comment = everything.trailer =
      true;
  return reliability::StretchBytes(file, PlanWithPolicy(file, everything).segments,
                                   SegmentKind::kImage, false);
}

class CameraPhoto : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(CameraPhoto, CleanedByEveryPolicyItShowsTheSamePixels) {
  const PhotoCase& row = GetParam();
  const Bytes source = Dressed(row);
  for (const reliability::NamedPolicy& policy : reliability::CheckedPolicies()) {
    SCOPED_TRACE(policy.name);
    const PolicyResult result = PlanWithPolicy(source, policy.policy);
    // Keeping everything may leave nothing to do, or only give a camera file its header.
    ASSERT_TRUE(result.status == PolicyStatus::kCleanable ||
                result.status == PolicyStatus::kAlreadyClean)
        << result.problem;
    // An already clean photo has no plan to apply, so the source stands in as the result and the
    // checks below still run on it.
    const Bytes cleaned =
        result.status == PolicyStatus::kCleanable ? ApplyPlan(result.plan, source) : source;
    // The default policy has metadata to drop in every row, so a cleaned file of the same size
    // would mean that nothing was removed.
    if (policy.name == "default") {
      EXPECT_LT(cleaned.size(), source.size());
    }
    ExpectSamePixels(source, cleaned);
    EXPECT_EQ(ImageStretches(cleaned), ImageStretches(source));
    const bool orientationKept = policy.policy.orientation && !policy.policy.exif;
    // An orientation is reported only when the policy keeps it while dropping the Exif that held
    // it, and only when it turns the image. Under such a policy Baseline420 gives 6, while
    // ExifBeforeJfif422, with orientation 1, gives 0; a policy that keeps the Exif gives 0 for
    // both.
    EXPECT_EQ(result.orientation, orientationKept && row.orientation > 1 ? row.orientation : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Photos, CameraPhoto, ::testing::ValuesIn(PhotoCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Two photos of a few megabytes in one multi-picture file, written to disk.
class BigMultiPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    const gen::BytesResult first =
        gen::EncodePhoto({.width = 2400, .height = 1600, .quality = 95, .noise = 12});
    const gen::BytesResult second =
        gen::EncodePhoto({.width = 1200, .height = 800, .quality = 90, .seed = 9});
    // A fatal failure in SetUp keeps the test body from running, so no test works on a file that
    // was never built.
    ASSERT_TRUE(first.ok() && second.ok());
    // The primary image: SOI and its JFIF segment, the Exif, the index, the tables and scan.
    const Bytes start(first.bytes.begin(), first.bytes.begin() + 20);
    // The cut at 20 is the two bytes of SOI plus the 18 of the JFIF segment: its marker and a
    // length of 16.
    const Bytes rest(first.bytes.begin() + 20, first.bytes.end());
    const Bytes exif =
        testing::JpegBuilder().Segment(0xE1, testing::CameraExifPayload(6, false)).Get();
    const Bytes comment = testing::JpegBuilder().Comment("between the index and the image").Get();
    // The index goes between these two parts. The comment comes after it but still inside the
    // first image, so dropping it changes both that image's size and the distance from the index
    // to the second image.
    Bytes before = start;
    before.insert(before.end(), exif.begin(), exif.end());
    Bytes after = comment;
    after.insert(after.end(), rest.begin(), rest.end());
    file_ = testing::MultiPictureFile(before, after, second.bytes, false);
    second_ = second.bytes;
    testing::WriteFile(folder_ / "big.jpg", file_);
  }

  testing::TempFolder folder_;
  Bytes file_;
  Bytes second_;
};

// Both plans must agree in their steps and in the segments found. Because the file spans more than
// four blocks, a mistake at a block edge would show up as a difference between them.
TEST_F(BigMultiPicture, PlannedFromTheFileAsFromMemory) {
  // The scans run through several of the reader's blocks.
  ASSERT_GT(file_.size(), 4 * BlockReader::kDefaultBlockSize);
  PosixFileServices files;
  Policy trailer;
  trailer.trailer = true;
  for (const Policy& policy : {Policy{}, trailer}) {
    // Opened anew for each policy, so the second plan does not depend on where the first one left
    // the file's position.
    OpenResult opened = files.Open(folder_ / "big.jpg", OpenMode::kRead);
    ASSERT_EQ(opened.code, io::kOk);
    const PolicyResult fromFile =
        PlanWithPolicy(*opened.file, static_cast<std::int64_t>(file_.size()), policy);
    const PolicyResult fromMemory = PlanWithPolicy(file_, policy);
    ASSERT_EQ(fromFile.status, PolicyStatus::kCleanable) << fromFile.problem;
    EXPECT_EQ(fromFile.plan, fromMemory.plan);
    EXPECT_EQ(fromFile.segments, fromMemory.segments);
    EXPECT_EQ(fromFile.code, io::kOk);
  }
}

// Keeping the trailer keeps the second image, which lies after the end of the first. The first may
// lose metadata and is compared by pixels; the second must survive byte for byte.
TEST_F(BigMultiPicture, KeptWithTheTrailerBothImagesShowAsBefore) {
  Policy trailer;
  trailer.trailer = true;
  const PolicyResult result = PlanWithPolicy(file_, trailer);
  ASSERT_EQ(result.status, PolicyStatus::kCleanable);
  const Bytes cleaned = ApplyPlan(result.plan, file_);
  ExpectSamePixels(file_, cleaned);
  // The second image ends the cleaned file, unchanged.
  ASSERT_GT(cleaned.size(), second_.size());
  // Counts back from the end because the first image's cleaned size is not known here. The size
  // check above guarantees that this start lies inside the file.
  EXPECT_TRUE(std::equal(second_.begin(), second_.end(), cleaned.end() - second_.size()));
  ExpectSamePixels(second_, Bytes(cleaned.end() - second_.size(), cleaned.end()));
  const reliability::HarnessReport report = reliability::CheckEveryPolicy(file_);
  EXPECT_TRUE(report.ok()) << reliability::Describe(report);
}

}  // namespace
}  // namespace kavrel
