// --verify's check on written copies: a sound one passes; one whose bytes differ from its
// plan, one that still holds something to remove, and one that lost part of the image fail.
#include "cli/verify_cleaned.h"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/posix/atomic_replacement.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/temp_folder.h"

namespace kavrel::cli {
namespace {

using kavrel::testing::Bytes;
using kavrel::testing::JpegBuilder;
using kavrel::testing::TempFolder;
using kavrel::testing::WriteFile;
using ::testing::HasSubstr;

class VerifyCleanedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = JpegBuilder()
                  .StartOfImage()
                  .Segment(0xE1, 300)
                  .Comment("taken at home")
                  .Dqt()
                  .Sof0()
                  .Dht()
                  .Sos()
                  .ScanData(400)
                  .EndOfImage()
                  .Get();
    WriteFile(folder_ / "source.jpg", source_);
    sourceFd_ = UniqueFd(::open((folder_ / "source.jpg").c_str(), O_RDONLY));
    planned_ = PlanWithPolicy(source_, policy_);
    ASSERT_EQ(planned_.status, PolicyStatus::kCleanable) << planned_.problem;
  }

  // Verifies `cleaned` as the copy written by `plan`.
  std::string Verify(const Bytes& cleaned, const CleaningPlan& plan) {
    WriteFile(folder_ / "cleaned.jpg", cleaned);
    const UniqueFd fd(::open((folder_ / "cleaned.jpg").c_str(), O_RDONLY));
    return VerifyCleaned(sourceFd_.Get(), planned_, plan, fd.Get(), policy_);
  }

  // The normalised header the plan writes first.
  Bytes Header() const {
    const PlanPiece& first = planned_.plan.pieces.front();
    EXPECT_FALSE(first.IsCopy());
    return first.written;
  }
  const PlannedSegment& Named(std::string_view name) const {
    for (const PlannedSegment& segment : planned_.segments) {
      if (segment.name == name) return segment;
    }
    ADD_FAILURE() << "no segment " << name;
    return planned_.segments.front();
  }

  TempFolder folder_;
  Policy policy_;
  Bytes source_;
  UniqueFd sourceFd_;
  PolicyResult planned_;
};

TEST_F(VerifyCleanedTest, ASoundCopyPasses) {
  EXPECT_EQ(Verify(ApplyPlan(planned_.plan, source_), planned_.plan), "");
}

TEST_F(VerifyCleanedTest, ACopyThatDiffersFromItsPlanFails) {
  Bytes cleaned = ApplyPlan(planned_.plan, source_);
  cleaned[cleaned.size() - 10] ^= 0x01;  // in the scan data
  EXPECT_THAT(Verify(cleaned, planned_.plan), HasSubstr("differs from the source at byte"));
  cleaned = ApplyPlan(planned_.plan, source_);
  cleaned.pop_back();
  EXPECT_THAT(Verify(cleaned, planned_.plan), HasSubstr("bytes, not"));
}

TEST_F(VerifyCleanedTest, ACopyThatStillHoldsWhatGoesFails) {
  // A plan that forgot to drop the comment: written as planned, but not clean.
  const PlannedSegment& comment = Named("COM");
  CleaningPlan keepsComment;
  keepsComment.Write(Header(), SegmentKind::kJfif, std::string(kHeaderPieceName));
  keepsComment.Copy({comment.offset, static_cast<std::int64_t>(source_.size()) - comment.offset});
  EXPECT_THAT(Verify(ApplyPlan(keepsComment, source_), keepsComment), HasSubstr("still holds"));
}

TEST_F(VerifyCleanedTest, ACopyThatLostPartOfTheImageFails) {
  // A plan that dropped the Huffman table along with the metadata.
  const PlannedSegment& dqt = Named("DQT");
  const PlannedSegment& dht = Named("DHT");
  CleaningPlan lost;
  lost.Write(Header(), SegmentKind::kJfif, std::string(kHeaderPieceName));
  lost.Copy({dqt.offset, dht.offset - dqt.offset});
  const std::int64_t afterDht = dht.offset + dht.length;
  lost.Copy({afterDht, static_cast<std::int64_t>(source_.size()) - afterDht});
  EXPECT_THAT(Verify(ApplyPlan(lost, source_), lost), HasSubstr("verify failed: the image"));
}

}  // namespace
}  // namespace kavrel::cli
