// Help context numbers: a control without one of its own takes its nearest ancestor's.
#include "gui/common/help_context.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace kavrel {
namespace {

TEST(HelpContextOf, TakesTheNearestAncestorsNumber) {
  QWidget window;
  auto* group = new QWidget(&window);
  auto* inner = new QWidget(group);
  auto* own = new QWidget(group);
  SetHelpContext(group, 40);
  SetHelpContext(own, 41);
  EXPECT_EQ(HelpContextOf(inner), 40);
  EXPECT_EQ(HelpContextOf(own), 41);
  EXPECT_EQ(HelpContextOf(&window), 0);
  EXPECT_EQ(HelpContextOf(nullptr), 0);
}

}  // namespace
}  // namespace kavrel
