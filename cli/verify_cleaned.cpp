#include "cli/verify_cleaned.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "cli/decoded_pictures.h"
#include "platform/posix/atomic_replacement.h"
#include "platform/posix/posix_file_services.h"

namespace kavrel::cli {

namespace {

constexpr std::size_t kBlockSize = 1 << 18;

// Reads exactly into.size() bytes at `offset`; false when the file has fewer or refuses.
bool ReadExactly(int descriptor, std::span<std::uint8_t> into, std::int64_t offset) {
  while (!into.empty()) {
    const ssize_t got = ::pread(descriptor, into.data(), into.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the end of the file; without this test a file that is too short would loop
    // forever.
    if (got <= 0) return false;
    into = into.subspan(static_cast<std::size_t>(got));
    offset += got;
  }
  return true;
}

// Whether `length` bytes of `a` from `aFrom` are those of `b` from `bFrom`.
bool SameBytes(int a, std::int64_t aFrom, int b, std::int64_t bFrom, std::int64_t length) {
  // Each thread allocates its two blocks once and reuses them for later calls, so comparisons
  // running on different threads do not overwrite each other's bytes.
  thread_local std::vector<std::uint8_t> first(kBlockSize);
  thread_local std::vector<std::uint8_t> second(kBlockSize);
  while (length > 0) {
    // The last round takes what is left: 600000 bytes are compared as 262144, 262144 and 75712.
    const auto size = static_cast<std::size_t>(
        std::min<std::int64_t>(length, static_cast<std::int64_t>(kBlockSize)));
    if (!ReadExactly(a, {first.data(), size}, aFrom) ||
        !ReadExactly(b, {second.data(), size}, bFrom) ||
        std::memcmp(first.data(), second.data(), size) != 0) {
      return false;
    }
    aFrom += static_cast<std::int64_t>(size);
    bFrom += static_cast<std::int64_t>(size);
    length -= static_cast<std::int64_t>(size);
  }
  return true;
}

// The stretches that must come through cleaning unchanged: the image, and a kept trailer.
std::vector<PlannedSegment> ImageData(const std::vector<PlannedSegment>& segments) {
  std::vector<PlannedSegment> image;
  for (const PlannedSegment& segment : segments) {
    if (segment.kind == SegmentKind::kImage ||
        (segment.kind == SegmentKind::kTrailer && segment.kept)) {
      image.push_back(segment);
    }
  }
  return image;
}

std::string Failed(std::string_view why) { return "verify failed: " + std::string(why); }

}  // namespace

std::string VerifyCleaned(int source, const PolicyResult& sourcePlan, const CleaningPlan& plan,
                          int cleaned, const Policy& policy) {
  struct stat info {};
  if (::fstat(cleaned, &info) != 0) return SystemError("verify failed", errno);
  if (info.st_size != plan.OutputSize()) {
    return Failed("the written file has " + std::to_string(info.st_size) + " bytes, not " +
                  std::to_string(plan.OutputSize()));
  }

  // Byte for byte what the plan says.
  std::int64_t at = 0;
  for (const PlanPiece& piece : plan.pieces) {
    if (piece.IsCopy()) {
      if (!SameBytes(source, piece.copied.offset, cleaned, at, piece.copied.length)) {
        return Failed("the written file differs from the source at byte " + std::to_string(at));
      }
    } else {
      std::vector<std::uint8_t> written(piece.written.size());
      if (!ReadExactly(cleaned, written, at) || written != piece.written) {
        return Failed("the written file lacks the new segment at byte " + std::to_string(at));
      }
    }
    at += piece.Size();
  }

  // Nothing more to remove, and the image as it was.
  const int copy = ::dup(cleaned);
  if (copy < 0) return SystemError("verify failed", errno);
  const std::unique_ptr<File> file = AdoptDescriptor(copy);
  const PolicyResult rescan = PlanWithPolicy(*file, info.st_size, policy);
  if (rescan.code != io::kOk) return Failed("the written file cannot be read back");
  switch (rescan.status) {
    case PolicyStatus::kAlreadyClean:
      break;
    case PolicyStatus::kCleanable:
      return Failed("the written file still holds " +
                    std::to_string(rescan.inputSize - rescan.outputSize) + " bytes to remove");
    case PolicyStatus::kNotJpeg:
      return Failed("the written file is no JPEG");
    case PolicyStatus::kBroken:
      return Failed("the written file is damaged: " + rescan.problem);
  }
  const std::vector<PlannedSegment> before = ImageData(sourcePlan.segments);
  const std::vector<PlannedSegment> after = ImageData(rescan.segments);
  if (before.size() != after.size()) {
    return Failed("the image has " + std::to_string(after.size()) + " segments, not " +
                  std::to_string(before.size()));
  }
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i].length != after[i].length ||
        !SameBytes(source, before[i].offset, cleaned, after[i].offset, before[i].length)) {
      return Failed("the image data differs in " + before[i].name);
    }
  }

  // The picture a decoder shows: the same scans read in another colour space are another
  // picture. A source the decoder here cannot read (a 12-bit or lossless image) is checked
  // by its bytes alone.
  const PictureComparison pictures = ComparePictures(source, cleaned);
  if (pictures.result == PictureComparison::Result::kDifferent) {
    return Failed(pictures.difference);
  }
  return {};
}

}  // namespace kavrel::cli
