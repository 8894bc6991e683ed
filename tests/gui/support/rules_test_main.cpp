// The entry point of the suite of the rules, which links no widgets: a QGuiApplication with
// the identity the program gives itself.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "gui/common/application_identity.h"
#include "tests/gui/support/test_environment.h"

int main(int argc, char** argv) {
  const kavrel::testing::TestEnvironment environment;
  QGuiApplication application(argc, argv);
  kavrel::SetApplicationIdentity(application);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
