#include "gui/preview/jpeg_decoder.h"

#include <QImageReader>
#include <QSysInfo>

#include <turbojpeg.h>

#include <memory>

namespace kavrel {

namespace {

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using DecompressHandle = std::unique_ptr<void, HandleCloser>;

// Mid-grey, where the data gave no picture.
constexpr QRgb kMissingData = 0xff808080;

// Format_RGB32 holds 0xffRRGGBB words; in memory that is B, G, R, X on a little-endian
// machine.
constexpr int kRgb32PixelFormat =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;

struct HeaderFields {
  bool ok = false;
  int width = 0;
  int height = 0;
  int colourspace = TJCS_RGB;
};

HeaderFields ReadHeaderFields(void* handle, std::span<const std::uint8_t> data) {
  HeaderFields fields;
  int subsampling = 0;
  fields.ok =
      tjDecompressHeader3(handle, data.data(), static_cast<unsigned long>(data.size()),
                          &fields.width, &fields.height, &subsampling, &fields.colourspace) == 0 &&
      fields.width > 0 && fields.height > 0;
  return fields;
}

// Whether an RGB32 picture of `size` stays within what the program holds for one image:
// the allocation limit Qt's own image readers apply.
bool FitsInMemory(QSize size) {
  const std::int64_t limitBytes = std::int64_t{QImageReader::allocationLimit()} * 1024 * 1024;
  const std::int64_t bytes = std::int64_t{size.width()} * size.height() * 4;
  return limitBytes <= 0 || bytes <= limitBytes;
}

// Turns the decoder's CMYK into RGB. Photoshop and most other writers store CMYK JPEGs
// inverted (255 is no ink), so each channel times the inverted black is the colour.
void CmykToRgb(QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<std::uint8_t*>(image.scanLine(y));
    auto* pixel = reinterpret_cast<QRgb*>(row);
    for (int x = 0; x < image.width(); ++x) {
      const std::uint8_t* cmyk = row + 4 * x;
      const int k = cmyk[3];
      pixel[x] = qRgb(cmyk[0] * k / 255, cmyk[1] * k / 255, cmyk[2] * k / 255);
    }
  }
}

}  // namespace

JpegHeader ReadJpegHeader(std::span<const std::uint8_t> data) {
  const DecompressHandle handle(tjInitDecompress());
  if (!handle) return {};
  const HeaderFields fields = ReadHeaderFields(handle.get(), data);
  if (!fields.ok) return {};
  return {true, QSize(fields.width, fields.height)};
}

QSize ScaledSize(QSize size, ScaleFactor scale) {
  const tjscalingfactor factor{scale.num, scale.denom};
  return QSize(TJSCALED(size.width(), factor), TJSCALED(size.height(), factor));
}

ScaleFactor CoveringScale(QSize size, QSize area) {
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  ScaleFactor best = kFullSize;
  QSize bestSize = size;
  // Starting from full size, only a smaller picture can win: the decoder never enlarges.
  for (int i = 0; factors != nullptr && i < count; ++i) {
    const ScaleFactor candidate{factors[i].num, factors[i].denom};
    const QSize scaled = ScaledSize(size, candidate);
    if (scaled.width() < area.width() || scaled.height() < area.height()) continue;
    if (std::int64_t{scaled.width()} * scaled.height() <
        std::int64_t{bestSize.width()} * bestSize.height()) {
      best = candidate;
      bestSize = scaled;
    }
  }
  return best;
}

DecodedPicture DecodeJpeg(std::span<const std::uint8_t> data, ScaleFactor scale) {
  const DecompressHandle handle(tjInitDecompress());
  if (!handle) return {};
  const HeaderFields fields = ReadHeaderFields(handle.get(), data);
  if (!fields.ok) return {};
  const QSize size = ScaledSize(QSize(fields.width, fields.height), scale);
  if (!FitsInMemory(size)) return {};

  QImage image(size, QImage::Format_RGB32);
  if (image.isNull()) return {};
  image.fill(kMissingData);

  const bool cmyk = fields.colourspace == TJCS_CMYK || fields.colourspace == TJCS_YCCK;
  // TJFLAG_LIMITSCANS: a progressive file of thousands of scans is an attack on the
  // decoder's time, never a photo.
  const int status =
      tjDecompress2(handle.get(), data.data(), static_cast<unsigned long>(data.size()),
                    image.bits(), size.width(), static_cast<int>(image.bytesPerLine()),
                    size.height(), cmyk ? TJPF_CMYK : kRgb32PixelFormat, TJFLAG_LIMITSCANS);
  if (cmyk) CmykToRgb(image);
  return {std::move(image), status == 0};
}

}  // namespace kavrel
