// The program's own help file, kavrel95.hlp, as the build put it beside kavrel95: a topic for
// every control that has a help context number, and every link leading to a topic.
#include <QRegularExpression>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "gui/common/help_context.h"
#include "gui/help/help_file.h"
#include "gui/processing/processing_dialog.h"
#include "tests/gui/support/built_help_file.h"
#include "tests/gui/support/main_window_fixture.h"

namespace kavrel::testing {
namespace {

// Holds the built help file against the numbers set on the real controls, in both directions: each
// number needs a topic with text, and no topic may be left over. It also follows the links between
// topics. The fixture reads the file afresh for each test, and both tests assert that the reading
// succeeded before they look inside.
class ShippedHelpFileTest : public MainWindowTest {
 protected:
  ShippedHelpFileTest() : read_(ReadHelpFile(files_, BuiltHelpFile())) {}

  // The help context numbers set on the controls of a window.
  static std::set<int> ContextsOf(const QWidget& window) {
    std::set<int> contexts;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
      // A control without the property gives an invalid QVariant, which toInt turns into 0, so 0
      // means no number here.
      const int context = control->property(kHelpContextProperty).toInt();
      if (context != 0) contexts.insert(context);
    }
    return contexts;
  }

  HelpFileResult read_;
};

TEST_F(ShippedHelpFileTest, HasATopicForEveryControlWithAHelpContextNumber) {
  ASSERT_TRUE(read_.ok()) << read_.error.toStdString();
  std::set<int> contexts = ContextsOf(Main());
  EXPECT_EQ(contexts, (std::set<int>{11, 12, 13, 14, 15, 16, 21, 22, 23, 31,
                                     32, 33, 34, 35, 38, 39, 51, 52, 53, 54}));
  contexts.merge(ContextsOf(*windows_.process));
  // These numbers need topics even if no control found above carries them; the set drops any
  // duplicates.
  for (const int context : {101, 102, 103, 104, 105, 106}) contexts.insert(context);
  for (const int context : contexts) {
    const HelpTopic* topic = read_.file.Find(context);
    ASSERT_NE(topic, nullptr) << context;
    EXPECT_FALSE(topic->title.isEmpty()) << context;
    EXPECT_FALSE(topic->lines.join(QString()).trimmed().isEmpty()) << context;
  }
  // Each number was found above, so an equal count means that the file has no extra topic.
  EXPECT_EQ(read_.file.topics.size(), contexts.size());  // and no topic for nothing
}

TEST_F(ShippedHelpFileTest, EveryLinkLeadsToATopicAndTheContentsListThemAll) {
  ASSERT_TRUE(read_.ok()) << read_.error.toStdString();
  const QRegularExpression link(QStringLiteral("\\{([0-9]+)\\}"));
  std::vector<const HelpTopic*> all{&read_.file.contents};
  for (const HelpTopic& topic : read_.file.topics) all.push_back(&topic);
  for (const HelpTopic* topic : all) {
    // Joining with a space keeps the end of one line from forming a link with the start of the
    // next.
    for (const QRegularExpressionMatch& match : link.globalMatch(topic->lines.join(u' '))) {
      EXPECT_NE(read_.file.Find(match.captured(1).toInt()), nullptr)
          << topic->context << " links to " << match.captured(1).toStdString();
    }
  }
  const QString contents = TopicHtml(read_.file, read_.file.contents, HelpLinks::kAnchors);
  for (const HelpTopic& topic : read_.file.topics) {
    // The closing quote is part of the search, so a link to topic 110 cannot pass for one to topic
    // 11.
    EXPECT_TRUE(
        contents.contains(QStringLiteral("href=\"topic:") + QString::number(topic.context) + u'"'))
        << topic.context;
  }
}

}  // namespace
}  // namespace kavrel::testing
