// The MPF index: reading its images from the payload in either byte order, and rewriting
// their offsets (and the first image's size) to where the images land in the cleaned file.
#include "engine/policy/mpf_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/metadata_segments.h"

namespace kavrel {
namespace {

using testing::Bytes;

std::uint32_t Read32(const Bytes& bytes, std::int64_t at, bool bigEndian) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t byte = bytes.at(static_cast<std::size_t>(at + (bigEndian ? i : 3 - i)));
    value = (value << 8) | byte;
  }
  return value;
}

// The whole APP2 segment, marker and length included, around an MPF payload.
Bytes MpfSegment(const Bytes& payload) {
  const std::size_t length = payload.size() + 2;
  Bytes segment(2 + length);
  segment[0] = 0xFF;
  segment[1] = 0xE2;
  segment[2] = static_cast<std::uint8_t>(length >> 8);
  segment[3] = static_cast<std::uint8_t>(length & 0xFF);
  std::copy(payload.begin(), payload.end(), segment.begin() + 4);
  return segment;
}

class MpfIndex : public ::testing::TestWithParam<bool> {
 protected:
  bool BigEndian() const { return GetParam(); }
};

TEST_P(MpfIndex, ReadsEveryImageAndWhereItsFieldsAre) {
  const Bytes payload = testing::MpfPayload({{5000, 0}, {1200, 4800}, {300, 6100}}, BigEndian());
  const std::vector<MpfEntry> entries = MpfEntries(payload);
  ASSERT_EQ(entries.size(), 3u);
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
      {5000, 0}, {1200, 4800}, {300, 6100}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    EXPECT_EQ(entries[i].size, expected[i].first);
    EXPECT_EQ(entries[i].offset, expected[i].second);
    // The fields' places are where the values stand in the payload.
    EXPECT_EQ(Read32(payload, entries[i].sizeField, BigEndian()), expected[i].first);
    EXPECT_EQ(Read32(payload, entries[i].offsetField, BigEndian()), expected[i].second);
  }
}

TEST_P(MpfIndex, APayloadWithoutAReadableIndexHasNoImages) {
  const Bytes payload = testing::MpfPayload({{5000, 0}, {1200, 4800}}, BigEndian());
  EXPECT_TRUE(MpfEntries({payload.data(), 3}).empty()) << "shorter than MPF\\0";
  EXPECT_TRUE(MpfEntries({payload.data(), 12}).empty()) << "the TIFF header alone";
  Bytes wrongOrder = payload;
  wrongOrder[4] = 'X';  // neither II nor MM
  wrongOrder[5] = 'X';
  EXPECT_TRUE(MpfEntries(wrongOrder).empty());
  // An entry list cut off after the first image gives that image alone.
  const std::vector<MpfEntry> cut = MpfEntries({payload.data(), payload.size() - 12});
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].size, 5000u);
}

// A source whose MPF segment is at 100, with 40 bytes before it and 160 bytes between it and
// the first image's end dropped: the first image of 1000 bytes becomes 800, and what follows
// it moves up by 200.
MpfMove SourceMove() {
  MpfMove move;
  move.segmentAt = 100;
  move.writtenAt = 60;
  move.imageEnd = 1000;
  move.writtenImageEnd = 800;
  move.moved = [](std::int64_t offset) -> std::optional<std::int64_t> {
    if (offset >= 1000) return offset - 200;
    return std::nullopt;
  };
  return move;
}

TEST_P(MpfIndex, RewritesOffsetsAndTheFirstImagesSize) {
  // Offsets count from the TIFF header 8 bytes after the marker: the second image at 1000
  // is 892 from the header at 108, and lands at 800, 732 from the header at 68.
  Bytes segment = MpfSegment(testing::MpfPayload({{1000, 0}, {500, 892}}, BigEndian()));
  EXPECT_TRUE(RewriteMpfIndex(segment, SourceMove()));
  const Bytes payload(segment.begin() + 4, segment.end());
  const std::vector<MpfEntry> entries = MpfEntries(payload);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].size, 800u);
  EXPECT_EQ(entries[0].offset, 0u);
  EXPECT_EQ(entries[1].size, 500u) << "the other images keep their sizes";
  EXPECT_EQ(entries[1].offset, 732u);
}

TEST_P(MpfIndex, LeavesWhatItCannotPlaceAsItIs) {
  // A first image whose size is not the source's, and an image that is not kept.
  const Bytes source = MpfSegment(testing::MpfPayload({{999, 0}, {50, 500}}, BigEndian()));
  Bytes segment = source;
  EXPECT_FALSE(RewriteMpfIndex(segment, SourceMove()));
  EXPECT_EQ(segment, source);
}

TEST_P(MpfIndex, NothingMovedNothingRewritten) {
  const Bytes source = MpfSegment(testing::MpfPayload({{1000, 0}, {500, 892}}, BigEndian()));
  Bytes segment = source;
  MpfMove still;
  still.segmentAt = still.writtenAt = 100;
  still.imageEnd = still.writtenImageEnd = 1000;
  still.moved = [](std::int64_t offset) -> std::optional<std::int64_t> { return offset; };
  EXPECT_FALSE(RewriteMpfIndex(segment, still));
  EXPECT_EQ(segment, source);
}

TEST_P(MpfIndex, ASegmentTooShortIsLeftAlone) {
  Bytes segment = {0xFF, 0xE2, 0x00, 0x06, 'M', 'P', 'F', 0};
  const Bytes before = segment;
  EXPECT_FALSE(RewriteMpfIndex(segment, SourceMove()));
  EXPECT_EQ(segment, before);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, MpfIndex, ::testing::Bool(), [](const auto& info) {
  return info.param ? "BigEndian" : "LittleEndian";
});

}  // namespace
}  // namespace kavrel
