// The entry point of the suites of the windows: a real QApplication.
#include <QApplication>

#include "gui/program_start.h"
#include "tests/gui/support/test_program.h"

int main(int argc, char** argv) {
  return kavrel::testing::RunGuiTests<QApplication>(argc, argv, kavrel::SetUpApplication);
}
