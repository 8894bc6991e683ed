// How long the main window's input list takes to fill and to empty: Add Folder of 2,000
// files three times over (the third into a list of 4,000), then Remove All of the 6,000.
//
//   kavrel_input_list_bench FOLDER
//
// Makes FOLDER/1, FOLDER/2 and FOLDER/3 with 2,000 small JPEG files each where they are
// missing, runs the four steps on the real main window and prints each one's time in
// seconds. bench/input_list_speed.sh runs it with and without a screen reader's bridge.
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui/main_window/main_window.h"
#include "gui/program_start.h"
#include "gui/standard_dialogs/qt_dialogs.h"
#include "platform/posix/posix_file_services.h"
#include "platform/posix/process_start.h"

namespace {

constexpr int kFolders = 3;
constexpr int kFilesPerFolder = 2000;

// A small file the list takes: its name is all it looks at, its size all the count reads.
constexpr unsigned char kSmallJpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',
                                        'I',  'F',  0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
                                        0x00, 0x01, 0x00, 0x00, 0xFF, 0xD9};

bool WriteFolder(const std::filesystem::path& folder) {
  if (std::filesystem::is_directory(folder)) return true;
  std::filesystem::create_directories(folder);
  for (int i = 0; i < kFilesPerFolder; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%05d.jpg", i + 1);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(kSmallJpeg), sizeof kSmallJpeg);
    if (!out) return false;
  }
  return true;
}

// What a screen reader does with a list it reads: it asks for the accessible object of every
// entry, which the accessibility layer then keeps.
void ReadAsAScreenReaderDoes(QWidget& main) {
  if (!QAccessible::isActive()) return;
  QWidget* list = main.findChild<QWidget*>(QStringLiteral("InputList"));
  QAccessibleInterface* accessible =
      list != nullptr ? QAccessible::queryAccessibleInterface(list) : nullptr;
  if (accessible == nullptr) return;
  const int count = accessible->childCount();
  for (int i = 0; i < count; ++i) {
    if (QAccessibleInterface* entry = accessible->child(i)) (void)entry->text(QAccessible::Name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  kavrel::PrepareProcess();
  if (argc != 2) {
    std::fputs("usage: kavrel_input_list_bench FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  for (int i = 1; i <= kFolders; ++i) {
    if (!WriteFolder(folder / std::to_string(i))) {
      std::fprintf(stderr, "kavrel_input_list_bench: cannot write %s\n", folder.c_str());
      return 1;
    }
  }
  QApplication application(argc, argv);
  kavrel::SetUpApplication(application);
  kavrel::PosixFileServices files;
  kavrel::QtDialogs dialogs;
  kavrel::Kavrel95Windows windows = kavrel::CreateWindows(files, dialogs);
  kavrel::TKavrel& main = *windows.main;
  main.show();
  QApplication::processEvents();
  std::printf("accessibility: %s\n", QAccessible::isActive() ? "active" : "off");

  QElapsedTimer timer;
  for (int i = 1; i <= kFolders; ++i) {
    timer.start();
    main.AddDirectory((folder / std::to_string(i)).string());
    QApplication::processEvents();
    std::printf("add folder %d (%zu in the list): %.3f s\n", i, main.InputPaths().size(),
                static_cast<double>(timer.nsecsElapsed()) / 1e9);
    ReadAsAScreenReaderDoes(main);
  }
  timer.start();
  main.RemoveAllClick();
  QApplication::processEvents();
  std::printf("remove all (%zu left): %.3f s\n", main.InputPaths().size(),
              static_cast<double>(timer.nsecsElapsed()) / 1e9);
  return 0;
}
