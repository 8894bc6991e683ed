// A test's kavrel95: the program's four windows on real files in a temporary folder, with
// dialogs that answer from the test's script.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/host_services.h"
#include "gui/main_window/main_window.h"
#include "gui/program_start.h"
#include "tests/gui/support/scripted_dialogs.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() : windows_(CreateWindows(files_, dialogs_)) {
    Main().show();
    Main().activateWindow();
    QCoreApplication::processEvents();
  }

  TKavrel& Main() { return *windows_.main; }

  // The control of the main window with this object name; fails the test when there is none.
  template <typename Control>
  Control* Find(const char* name) {
    auto* control = Main().findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << "no control named " << name;
    return control;
  }
  QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
  QString LabelText(const char* name) { return Find<QLabel>(name)->text(); }
  QString Activity() { return LabelText("StatusPanel0"); }
  QString Summary() { return LabelText("StatusPanel1"); }

  // A file of `size` bytes in the temporary folder (folders on the way are made).
  std::string Photo(const std::string& name, std::size_t size = 100) {
    const std::filesystem::path path = folder_.Path() / name;
    std::filesystem::create_directories(path.parent_path());
    WriteFile(path, std::vector<std::uint8_t>(size, 0x42));
    return std::filesystem::path(path).make_preferred().string();
  }
  QString PhotoText(const std::string& name, std::size_t size = 100) {
    return QString::fromStdString(Photo(name, size));
  }
  std::string Path(const std::string& name) const { return folder_ / name; }

  void AddFiles(const QStringList& files) {
    dialogs_.AnswerFiles(files);
    Button("AddFiles")->click();
  }
  void AddFolder(const std::string& folder) {
    dialogs_.AnswerFolder(QString::fromStdString(folder));
    Button("AddFolder")->click();
  }

  // Lets the event loop run until `done` holds (events of other windows, queued calls).
  static bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
      if (waited.elapsed() > 5000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  TempFolder folder_;
  HostFileServices files_;
  ScriptedDialogs dialogs_;
  Kavrel95Windows windows_;
};

}  // namespace kavrel::testing
