// What kavrel95 takes from the Windows shell: the .jpg file type's icon from the registry,
// the about box's links handed to the shell (ShellExecuteW), and the system's message box for
// an output folder that does not exist (MessageBoxW).
#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "gui/help/about_box.h"
#include "gui/help/link_label.h"
#include "gui/main_window/file_type_icon.h"
#include "tests/gui/windows/classes_root_values.h"
#include "tests/gui/windows/shell_recorder.h"
#include "tests/gui/windows/windows_fixture.h"

namespace kavrel::testing {
namespace {

std::wstring Wide(const std::string& text) { return QString::fromStdString(text).toStdWString(); }

QIcon OneColour(Qt::GlobalColor colour) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(colour);
  return QIcon(QPixmap::fromImage(image));
}

QColor CentreOf(const QIcon& icon) { return icon.pixmap(32, 32).toImage().pixelColor(16, 16); }

// ---- The .jpg file type's icon

class JpegTypeIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!values_.Set(L".jpg", L"KavrelTest.Photo")) {
      GTEST_SKIP() << "HKEY_CLASSES_ROOT cannot be written here";
    }
  }

  TempFolder folder_;
  ClassesRootValues values_;
};

TEST_F(JpegTypeIconTest, IsTheIconTheTypesClassNames) {
  const std::string file = folder_ / "red.ico";
  QImage red(32, 32, QImage::Format_ARGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(file), "ICO"));
  ASSERT_TRUE(values_.Set(L"KavrelTest.Photo\\DefaultIcon", Wide(file) + L",0"));
  EXPECT_EQ(CentreOf(JpegFileTypeIcon(OneColour(Qt::blue))), QColor(Qt::red));
}

TEST_F(JpegTypeIconTest, TheBuiltInIconStaysWhereTheTypeNamesNone) {
  // A class without a DefaultIcon key, then no class at all.
  EXPECT_EQ(CentreOf(JpegFileTypeIcon(OneColour(Qt::blue))), QColor(Qt::blue));
  ASSERT_TRUE(values_.Set(L".jpg", L""));
  EXPECT_EQ(CentreOf(JpegFileTypeIcon(OneColour(Qt::blue))), QColor(Qt::blue));
}

TEST_F(JpegTypeIconTest, AnIconThatCannotBeReadNeverLeavesThePlaceEmpty) {
  ASSERT_TRUE(values_.Set(L"KavrelTest.Photo\\DefaultIcon", Wide(folder_ / "gone.ico") + L",0"));
  EXPECT_FALSE(JpegFileTypeIcon(OneColour(Qt::blue)).pixmap(32, 32).isNull());
}

// ---- The shell and the system's message box

class WindowsShellTest : public WindowsProgramTest {};

TEST_F(WindowsShellTest, TheAboutBoxsLinksReachTheShellAsDesigned) {
  TAboutBox& about = *windows_.about;
  about.show();
  ASSERT_TRUE(WaitUntil([&] { return about.isVisible(); }));
  const struct {
    const char* link;
    const wchar_t* scheme;
    QString prefix;  // put before the link's text
  } rows[] = {
      {"HomePage", L"https", QString()},
      {"EMail", L"mailto", QStringLiteral("mailto:")},
      {"Credit", L"mailto", QStringLiteral("mailto:")},
  };
  for (const auto& row : rows) {
    const ShellRecorder recorder(row.scheme, QString::fromStdString(folder_ / row.link));
    if (!recorder.Claimed()) GTEST_SKIP() << "HKEY_CLASSES_ROOT cannot be written here";
    auto* link = Find<TLinkLabel>(about, row.link);
    QTest::mouseClick(link, Qt::LeftButton);
    const QString expected = row.prefix + link->text();
    EXPECT_TRUE(WaitUntil([&] { return recorder.Recorded() == expected; }, 20000))
        << row.link << ": the shell handed over \"" << recorder.Recorded().toStdString() << '"';
  }
  about.close();
}

// The system's message box, as the design has it: the title, the three lines, one OK button,
// and the main window disabled behind it until it is closed.
TEST_F(WindowsShellTest, AnOutputFolderThatIsNotThereIsToldInTheSystemsMessageBox) {
  Find<QPushButton>(Main(), "Start")->setEnabled(true);  // as with files in the list
  Find<QCheckBox>(Main(), "SameOutput")->click();
  Find<QLineEdit>(Main(), "OutputPath")->setText(QString::fromStdString(folder_ / "missing"));

  const HWND main = Handle(Main());
  std::atomic<bool> found{false}, mainDisabled{false}, okOnly{false};
  std::wstring text;
  std::thread user([&] {
    // As a user would: find the box, read it, press OK.
    for (int tries = 0; tries < 400 && !found; ++tries) {
      if (const HWND box = ::FindWindowW(L"#32770", L"Invalid directory")) {
        wchar_t buffer[256] = {};
        ::GetDlgItemTextW(box, 0xFFFF, buffer, 256);  // the message's text
        text = buffer;
        mainDisabled = !::IsWindowEnabled(main);
        const HWND cancel = ::GetDlgItem(box, IDCANCEL);
        okOnly = ::IsWindowVisible(::GetDlgItem(box, IDOK)) &&
                 (cancel == nullptr || !::IsWindowVisible(cancel));
        found = true;
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  Find<QPushButton>(Main(), "Start")->click();  // returns once the box is closed
  user.join();
  ASSERT_TRUE(found) << "no message box titled \"Invalid directory\"";
  EXPECT_EQ(text,
            L"The specified Output Path is invalid.\r\nSelect valid existing directory\r\nor use "
            L"Same as Input checkbox.");
  EXPECT_TRUE(mainDisabled);
  EXPECT_TRUE(okOnly);
  EXPECT_TRUE(::IsWindowEnabled(main));
  EXPECT_EQ(Main().StatusText(), QStringLiteral("Ready"));
}

}  // namespace
}  // namespace kavrel::testing
