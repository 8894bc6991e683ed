// The about box on real widgets: its layout and texts, the links' colours under real pointer
// moves, the addresses handed to the desktop, and OK and Esc.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "gui/help/about_box.h"
#include "gui/help/link_label.h"
#include "tests/gui/support/main_window_fixture.h"

namespace kavrel::testing {
namespace {

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

class AboutBoxTest : public MainWindowTest {
 protected:
  TAboutBox& About() { return *windows_.about; }
  QLabel* Label(const char* name) {
    auto* label = About().findChild<QLabel*>(QString::fromLatin1(name));
    EXPECT_NE(label, nullptr) << name;
    return label;
  }
  TLinkLabel* Link(const char* name) { return qobject_cast<TLinkLabel*>(Label(name)); }
  QColor Colour(const char* name) { return Link(name)->palette().color(QPalette::WindowText); }

  // Shows the dialog without its modal loop, so the test can move the pointer over it.
  void ShowOpen() {
    About().show();
    ASSERT_TRUE(WaitUntil([&] { return About().isVisible() && About().windowHandle(); }));
  }
  // A pointer move through the window system, to whatever control is at `at`.
  void PointAt(QPoint at) {
    QTest::mouseMove(About().windowHandle(), at);
    QCoreApplication::processEvents();
  }
  QPoint Over(const char* name) { return Label(name)->geometry().center(); }

