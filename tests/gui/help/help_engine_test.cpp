// Help on real widgets: F1 anywhere in the application shows the focused control's topic as
// a popup at its top-left corner (or its nearest numbered ancestor's), the Help button's
// window opens at the contents, and a missing file or topic is reported by the help window.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWhatsThis>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "gui/common/help_context.h"
#include "gui/help/help_engine.h"
#include "gui/help/help_popup.h"
#include "gui/help/help_window.h"
#include "gui/processing/processing_dialog.h"
#include "tests/gui/support/built_help_file.h"
#include "tests/gui/support/main_window_fixture.h"
#include "tests/gui/support/system_words.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {
namespace {

constexpr char kHelpText[] =
    "KAVREL HELP 1\n"
    "@contents Test Help\n"
    "The contents.\n"
    "- {40}\n"
    "- {41}\n"
    "- {77}\n"
    "@topic 40 The Group\n"
    "Everything in the group. See {41}.\n"
    "@topic 41 The Box\n"
    "A box of its own.\n";

class HelpTest : public MainWindowTest {
 protected:
  HelpTest()
      : path_(QString::fromStdString(folder_ / "test.hlp")),
        engine_(std::make_unique<HelpEngine>(files_, path_)) {
    QFile file(path_);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kHelpText);
    file.close();
    engine_->InstallApplicationWide();

    // A window of our own: a numbered group holding a numbered box, a control without a
    // number and one whose number the file lacks; and a control outside the group.
    window_.setObjectName(QStringLiteral("TestWindow"));
    auto* group = new QWidget(&window_);
    SetHelpContext(group, 40);
    own_ = new QCheckBox(QStringLiteral("Box"), group);
    SetHelpContext(own_, 41);
    inherits_ = new QLineEdit(group);
    lacking_ = new QPushButton(QStringLiteral("Lacking"), group);
    SetHelpContext(lacking_, 77);
    auto* inside = new QVBoxLayout(group);
    for (QWidget* control : {static_cast<QWidget*>(own_), static_cast<QWidget*>(inherits_),
                             static_cast<QWidget*>(lacking_)}) {
      inside->addWidget(control);
    }
    none_ = new QPushButton(QStringLiteral("None"), &window_);
    auto* layout = new QVBoxLayout(&window_);
    layout->addWidget(group);
    layout->addWidget(none_);
    window_.move(100, 100);
  }
  ~HelpTest() override { Popup().hide(); }

  THelpPopup& Popup() { return engine_->Popup(); }
  THelpWindow& Window() { return engine_->Window(); }

  // Presses F1 on `control`, which has the focus.
  void PressF1(QWidget* control) {
    control->window()->show();
    control->window()->activateWindow();
    control->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == control; }));
    Popup().hide();
    QTest::keyClick(control, Qt::Key_F1);
    QCoreApplication::processEvents();
  }

  QString path_;
  std::unique_ptr<HelpEngine> engine_;
  QWidget window_;
  QCheckBox* own_;
  QLineEdit* inherits_;
  QPushButton* lacking_;
  QPushButton* none_;
};

TEST_F(HelpTest, F1ShowsTheFocusedControlsTopicAtItsTopLeftCorner) {
  PressF1(own_);
  ASSERT_TRUE(Popup().isVisible());
  EXPECT_EQ(Popup().pos(), own_->mapToGlobal(QPoint(0, 0)));
  EXPECT_TRUE(Popup().Text().startsWith(QStringLiteral("The Box\nA box of its own.")))
      << Popup().Text().toStdString();
}

TEST_F(HelpTest, AControlWithoutANumberTakesItsNearestAncestorsTopic) {
  PressF1(inherits_);
  ASSERT_TRUE(Popup().isVisible());
  EXPECT_EQ(Popup().pos(), inherits_->mapToGlobal(QPoint(0, 0)));
  EXPECT_TRUE(Popup().Text().startsWith(QStringLiteral("The Group\n")));
  // Links in the popup show their topic's title.
  EXPECT_TRUE(Popup().Text().contains(QStringLiteral("See The Box.")));
}

TEST_F(HelpTest, AControlWithoutAnyNumberShowsNothing) {
  PressF1(none_);
  EXPECT_FALSE(Popup().isVisible());
  EXPECT_FALSE(Window().isVisible());
}

