#include "checks.h"

#include <turbojpeg.h>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QThread>
#include <array>
#include <memory>
#include <vector>

namespace smoke {

namespace {

// A grey ramp through TurboJPEG and back: the library links, its SIMD code runs, and its
// libjpeg functions are the ones it was built with (a second libjpeg in the same static
// program would answer "Wrong JPEG library version").
Outcome TurboJpegRoundTrip() {
  constexpr int kWidth = 64, kHeight = 48;
  std::vector<unsigned char> pixels(kWidth * kHeight * 3);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const auto level = static_cast<unsigned char>(i % kWidth * 4);
    pixels[i * 3] = pixels[i * 3 + 1] = pixels[i * 3 + 2] = level;
  }
  std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
  std::unique_ptr<void, int (*)(tjhandle)> decoder(tjInitDecompress(), tjDestroy);
  if (!encoder || !decoder) return {false, QStringLiteral("no TurboJPEG handle")};
  unsigned char* jpeg = nullptr;
  unsigned long jpegSize = 0;
  if (tjCompress2(encoder.get(), pixels.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &jpegSize,
                  TJSAMP_444, 95, 0) != 0)
    return {false, QStringLiteral("cannot encode: %1").arg(tjGetErrorStr2(encoder.get()))};
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  std::vector<unsigned char> decoded(pixels.size());
  const bool decodedWell = tjDecompressHeader3(decoder.get(), jpeg, jpegSize, &width, &height,
                                               &subsampling, &colorspace) == 0 &&
                           tjDecompress2(decoder.get(), jpeg, jpegSize, decoded.data(), kWidth, 0,
                                         kHeight, TJPF_RGB, 0) == 0;
  tjFree(jpeg);
  if (!decodedWell)
    return {false, QStringLiteral("cannot decode: %1").arg(tjGetErrorStr2(decoder.get()))};
  int worst = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) worst = qMax(worst, qAbs(pixels[i] - decoded[i]));
  return {width == kWidth && height == kHeight && worst <= 8,
          QStringLiteral("%1x%2, largest difference %3").arg(width).arg(height).arg(worst)};
}

// QImage writes and reads JPEG through Qt's jpeg plugin, which the tests use to make files; a
// static program has the plugin only when it was imported.
Outcome QImageJpegRoundTrip() {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 40));
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  if (!image.save(&buffer, "JPG")) return {false, QStringLiteral("cannot save")};
  const QImage loaded = QImage::fromData(buffer.data(), "JPG");
  return {loaded.size() == image.size(),
          QStringLiteral("%1x%2").arg(loaded.width()).arg(loaded.height())};
}

// A compressed resource: the host's rcc must have written it in a form this QtCore reads.
Outcome CompressedResource() {
  QFile file(QStringLiteral(":/smoke/words.txt"));
  if (!file.open(QIODevice::ReadOnly)) return {false, QStringLiteral("cannot open")};
  const QList<QByteArray> lines = file.readAll().split('\n');
  return {lines.size() > 100 && lines.front() == "kavrel",
          QStringLiteral("%1 lines").arg(lines.size())};
}

// Qt's own copy of the MIME database, built into QtCore.
Outcome JpegMimeType() {
  const QMimeType jpeg = QMimeDatabase().mimeTypeForName(QStringLiteral("image/jpeg"));
  return {jpeg.suffixes().contains(QStringLiteral("jpg")), jpeg.preferredSuffix()};
}

// PCRE2, Qt's own copy.
Outcome RegularExpression() {
  const QRegularExpression numbered(QStringLiteral("^IMG_(\\d+)\\.JPE?G$"),
                                    QRegularExpression::CaseInsensitiveOption);
  const QString number = numbered.match(QStringLiteral("img_0042.jpeg")).captured(1);
  return {number == QStringLiteral("0042"), number};
}

// A worker thread on the POSIX-threads runtime.
Outcome WorkerThread() {
  bool ran = false;
  std::unique_ptr<QThread> thread(QThread::create([&ran] { ran = true; }));
  thread->start();
  const bool joined = thread->wait(5000);
  return {joined && ran, joined ? QStringLiteral("joined") : QStringLiteral("still running")};
}

constexpr std::array kChecks = {
    Check{"turbojpeg", TurboJpegRoundTrip}, Check{"qimage jpeg", QImageJpegRoundTrip},
    Check{"resource", CompressedResource},  Check{"mime", JpegMimeType},
    Check{"regex", RegularExpression},      Check{"thread", WorkerThread},
};

}  // namespace

std::span<const Check> Checks() { return kChecks; }

}  // namespace smoke
