// The program's start: title, help file, and its four windows, of which only the main one
// shows.
#include "gui/program_start.h"

#include <QApplication>
#include <QVariant>

#include <gtest/gtest.h>

#include "gui/common/application_identity.h"
#include "gui/help/about_box.h"
#include "gui/host_services.h"
#include "gui/main_window/main_window.h"
#include "gui/preview/preview_window.h"
#include "gui/processing/processing_dialog.h"
#include "tests/gui/support/scripted_dialogs.h"

namespace kavrel {
namespace {

TEST(ProgramStart, SetsTheTitleAndTheHelpFile) {
  // The suite's main has called SetUpApplication, as the program does.
  EXPECT_EQ(ApplicationTitle(), QStringLiteral("Kavrel 95 v1.9"));
  EXPECT_EQ(ApplicationHelpFile(), QStringLiteral("kavrel95.hlp"));
  // No display name: Qt would append it to the caption of every window.
  EXPECT_EQ(QApplication::applicationDisplayName(), QApplication::applicationName());
  EXPECT_FALSE(QApplication::windowIcon().isNull());
  EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

TEST(ProgramStart, CreatesTheFourWindowsOfWhichOnlyTheMainOneShows) {
  HostFileServices files;
  testing::ScriptedDialogs dialogs;
  Kavrel95Windows windows = CreateWindows(files, dialogs);
  ASSERT_TRUE(windows.main && windows.process && windows.about && windows.preview);
  windows.main->show();
  EXPECT_TRUE(windows.main->isVisible());
  EXPECT_FALSE(windows.process->isVisible());
  EXPECT_FALSE(windows.about->isVisible());
  EXPECT_FALSE(windows.preview->isVisible());

  EXPECT_EQ(windows.main->windowTitle(), QStringLiteral("Kavrel 95 v1.9"));
  EXPECT_EQ(windows.process->windowTitle(), QStringLiteral("Processing files..."));
  EXPECT_EQ(windows.about->windowTitle(), QStringLiteral("About Kavrel"));
  EXPECT_EQ(windows.preview->windowTitle(), QStringLiteral("JPG Preview"));
  // Separate windows, so that disabling the main one leaves the others usable.
  for (QWidget* window : std::initializer_list<QWidget*>{windows.process.get(), windows.about.get(),
                                                         windows.preview.get()}) {
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), nullptr);
  }
  EXPECT_TRUE(windows.preview->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(windows.preview->minimumSize(), QSize(148, 148));
  EXPECT_EQ(windows.about->size(), QSize(340, 256));
  EXPECT_EQ(windows.process->size(), QSize(312, 221));
}

}  // namespace
}  // namespace kavrel