TEST_F(HelpTest, AMissingTopicIsReportedWhereItsPopupWouldStand) {
  PressF1(lacking_);
  ASSERT_TRUE(Popup().isVisible());
  EXPECT_EQ(Popup().pos(), lacking_->mapToGlobal(QPoint(0, 0)));
  EXPECT_EQ(Popup().Text(), QStringLiteral("The help file ") + path_ +
                                QStringLiteral(" has no topic for help context 77."));
}

TEST_F(HelpTest, F1WorksInTheMainWindow) {
  Find<QCheckBox>("SameOutput")->click();  // so that OutputPath can take the focus
  // The file of this test has no topics for the main window: each report names the number.
  for (const auto& [name, context] : {std::pair{"KeepDate", 32}, std::pair{"OutputPath", 21},
                                      std::pair{"InputList", 11}, std::pair{"ExitButton", 54}}) {
    auto* control = Find<QWidget>(name);
    PressF1(control);
    ASSERT_TRUE(Popup().isVisible()) << name;
    EXPECT_EQ(Popup().pos(), control->mapToGlobal(QPoint(0, 0))) << name;
    EXPECT_TRUE(Popup().Text().endsWith(QStringLiteral(" has no topic for help context ") +
                                        QString::number(context) + u'.'))
        << name << ": " << Popup().Text().toStdString();
  }
}

TEST_F(HelpTest, WhatsThisModeShowsTheTopicOfTheControlClicked) {
  window_.show();
  ASSERT_TRUE(WaitUntil([&] { return window_.isVisible(); }));
  QWhatsThis::enterWhatsThisMode();
  QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {},
                    own_->mapTo(&window_, QPoint(2, 2)));
  QCoreApplication::processEvents();
  EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
  ASSERT_TRUE(Popup().isVisible());
  EXPECT_TRUE(Popup().Text().startsWith(QStringLiteral("The Box\n")));
  EXPECT_FALSE(own_->isChecked());  // the click asked for help; it did not tick the box
}

TEST_F(HelpTest, TheHelpWindowOpensAtTheContentsAndFollowsLinks) {
  engine_->ShowContents();
  ASSERT_TRUE(Window().isVisible());
  EXPECT_EQ(Window().ShownContext(), 0);
  EXPECT_TRUE(Window().PageText().startsWith(QStringLiteral("Test Help\nThe contents.")));
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("Kavrel 95 v1.9 Help"));

  auto* page = Window().findChild<QTextBrowser*>(QStringLiteral("Topic"));
  auto* back = Window().findChild<QPushButton*>(QStringLiteral("Back"));
  auto* contents = Window().findChild<QPushButton*>(QStringLiteral("Contents"));
  EXPECT_FALSE(back->isEnabled());
  emit page->anchorClicked(QUrl(QStringLiteral("topic:40")));
  EXPECT_EQ(Window().ShownContext(), 40);
  emit page->anchorClicked(QUrl(QStringLiteral("topic:41")));
  EXPECT_EQ(Window().ShownContext(), 41);
  // A link to a topic the file lacks: the window says so, and Back returns from it.
  emit page->anchorClicked(QUrl(QStringLiteral("topic:77")));
  EXPECT_EQ(Window().ShownContext(), -1);
  EXPECT_EQ(Window().PageText(), QStringLiteral("The help file ") + path_ +
                                     QStringLiteral(" has no topic for help context 77."));
  back->click();
  EXPECT_EQ(Window().ShownContext(), 41);
  back->click();
  EXPECT_EQ(Window().ShownContext(), 40);
  contents->click();
  EXPECT_EQ(Window().ShownContext(), 0);
  back->click();
  EXPECT_EQ(Window().ShownContext(), 40);
  Window().close();
}

TEST_F(HelpTest, APopupsLinkOpensTheHelpWindowAtItsTopic) {
  PressF1(inherits_);
  ASSERT_TRUE(Popup().isVisible());
  auto* text = Popup().findChild<QLabel*>(QStringLiteral("HelpPopupText"));
  emit text->linkActivated(QStringLiteral("topic:41"));
  EXPECT_FALSE(Popup().isVisible());
  ASSERT_TRUE(Window().isVisible());
  EXPECT_EQ(Window().ShownContext(), 41);
  Window().close();
}

