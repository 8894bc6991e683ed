// kavrel95's windows in the frames Windows draws for them, as designed: the main window with
// its system menu, minimise and maximise boxes and no help button; the processing dialog's
// close box and help button, which leads to the topic of the control clicked next, and its
// Minimize, which takes the whole program to the taskbar; the about box's caption without
// buttons; the preview a tool window that stays on top, and snaps to the rectangle Windows
// proposes for each step of a drag (WM_MOVING).
#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWhatsThis>

#include "gui/help/about_box.h"
#include "gui/help/help_engine.h"
#include "gui/help/help_popup.h"
#include "gui/preview/preview_window.h"
#include "gui/processing/processing_dialog.h"
#include "tests/gui/support/built_help_file.h"
#include "tests/gui/windows/windows_fixture.h"

namespace kavrel::testing {
namespace {

LONG_PTR Style(HWND window) { return ::GetWindowLongPtrW(window, GWL_STYLE); }
LONG_PTR ExStyle(HWND window) { return ::GetWindowLongPtrW(window, GWL_EXSTYLE); }
QRect WindowRect(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
}

class WindowFramesTest : public WindowsProgramTest {
 protected:
  TProcess& Process() { return *windows_.process; }
  TPreviewForm& Preview() { return *windows_.preview; }

  // The processing dialog over a batch of nothing, which is over at once.
  void ShowProcess() {
    Process().TakeBatch({}, CleanOptions{}, false);
    Process().show();
    ASSERT_TRUE(WaitUntil([&] { return Process().isVisible() && !Process().Running(); }));
  }
  void ShowPreview() {
    Find<QCheckBox>(Main(), "Preview")->click();
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(Handle(Preview())) != FALSE; }));
  }
};

TEST_F(WindowFramesTest, EachWindowHasTheCaptionButtonsDesigned) {
  ShowProcess();
  windows_.about->show();
  ShowPreview();
  const struct {
    const char* window;
    HWND handle;
    LONG_PTR style, notStyle, exStyle, notExStyle;
  } rows[] = {
      {"main window", Handle(Main()), WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME,
       0, 0, WS_EX_CONTEXTHELP},
      {"processing dialog", Handle(Process()), WS_CAPTION | WS_SYSMENU,
       WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME, WS_EX_CONTEXTHELP, 0},
      {"about box", Handle(*windows_.about), WS_CAPTION,
       WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME, 0, WS_EX_CONTEXTHELP},
      {"preview", Handle(Preview()), WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
       WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, WS_EX_CONTEXTHELP},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Style(row.handle) & row.style, row.style) << row.window;
    EXPECT_EQ(Style(row.handle) & row.notStyle, 0) << row.window;
    EXPECT_EQ(ExStyle(row.handle) & row.exStyle, row.exStyle) << row.window;
    EXPECT_EQ(ExStyle(row.handle) & row.notExStyle, 0) << row.window;
  }
  windows_.about->close();
}

// Where Windows draws the frame of Windows 95 (4-pixel borders and an 18-pixel caption, as
// Wine does), the main window is exactly the designed 512 x 392 pixels outside.
TEST_F(WindowFramesTest, TheMainWindowHasTheDesignedOuterSizeInTheDesignedFrame) {
  const HWND main = Handle(Main());
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(Style(main)), FALSE,
                       static_cast<DWORD>(ExStyle(main)));
  if (frame.right - frame.left != 8 || frame.bottom - frame.top != 27) {
    GTEST_SKIP() << "this Windows draws a frame of " << frame.right - frame.left << " x "
                 << frame.bottom - frame.top << " pixels";
  }
  EXPECT_EQ(WindowRect(main).size(), QSize(512, 392));
}

