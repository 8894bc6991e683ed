// kavrel_process_bench: one batch of kavrel95 on its real windows (offscreen unless a display
// is asked for), timed from Start to the handled completion notice, with a watch on how
// long the window's event loop is kept from its other work.
//
//   kavrel_process_bench run FOLDER           cleans every picture in FOLDER as Start does
//   kavrel_process_bench small FOLDER COUNT   writes COUNT small camera photos (a few KB)
//
// `run` prints key=value lines: files, batch_seconds, the summary line, the longest pause
// of the event loop while the batch ran (max_loop_gap_ms), the log view's longest length
// (max_view_chars) and the log's size. Exit code 1 when the batch did not process every file.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "gen/photo_generator.h"
#include "gui/main_window/main_window.h"
#include "gui/processing/process_log.h"
#include "gui/processing/processing_dialog.h"
#include "gui/program_start.h"
#include "gui/standard_dialogs/qt_dialogs.h"
#include "platform/posix/posix_file_services.h"
#include "platform/posix/process_start.h"

namespace {

constexpr int kHeartbeatMs = 5;
constexpr int kSmallDistinctPhotos = 5;

int Usage() {
  std::fputs(
      "usage: kavrel_process_bench run FOLDER\n"
      "       kavrel_process_bench small FOLDER COUNT\n",
      stderr);
  return 2;
}

// Small photos with the usual camera dressing and small thumbnails, so that a batch of a
// hundred thousand files fits in memory.
int WriteSmallPhotos(const std::filesystem::path& folder, int count) {
  std::vector<std::vector<std::uint8_t>> photos;
  for (int i = 0; i < kSmallDistinctPhotos; ++i) {
    const kavrel::gen::BytesResult plain = kavrel::gen::EncodePhoto(
        {.width = 96, .height = 72, .seed = static_cast<std::uint64_t>(i + 1)});
    kavrel::gen::Dressing dressing;
    dressing.jfifThumbnailWidth = 16;
    dressing.jfifThumbnailHeight = 12;
    dressing.exifThumbnailWidth = 32;
    dressing.exifThumbnailHeight = 24;
    const kavrel::gen::BytesResult dressed =
        plain.ok() ? kavrel::gen::DressPhoto(plain.bytes, dressing) : plain;
    if (!dressed.ok()) {
      std::fprintf(stderr, "kavrel_process_bench: %s\n", dressed.error.c_str());
      return 1;
    }
    photos.push_back(dressed.bytes);
  }
  std::filesystem::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "SMALL_%06d.jpg", i + 1);
    const std::vector<std::uint8_t>& photo = photos[static_cast<std::size_t>(i) % photos.size()];
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(photo.data()),
              static_cast<std::streamsize>(photo.size()));
    if (!out) {
      std::fprintf(stderr, "kavrel_process_bench: cannot write %s\n", (folder / name).c_str());
      return 1;
    }
  }
  std::printf("kavrel_process_bench: wrote %d small photo(s) to %s\n", count, folder.c_str());
  return 0;
}

// The summary line of the log's last batch.
std::string ProcessedLine(const std::string& log) {
  const std::size_t at = log.rfind("Processed ");
  if (at == std::string::npos) return {};
  return log.substr(at, log.find("\r\n", at) - at);
}

int RunBatch(QApplication& application, const std::string& folder) {
  kavrel::PosixFileServices files;
  kavrel::QtDialogs dialogs;
  kavrel::Kavrel95Windows windows = kavrel::CreateWindows(files, dialogs);
  kavrel::TKavrel& main = *windows.main;
  kavrel::TProcess& process = *windows.process;
  process.SetBeep([] {});
  main.show();
  main.AddDirectory(folder);
  const std::size_t count = main.InputPaths().size();

  // While the batch runs, a heartbeat measures how long the event loop goes without turning
  // (which is how long a click or a repaint would wait) and how long the log view gets.
  QElapsedTimer batch;
  QElapsedTimer sinceBeat;
  qint64 longestGap = 0;
  qint64 longestGapAt = 0;
  std::size_t longestView = 0;
  QTimer heartbeat;
  heartbeat.setInterval(kHeartbeatMs);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 gap = sinceBeat.restart();
    if (gap > longestGap) {
      longestGap = gap;
      longestGapAt = batch.elapsed();
    }
    longestView = std::max(longestView, process.Log().ViewLength());
  });
  double seconds = 0;
  QObject::connect(&process, &kavrel::TProcess::BatchFinished, [&] {
    seconds = static_cast<double>(batch.nsecsElapsed()) / 1e9;
    heartbeat.stop();
    application.quit();
  });
  QTimer::singleShot(0, [&] {
    batch.start();
    sinceBeat.start();
    heartbeat.start();
    main.StartClick();
  });
  application.exec();
  longestView = std::max(longestView, process.Log().ViewLength());

  const std::string summary = ProcessedLine(process.LogText());
  std::printf("files=%zu\n", count);
  std::printf("batch_seconds=%.3f\n", seconds);
  std::printf("summary=%s\n", summary.c_str());
  std::printf("max_loop_gap_ms=%lld\n", static_cast<long long>(longestGap));
  std::printf("max_loop_gap_ended_at_ms=%lld\n", static_cast<long long>(longestGapAt));
  std::printf("max_view_chars=%zu\n", longestView);
  std::printf("view_cap_chars=%zu\n", kavrel::kLogViewCap + kavrel::kLogLineBreak);
  std::printf("log_chars=%zu\n", process.LogText().size());
  const std::string expected = "Processed " + std::to_string(count) + " file(s)";
  return count > 0 && summary.rfind(expected, 0) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  kavrel::PrepareProcess();
  if (argc < 3) return Usage();
  const std::string_view command = argv[1];
  if (command == "small" && argc == 4) {
    int count = 0;
    const std::string_view text = argv[3];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count < 1) return Usage();
    return WriteSmallPhotos(argv[2], count);
  }
  if (command != "run" || argc != 3) return Usage();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  kavrel::SetUpApplication(application);
  return RunBatch(application, argv[2]);
}
