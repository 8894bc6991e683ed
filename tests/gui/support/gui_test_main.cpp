// The entry point of the suites of the windows: a real QApplication, set up as the program
// sets itself up.
#include <QApplication>

#include <gtest/gtest.h>

#include "gui/program_start.h"
#include "tests/gui/support/test_environment.h"

int main(int argc, char** argv) {
  const kavrel::testing::TestEnvironment environment;
  QApplication application(argc, argv);
  kavrel::SetUpApplication(application);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