TEST_F(WindowFramesTest, TheProcessingDialogsHelpButtonShowsTheTopicOfTheControlClicked) {
  HelpEngine help(files_, BuiltHelpFile());
  help.InstallApplicationWide();
  ShowProcess();
  // The caption's help button, as Windows reports a click on it.
  ::SendMessageW(Handle(Process()), WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
  ASSERT_TRUE(WaitUntil([] { return QWhatsThis::inWhatsThisMode(); }));
  auto* close = Find<QPushButton>(Process(), "Cancel");
  QTest::mouseClick(Process().windowHandle(), Qt::LeftButton, {},
                    close->mapTo(&Process(), QPoint(4, 4)));
  ASSERT_TRUE(WaitUntil([&] { return help.Popup().isVisible(); }));
  EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
  EXPECT_TRUE(help.Popup().Text().startsWith(QStringLiteral("Stop / Close\n")))
      << help.Popup().Text().toStdString();
  EXPECT_TRUE(Process().isVisible());  // the click asked for help; it did not close the dialog
  help.Popup().hide();
  Process().close();
}

// Minimize takes the whole program down, and restoring it from the taskbar (which sends the
// main window SC_RESTORE) brings every window back.
TEST_F(WindowFramesTest, MinimizeTakesTheWholeProgramDownAndTheTaskbarBringsItBack) {
  ShowPreview();
  ShowProcess();
  const HWND windows[] = {Handle(Main()), Handle(Process()), Handle(Preview())};
  const auto down = [&] {
    for (const HWND window : windows) {
      if (::IsWindowVisible(window) && !::IsIconic(window)) return false;
    }
    return true;
  };
  const auto up = [&] {
    for (const HWND window : windows) {
      if (!::IsWindowVisible(window) || ::IsIconic(window)) return false;
    }
    return true;
  };
  Find<QPushButton>(Process(), "Button1")->click();
  EXPECT_TRUE(WaitUntil(down));
  ::SendMessageW(Handle(Main()), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(WaitUntil(up));
  Process().close();
}

// The snapping works on the windows' frames as the program knows them (Qt's); Windows proposes
// the whole window rectangle, which may hold borders Windows 10 draws invisible.
TEST_F(WindowFramesTest, ThePreviewSnapsToTheRectangleWindowsProposesWhileItIsDragged) {
  ShowPreview();
  const HWND preview = Handle(Preview());
  const QRect window = WindowRect(preview);
  const QPoint apart = window.topLeft() - Preview().frameGeometry().topLeft();
  const QRect main = Main().frameGeometry();
  // One drag step that would put the preview's frame at `topLeft`, as Windows reports it:
  // where the frame goes instead.
  const auto step = [&](QPoint topLeft) {
    const QPoint corner = topLeft + apart;
    RECT proposed{corner.x(), corner.y(), corner.x() + window.width(),
                  corner.y() + window.height()};
    ::SendMessageW(preview, WM_MOVING, 0, reinterpret_cast<LPARAM>(&proposed));
    EXPECT_EQ(QSize(proposed.right - proposed.left, proposed.bottom - proposed.top), window.size());
    return QPoint(proposed.left, proposed.top) - apart;
  };
  const int rightOfMain = main.right() + 1;
  // 3 pixels off the main window's right side: against it, docked.
  EXPECT_EQ(step({rightOfMain + 3, main.top() + 40}), QPoint(rightOfMain, main.top() + 40));
  EXPECT_TRUE(Preview().PreviewDocked());
  // 40 pixels off: where Windows proposed, no longer docked.
  EXPECT_EQ(step({rightOfMain + 40, main.top() + 40}), QPoint(rightOfMain + 40, main.top() + 40));
  EXPECT_FALSE(Preview().PreviewDocked());
  // Near the screen's bottom-right corner, away from the main window: into the corner.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QSize frame = Preview().frameGeometry().size();
  const QPoint corner(screen.right() + 1 - frame.width(), screen.bottom() + 1 - frame.height());
  EXPECT_EQ(step(corner + QPoint(-3, 2)), corner);
  EXPECT_FALSE(Preview().PreviewDocked());
}

}  // namespace
}  // namespace kavrel::testing