TEST_F(HelpTest, AMissingHelpFileIsReportedByTheHelpWindowAndThePopup) {
  QFile::remove(path_);
  engine_->ShowContents();
  ASSERT_TRUE(Window().isVisible());
  EXPECT_EQ(Window().ShownContext(), -1);
  EXPECT_EQ(Window().PageText(),
            QStringLiteral("The help file ") + path_ + QStringLiteral(" cannot be opened: ") +
                testing::SystemWords(ENOENT, "The system cannot find the file specified") + u'.');
  EXPECT_FALSE(Window().findChild<QPushButton*>(QStringLiteral("Contents"))->isEnabled());
  Window().close();

  PressF1(own_);
  ASSERT_TRUE(Popup().isVisible());
  EXPECT_EQ(Popup().Text(), Window().PageText());

  // Put in place while the program runs, the file is found at the next request.
  QFile file(path_);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(kHelpText);
  file.close();
  engine_->ShowContents();
  EXPECT_EQ(Window().ShownContext(), 0);
  Window().close();
}

#ifdef _WIN32
TEST_F(HelpTest, AMissingHelpFileIsNamedAsWindowsSpellsIt) {
  // Qt gives the program's folder with '/'.
  const QString missing = QString::fromStdString(folder_ / "missing.hlp");
  HelpEngine engine(files_, QString(missing).replace(u'\\', u'/'));
  engine.ShowContents();
  EXPECT_EQ(engine.Window().PageText(),
            QStringLiteral("The help file ") + missing +
                QStringLiteral(" cannot be opened: The system cannot find the file specified."));
  engine.Window().close();
}
#endif

// The program's own help file, as the build put it beside kavrel95, in the processing
// dialog: F1 on its buttons shows their topics.
TEST_F(HelpTest, F1InTheProcessingDialogShowsItsControlsTopics) {
  engine_ = std::make_unique<HelpEngine>(files_, BuiltHelpFile());
  engine_->InstallApplicationWide();
  TProcess& process = *windows_.process;
  process.TakeBatch({}, CleanOptions{}, false);  // a batch of nothing, over at once
  process.show();
  ASSERT_TRUE(WaitUntil([&] { return process.isVisible(); }));
  for (const auto& [name, title] :
       {std::pair{"Cancel", "Stop / Close"}, std::pair{"Button1", "Minimize"}}) {
    auto* button = process.findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    PressF1(button);
    ASSERT_TRUE(Popup().isVisible()) << name;
    EXPECT_EQ(Popup().pos(), button->mapToGlobal(QPoint(0, 0))) << name;
    EXPECT_TRUE(Popup().Text().startsWith(QString::fromLatin1(title) + u'\n'))
        << name << ": " << Popup().Text().toStdString();
  }
  Popup().hide();
  process.close();
}

TEST(HelpEngineFile, StandsBesideTheProgram) {
  EXPECT_EQ(HelpEngine::FileBesideProgram(QStringLiteral("kavrel95.hlp")),
            QCoreApplication::applicationDirPath() + QStringLiteral("/kavrel95.hlp"));
}

// Installed, the program stands in bin/ and its help file in share/kavrel/; a copy beside the
// program comes first.
TEST(HelpEngineFile, IsFoundBesideTheProgramOrInTheInstalledDataFolder) {
  TempFolder prefix;
  // Qt spells the paths it finds with '/' on every system.
  const auto qtPath = [](const std::filesystem::path& path) {
    return QDir::cleanPath(QString::fromStdString(path.string()));
  };
  const QString bin = qtPath(prefix.Path() / "bin");
  std::filesystem::create_directories(prefix.Path() / "bin");
  std::filesystem::create_directories(prefix.Path() / "share/kavrel");
  const QString name = QStringLiteral("kavrel95.hlp");
  // Neither: the place beside the program, for the help window to name.
  EXPECT_EQ(HelpEngine::FindHelpFile(name, bin), qtPath(prefix.Path() / "bin/kavrel95.hlp"));
  WriteFile(prefix.Path() / "share/kavrel/kavrel95.hlp", {'x'});
  EXPECT_EQ(HelpEngine::FindHelpFile(name, bin),
            qtPath(prefix.Path() / "share/kavrel/kavrel95.hlp"));
  WriteFile(prefix.Path() / "bin/kavrel95.hlp", {'y'});
  EXPECT_EQ(HelpEngine::FindHelpFile(name, bin), qtPath(prefix.Path() / "bin/kavrel95.hlp"));
}

}  // namespace
}  // namespace kavrel::testing
