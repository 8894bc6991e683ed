// The entry point of the suite of the rules, which links no widgets: a QGuiApplication with
// the identity the program gives itself.
#include <QGuiApplication>

#include "gui/common/application_identity.h"
#include "tests/gui/support/test_program.h"

int main(int argc, char** argv) {
  return kavrel::testing::RunGuiTests<QGuiApplication>(argc, argv, kavrel::SetApplicationIdentity);
}
