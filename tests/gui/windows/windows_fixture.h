// kavrel95's four windows as Windows shows them: on the windows platform, each with a window
// handle of its own, on real files, with the system's own dialogs and shell.
#pragma once

#include "platform/win32/windows_header.h"

#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include "gui/host_services.h"
#include "gui/main_window/main_window.h"
#include "gui/program_start.h"
#include "gui/standard_dialogs/qt_dialogs.h"
#include "tests/gui/support/event_wait.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {

class WindowsProgramTest : public ::testing::Test {
 protected:
  WindowsProgramTest() : windows_(CreateWindows(files_, dialogs_)) {
    Main().show();
    Main().activateWindow();
    EXPECT_TRUE(WaitUntil([this] { return ::IsWindowVisible(Handle(Main())) != FALSE; }));
  }

  TKavrel& Main() { return *windows_.main; }
  static HWND Handle(QWidget& window) { return reinterpret_cast<HWND>(window.winId()); }

  // The control of `window` with this object name; fails the test when there is none.
  template <typename Control>
  static Control* Find(QWidget& window, const char* name) {
    auto* control = window.findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << "no control named " << name;
    return control;
  }

  TempFolder folder_;
  HostFileServices files_;
  QtDialogs dialogs_;
  Kavrel95Windows windows_;
};

}  // namespace kavrel::testing
