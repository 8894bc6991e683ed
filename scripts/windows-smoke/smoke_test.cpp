// windows-smoke-tests: GoogleTest built for Windows, its tests found and run by ctest under
// Wine: the shared checks as a table, Qt Test's event helpers on the offscreen platform, and a
// death test, which starts the program anew as a child process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <cctype>
#include <cstdlib>
#include <string>

#include "checks.h"

namespace {

class ToolchainCheck : public testing::TestWithParam<smoke::Check> {};

TEST_P(ToolchainCheck, Works) {
  const smoke::Outcome outcome = GetParam().run();
  EXPECT_TRUE(outcome.worked) << outcome.detail.toStdString();
}

std::string TestName(const testing::TestParamInfo<smoke::Check>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Windows, ToolchainCheck,
                         testing::ValuesIn(smoke::Checks().begin(), smoke::Checks().end()),
                         TestName);

TEST(QtTestOnWindows, TypedKeysReachALineEdit) {
  QLineEdit edit;
  QSignalSpy edited(&edit, &QLineEdit::textEdited);
  QTest::keyClicks(&edit, QStringLiteral("IMG_0042"));
  EXPECT_EQ(edit.text(), QStringLiteral("IMG_0042"));
  EXPECT_EQ(edited.count(), 8);
}

TEST(GoogleTestOnWindows, DeathTestSeesTheChildsExitCode) {
  EXPECT_EXIT(std::exit(3), testing::ExitedWithCode(3), "");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Wine hands no QT_ variable to a Windows program, so the platform comes as an argument.
  static char platformOption[] = "-platform";
  static char platform[] = "offscreen";
  static char* qtArguments[] = {argv[0], platformOption, platform, nullptr};
  static int qtArgumentCount = 3;
  QApplication application(qtArgumentCount, qtArguments);
  return RUN_ALL_TESTS();
}
