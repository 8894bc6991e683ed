/*
 * Makes a JPEG in two stages: a painted scene is compressed to a plain file, then that file's
 * header is rebuilt with metadata segments. The second stage works on finished bytes. It decodes
 * them only to scale thumbnails and never recompresses the main image. Both stages rely on the
 * leading APP0 that the encoder writes, because the offset just after it marks where the tables
 * begin. Errors travel back as text in the result, and the first one ends the work.
 */
#include "gen/photo_generator.h"

#include <algorithm>

#include "gen/scene.h"

namespace kavrel::gen {

namespace {

constexpr int kMaxPhotoSide = 8192;
constexpr int kMaxNoise = 64;

bool Contains(const std::vector<Segment>& segments, Segment kind) {
  return std::find(segments.begin(), segments.end(), kind) != segments.end();
}

// JFIF's own thumbnail has no JFIF header of its own to carry, and neither does the one a
// camera puts into Exif: only SOI, tables and scan.
BytesResult ThumbnailJpeg(const RgbImage& source, int width, int height, int quality) {
  // The thumbnail uses 4:2:0 whatever subsampling the main photo has.
  BytesResult encoded = CompressRgb(ResizeBox(source, width, height), quality, Subsampling::k420);
  if (!encoded.ok()) return encoded;
  const std::size_t tables = OffsetAfterLeadingApp0(encoded.bytes);
  // An offset of zero means no leading APP0 was found, so there is nothing to strip and the
  // encoder's output is already usable.
  if (tables == 0) return encoded;
  // The offset lies past SOI as well as APP0, so the two SOI bytes have to be put back by hand.
  std::vector<std::uint8_t> stripped{0xFF, 0xD8};
  stripped.insert(stripped.end(), encoded.bytes.begin() + static_cast<std::ptrdiff_t>(tables),
                  encoded.bytes.end());
  return {std::move(stripped), {}};
}

}  // namespace

BytesResult EncodePhoto(const PhotoSettings& settings) {
  // Checked before painting, since the scene allocates three bytes per pixel: at most 8192 x 8192
  // x 3, about 201 MB.
  if (settings.width < 1 || settings.height < 1 || settings.width > kMaxPhotoSide ||
      settings.height > kMaxPhotoSide) {
    return {{},
            "photo size " + std::to_string(settings.width) + " x " +
                std::to_string(settings.height) + " is not in 1-" + std::to_string(kMaxPhotoSide)};
  }
  if (settings.noise < 0 || settings.noise > kMaxNoise) {
    return {
        {},
        "noise " + std::to_string(settings.noise) + " is not in 0-" + std::to_string(kMaxNoise)};
  }
  // Quality is not range-checked here; it goes to CompressRgb as given.
  return CompressRgb(PaintScene(settings.width, settings.height, settings.seed, settings.noise),
                     settings.quality, settings.subsampling, settings.coding);
}

BytesResult DressPhoto(std::span<const std::uint8_t> plainJpeg, const Dressing& dressing) {
  const std::size_t tables = OffsetAfterLeadingApp0(plainJpeg);
  if (tables == 0) return {{}, "the photo does not start with SOI and an APP0 segment"};

  // A thumbnail needs its segment in the list and both sides above zero, so 80 x 0 counts as no
  // thumbnail.
  const bool jfifThumbnail = Contains(dressing.segments, Segment::kJfif) &&
                             dressing.jfifThumbnailWidth > 0 && dressing.jfifThumbnailHeight > 0;
  const bool exifThumbnail = Contains(dressing.segments, Segment::kExif) &&
                             dressing.exifThumbnailWidth > 0 && dressing.exifThumbnailHeight > 0;

  // One scaled-down decode serves both thumbnails.
  RgbImage preview;
  if (jfifThumbnail || exifThumbnail) {
    // The request covers the larger need on each axis separately: 80 x 60 and 160 x 120 ask for
    // 160 x 120. A thumbnail that is switched off contributes 0.
    const int minWidth = std::max(jfifThumbnail ? dressing.jfifThumbnailWidth : 0,
                                  exifThumbnail ? dressing.exifThumbnailWidth : 0);
    const int minHeight = std::max(jfifThumbnail ? dressing.jfifThumbnailHeight : 0,
                                   exifThumbnail ? dressing.exifThumbnailHeight : 0);
    ImageResult decoded = DecompressRgb(plainJpeg, minWidth, minHeight);
    if (!decoded.ok()) return {{}, decoded.error};
    preview = std::move(decoded.image);
  }

  std::vector<std::uint8_t> dressed{0xFF, 0xD8};
  // Segments are appended in list order, and a kind listed twice is written twice.
  for (Segment kind : dressing.segments) {
    BytesResult segment;
    switch (kind) {
      case Segment::kJfif: {
        const RgbImage thumbnail = jfifThumbnail ? ResizeBox(preview, dressing.jfifThumbnailWidth,
                                                             dressing.jfifThumbnailHeight)
                                                 : RgbImage{};
        segment = JfifSegment(dressing.jfif, thumbnail);
        break;
      }
      case Segment::kExif: {
        ExifFields fields = dressing.exif;
        // One missing side replaces both, so a caller's width with a zero height is discarded too.
        if (fields.pixelWidth == 0 || fields.pixelHeight == 0) {
          const SizeResult size = JpegImageSize(plainJpeg);
          if (!size.ok()) return {{}, size.error};
          fields.pixelWidth = static_cast<std::uint32_t>(size.width);
          fields.pixelHeight = static_cast<std::uint32_t>(size.height);
        }
        BytesResult thumbnail;
        if (exifThumbnail) {
          thumbnail = ThumbnailJpeg(preview, dressing.exifThumbnailWidth,
                                    dressing.exifThumbnailHeight, dressing.exifThumbnailQuality);
          if (!thumbnail.ok()) return thumbnail;
        }
        // Without a thumbnail the byte list is empty, which leaves IFD1 out.
        segment = ExifSegment(fields, thumbnail.bytes);
        break;
      }
      case Segment::kXmp:
        segment = XmpSegment(dressing.xmp);
        break;
      case Segment::kIcc:
        segment = IccSegment(dressing.iccDescription, dressing.iccCopyright);
        break;
      case Segment::kComment:
        segment = CommentSegment(dressing.comment);
        break;
      case Segment::kAvi:
        segment = AviSegment();
        break;
    }
    if (!segment.ok()) return segment;
    dressed.insert(dressed.end(), segment.bytes.begin(), segment.bytes.end());
  }
  // Everything from the tables on is copied unchanged, so the picture data stays identical to the
  // plain file's.
  dressed.insert(dressed.end(), plainJpeg.begin() + static_cast<std::ptrdiff_t>(tables),
                 plainJpeg.end());
  return {std::move(dressed), {}};
}

}  // namespace kavrel::gen
