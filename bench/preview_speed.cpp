// How fast the preview window shows a 6000 x 4000 photo, next to two yardsticks timed in the
// same run on the same file:
//
//   floor   libjpeg-turbo's own decode of the file at 1/8 scale (TurboJPEG, no scaling after
//           it): the entropy decoding no preview can skip
//   naive   a full-size decode followed by a smooth scale to the display area, as a viewer
//           that does not scale while decoding shows it
//   preview TPreviewForm::ShowPreview in a 264 x 238 window (display area 256 x 192), from
//           the call until the picture is ready to paint
//
// Every figure includes reading the file (from the page cache). Prints each kind's median,
// the ratios with their targets, and the memory the preview holds for the picture.
//
//   kavrel_preview_bench FOLDER [REPETITIONS]
//
// FOLDER receives the two photos (baseline and progressive); a memory file system is best.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QSysInfo>

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gen/photo_generator.h"
#include "gui/preview/preview_image.h"
#include "gui/preview/preview_window.h"
#include "platform/posix/posix_file_services.h"
#include "platform/posix/process_start.h"

namespace {

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
constexpr int kPhotoQuality = 90;
// Sensor-like grain, so that the file is as big as a camera's (about 8 MB) and its entropy
// decoding costs what a camera photo's does.
constexpr int kPhotoNoise = 12;
constexpr QSize kPreviewClient{256, 211};  // a 264 x 238 window
constexpr QSize kDisplayArea{256, 192};
constexpr double kTargetToFloor = 1.3;    // preview / floor at most
constexpr double kTargetOverNaive = 2.0;  // naive / preview at least

constexpr int kBgrx = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Decodes the file at num/denom into a fresh RGB32 image, as TurboJPEG alone does it.
QImage TurboDecode(const QString& path, tjscalingfactor scale) {
  const QByteArray data = ReadAll(path);
  const std::unique_ptr<void, HandleCloser> handle(tjInitDecompress());
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
  const auto size = static_cast<unsigned long>(data.size());
  if (!handle || tjDecompressHeader3(handle.get(), bytes, size, &width, &height, &subsampling,
                                     &colourspace) != 0) {
    return {};
  }
  QImage image(TJSCALED(width, scale), TJSCALED(height, scale), QImage::Format_RGB32);
  if (tjDecompress2(handle.get(), bytes, size, image.bits(), image.width(),
                    static_cast<int>(image.bytesPerLine()), image.height(), kBgrx, 0) != 0) {
    return {};
  }
  return image;
}

double Floor(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  const QImage image = TurboDecode(path, {1, 8});
  const double ms = timer.nsecsElapsed() / 1e6;
  if (image.isNull()) std::exit(1);
  return ms;
}

double Naive(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  const QImage full = TurboDecode(path, {1, 1});
  const QPixmap shown = QPixmap::fromImage(
      full.scaled(kDisplayArea, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  const double ms = timer.nsecsElapsed() / 1e6;
  if (shown.isNull()) std::exit(1);
  return ms;
}

double Preview(kavrel::TPreviewForm& form, const QString& path) {
  form.Clear();
  QEventLoop loop;
  QObject::connect(&form, &kavrel::TPreviewForm::PictureLoaded, &loop, &QEventLoop::quit);
  QElapsedTimer timer;
  timer.start();
  form.ShowPreview(path);
  if (form.PictureLoading()) loop.exec();
  const double ms = timer.nsecsElapsed() / 1e6;
  if (form.Image().Picture().isNull()) {
    std::fprintf(stderr, "preview_speed: the preview showed nothing\n");
    std::exit(1);
  }
  return ms;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool WritePhoto(const std::filesystem::path& path, kavrel::gen::Coding coding) {
  const kavrel::gen::BytesResult photo = kavrel::gen::EncodePhoto({.width = kPhotoWidth,
                                                                   .height = kPhotoHeight,
                                                                   .quality = kPhotoQuality,
                                                                   .coding = coding,
                                                                   .seed = 6,
                                                                   .noise = kPhotoNoise});
  if (!photo.ok()) {
    std::fprintf(stderr, "preview_speed: %s\n", photo.error.c_str());
    return false;
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(photo.bytes.data()),
            static_cast<std::streamsize>(photo.bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  kavrel::PrepareProcess();
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: kavrel_preview_bench FOLDER [REPETITIONS]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int repetitions = argc == 3 ? std::atoi(argv[2]) : 15;
  if (repetitions < 1) return 2;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);

  kavrel::PosixFileServices files;
  kavrel::TPreviewForm form(files);
  form.resize(kPreviewClient);
  form.show();
  QCoreApplication::processEvents();

  std::printf("Showing a %d x %d photo (quality %d) in a 264 x 238 preview, %d repetitions\n",
              kPhotoWidth, kPhotoHeight, kPhotoQuality, repetitions);
  bool met = true;
  const struct {
    const char* name;
    kavrel::gen::Coding coding;
    bool targets;
  } kinds[] = {{"baseline", kavrel::gen::Coding::kBaseline, true},
               {"progressive", kavrel::gen::Coding::kProgressive, false}};
  for (const auto& kind : kinds) {
    const std::filesystem::path path = folder / (std::string(kind.name) + ".jpg");
    if (!WritePhoto(path, kind.coding)) return 1;
    const QString file = QString::fromStdString(path.string());
    std::vector<double> floor, naive, preview;
    // One untimed round first: page cache, allocator and thread pool warm.
    Floor(file), Naive(file), Preview(form, file);
    // The order turns with every repetition, so none always runs right after the same one.
    const std::function<void()> runs[] = {[&] { floor.push_back(Floor(file)); },
                                          [&] { naive.push_back(Naive(file)); },
                                          [&] { preview.push_back(Preview(form, file)); }};
    for (int rep = 0; rep < repetitions; ++rep) {
      for (int i = 0; i < 3; ++i) runs[(rep + i) % 3]();
    }
    const double f = Median(floor), n = Median(naive), p = Median(preview);
    const double toFloor = p / f, overNaive = n / p;
    std::printf("\n%s (%lld bytes): medians floor %.1f ms, naive %.1f ms, preview %.1f ms\n",
                kind.name, static_cast<long long>(std::filesystem::file_size(path)), f, n, p);
    const char* toFloorVerdict = toFloor <= kTargetToFloor ? "met" : "NOT met";
    const char* overNaiveVerdict = overNaive >= kTargetOverNaive ? "met" : "NOT met";
    std::printf("  preview / floor  %5.2f   target <= %.1f   %s\n", toFloor, kTargetToFloor,
                kind.targets ? toFloorVerdict : "(no target)");
    std::printf("  naive / preview  %5.2f   target >= %.1f   %s\n", overNaive, kTargetOverNaive,
                kind.targets ? overNaiveVerdict : "(no target)");
    const QImage& picture = form.Image().Picture();
    std::printf(
        "  held by the preview: %lld bytes (decoded %d x %d picture and its %d x %d "
        "stretched copy)\n",
        static_cast<long long>(form.Image().HeldBytes()), picture.width(), picture.height(),
        form.Image().width(), form.Image().height());
    if (kind.targets) met = met && toFloor <= kTargetToFloor && overNaive >= kTargetOverNaive;
  }
  return met ? 0 : 1;
}