  // The addresses handed to the desktop so far.
  QStringList Opened() {
    QStringList addresses;
    for (const ScriptedDialogs::Question& question : dialogs_.Questions()) {
      if (question.kind == ScriptedDialogs::Question::Kind::kShellOpen) {
        addresses.push_back(question.detail);
      }
    }
    return addresses;
  }
};

TEST_F(AboutBoxTest, StandsAsDesignedWithItsTexts) {
  EXPECT_EQ(About().size(), QSize(340, 256));
  EXPECT_EQ(About().minimumSize(), About().maximumSize());  // a fixed border
  // No minimise or maximise button; the close box presses OK.
  const Qt::WindowFlags flags = About().windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

  const struct {
    const char* name;
    QPoint position;
    const char* text;  // nullptr: ours to choose, but there
  } rows[] = {
      {"AboutIcon", {16, 16}, nullptr},
      {"Title", {64, 16}, "Kavrel 95 v1.9"},
      {"Notice", {64, 32}, nullptr},
      {"Credit_", {64, 48}, nullptr},
      {"HomePage_", {64, 80}, "Home Page:"},
      {"HomePage", {128, 80}, nullptr},
      {"EMail_", {64, 96}, "E-mail:"},
      {"EMail", {128, 96}, nullptr},
      {"Bugs1", {64, 120}, "Please report any bugs to the address above,"},
      {"Bugs2", {64, 136}, "including any JPGs that this program cannot handle."},
      {"Visit", {64, 152}, "Visit the home page for latest version."},
      {"Distrib1", {64, 176}, nullptr},
      {"Distrib2", {64, 192}, nullptr},
  };
  for (const auto& row : rows) {
    QLabel* label = Label(row.name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->pos(), row.position) << row.name;
    if (label->text().isEmpty()) continue;  // the icon
    if (row.text != nullptr) {
      EXPECT_EQ(label->text(), QString::fromLatin1(row.text)) << row.name;
    }
    // Every label on one line, within the dialog.
    EXPECT_LE(label->geometry().right(), 340) << row.name;
    EXPECT_LE(label->height(), 2 * label->fontMetrics().height() - 1) << row.name;
  }
  EXPECT_EQ(Label("AboutIcon")->size(), QSize(32, 32));
  EXPECT_TRUE(Label("Title")->font().bold());
  EXPECT_FALSE(Label("Notice")->text().isEmpty());
  EXPECT_FALSE(Label("Distrib1")->text().isEmpty());
  EXPECT_TRUE(Label("HomePage")->text().startsWith(QStringLiteral("http")));
  EXPECT_TRUE(Label("EMail")->text().contains(u'@'));
  EXPECT_TRUE(Label("Credit")->text().contains(u'@'));
  EXPECT_EQ(Label("Idea")->text(), QStringLiteral(") for idea."));
  EXPECT_TRUE(Label("Credit_")->text().endsWith(u'('));

  // The credit line reads in one piece: each part after the one before, none covering it;
  // the address stands where it was designed to, or right after a start that is longer in
  // the fonts at hand.
  EXPECT_EQ(Label("Credit")->x(), std::max(172, Label("Credit_")->geometry().right() + 1));
  EXPECT_GE(Label("Credit")->x(), Label("Credit_")->geometry().right() + 1);
  EXPECT_GE(Label("Idea")->x(), 222);
  EXPECT_GE(Label("Idea")->x(), Label("Credit")->geometry().right() + 1);
  EXPECT_LE(Label("Idea")->geometry().right(), 340);

  auto* bevel = About().findChild<QFrame*>(QStringLiteral("Bevel"));
  ASSERT_NE(bevel, nullptr);
  EXPECT_EQ(bevel->geometry(), QRect(64, 170, 265, 2));
  auto* ok = About().findChild<QPushButton*>(QStringLiteral("OK"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->geometry(), QRect(256, 224, 75, 23));
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
}

TEST_F(AboutBoxTest, LinksAreBlueUnderlinedWithTheHandPointer) {
  for (const char* name : {"HomePage", "EMail", "Credit"}) {
    EXPECT_EQ(Colour(name), kBlue) << name;
    EXPECT_TRUE(Link(name)->font().underline()) << name;
    EXPECT_EQ(Link(name)->cursor().shape(), Qt::PointingHandCursor) << name;
  }
  for (const char* name : {"Bugs1", "Title", "HomePage_"}) {
    EXPECT_FALSE(Label(name)->font().underline()) << name;
  }
}

TEST_F(AboutBoxTest, ALinkTurnsRedUnderThePointerUntilItMovesOverBackgroundOrAnotherLink) {
  ShowOpen();
  PointAt(Over("HomePage"));
  EXPECT_EQ(Colour("HomePage"), kRed);
  EXPECT_EQ(Colour("EMail"), kBlue);

  // Straight onto the next link: the first turns blue.
  PointAt(Over("EMail"));
  EXPECT_EQ(Colour("HomePage"), kBlue);
  EXPECT_EQ(Colour("EMail"), kRed);

  // Plain labels take no part: over Bugs1, the bevel or the title the link stays red.
  for (const char* name : {"Bugs1", "Title", "EMail_"}) {
    PointAt(Over(name));
    EXPECT_EQ(Colour("EMail"), kRed) << name;
  }
  PointAt(QPoint(200, 171));  // the bevel
  EXPECT_EQ(Colour("EMail"), kRed);

  // The bare background: every link blue again.
  PointAt(QPoint(30, 120));
  for (const char* name : {"HomePage", "EMail", "Credit"}) EXPECT_EQ(Colour(name), kBlue) << name;

  PointAt(Over("Credit"));
  EXPECT_EQ(Colour("Credit"), kRed);
  PointAt(Over("HomePage"));
  EXPECT_EQ(Colour("Credit"), kBlue);
  EXPECT_EQ(Colour("HomePage"), kRed);
  About().hide();
}

TEST_F(AboutBoxTest, TheColoursAreNotResetBetweenShowings) {
  ShowOpen();
  PointAt(Over("EMail"));
  About().hide();
  ShowOpen();
  EXPECT_EQ(Colour("EMail"), kRed);
  About().hide();
}

TEST_F(AboutBoxTest, ClickingALinkHandsItsAddressToTheDesktop) {
  ShowOpen();
  QTest::mouseClick(Link("HomePage"), Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseClick(Link("EMail"), Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseClick(Link("Credit"), Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseClick(Label("Bugs1"), Qt::LeftButton, {}, QPoint(3, 3));  // no link
  EXPECT_EQ(Opened(), (QStringList{Label("HomePage")->text(),
                                   QStringLiteral("mailto:") + Label("EMail")->text(),
                                   QStringLiteral("mailto:") + Label("Credit")->text()}));
  About().hide();
}

TEST_F(AboutBoxTest, OkEscAndTheCloseBoxCloseItCentredOnTheMainWindow) {
  for (const char* way : {"OK", "Esc", "close box"}) {
    QPoint centre;
    QTimer::singleShot(0, &Main(), [&] {
      centre = About().frameGeometry().center();
      if (way == std::string_view("OK")) {
        About().findChild<QPushButton*>(QStringLiteral("OK"))->click();
      } else if (way == std::string_view("Esc")) {
        QTest::keyClick(&About(), Qt::Key_Escape);
      } else {
        About().close();
      }
    });
    QTimer::singleShot(5000, &Main(), [&] { About().done(99); });
    EXPECT_EQ(About().ShowModal(), QDialog::Accepted) << way;
    EXPECT_FALSE(About().isVisible());
    // Within the window frame's few pixels, which are known only once it has been shown.
    EXPECT_LE((centre - Main().frameGeometry().center()).manhattanLength(), 4);
  }
}

}  // namespace
}  // namespace kavrel::testing
