// The main window on real widgets: its controls, layout, settings, Start, help, About and
// the keys of the window.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include "engine/clean_options.h"
#include "gui/common/help_context.h"
#include "gui/help/about_box.h"
#include "gui/processing/processing_dialog.h"
#include "tests/gui/support/main_window_fixture.h"

namespace kavrel::testing {
namespace {

TEST_F(MainWindowTest, StartsWithTheDesignsCaptionsStatesAndHelpNumbers) {
  EXPECT_EQ(Main().windowTitle(), QStringLiteral("Kavrel 95 v1.9"));
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
  EXPECT_EQ(Summary(), QStringLiteral("0 files to process (0 bytes)"));
  EXPECT_EQ(Main().StatusText(), QStringLiteral("Ready"));

  const struct {
    const char* name;
    const char* caption;
    bool enabled;
    bool checked;
    int help;
  } buttons[] = {
      {"AddFiles", "&Add Files...", true, false, 12},
      {"AddFolder", "Add &Folder...", true, false, 13},
      {"Remove", "&Remove", false, false, 14},
      {"RemoveAll", "Remo&ve All", false, false, 15},
      {"Preview", "&Preview", true, false, 16},
      {"Browse", "&Browse...", false, false, 22},
      {"SameOutput", "Sa&me as input", true, true, 23},
      {"Backup", "Create Ba&ckup Files", true, true, 31},
      {"KeepDate", "&Keep File Dates and Times", true, true, 32},
      {"Overwrite", "&Overwrite Existing Files", true, true, 33},
      {"MoreInfo", "Display &More Information", true, true, 34},
      {"BeepWhenDone", "B&eep When Done", true, false, 35},
      {"IgnoreCorrupt", "&Ignore corrupt files", true, true, 38},
      {"DeleteCorrupt", "&Delete corrupt files", true, false, 39},
      {"Start", "&Start", false, false, 51},
      {"Help", "&Help", true, false, 52},
      {"About", "Abou&t", true, false, 53},
      {"ExitButton", "E&xit", true, false, 54},
  };
  for (const auto& row : buttons) {
    // QAbstractButton is the common base of push buttons, check boxes and radio buttons, so one
    // table serves all three kinds. For a plain push button the checked column is simply false.
    auto* button = Find<QAbstractButton>(row.name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromLatin1(row.caption)) << row.name;
    EXPECT_EQ(button->isEnabled(), row.enabled) << row.name;
    EXPECT_EQ(button->isChecked(), row.checked) << row.name;
    EXPECT_EQ(button->property(kHelpContextProperty).toInt(), row.help) << row.name;
  }
  // Being the default button does not depend on being enabled: Start is the default already while
  // the list is empty and it cannot be pressed.
  EXPECT_TRUE(Button("Start")->isDefault());

  const struct {
    const char* name;
    const char* caption;
  } groups[] = {
      {"Input", " &1. Select Input File(s) "},
      {"Output", " &2. Select Output Path "},
      {"Settings", " 3. Configure Settings "},
  };
  for (const auto& row : groups) {
    EXPECT_EQ(Find<QGroupBox>(row.name)->title(), QString::fromLatin1(row.caption));
  }

  const struct {
    const char* name;
    const char* text;
  } labels[] = {
      {"FileName_", "File Name: "},
      {"FileSize_", "File Size:"},
      {"FileDate_", "File Date:"},
      {"FileTime_", "File Time:"},
      {"File_Name", ""},
      {"File_Size", ""},
      {"File_Date", ""},
      {"File_Time", ""},
      {"Label1", "Error processing:"},
      {"KavrelLabel", "Kavrel"},
  };
  for (const auto& row : labels) {
    EXPECT_EQ(LabelText(row.name), QString::fromLatin1(row.text)) << row.name;
  }

  auto* outputPath = Find<QLineEdit>("OutputPath");
  EXPECT_EQ(outputPath->text(), QStringLiteral("Same as input directory"));
  EXPECT_FALSE(outputPath->isEnabled());
  // While the path is fixed to the input folder, the field's background takes the button colour
  // instead of the usual edit-field colour.
  EXPECT_EQ(outputPath->palette().color(QPalette::Base),
            QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(outputPath->property(kHelpContextProperty).toInt(), 21);
  auto* list = Find<QListWidget>("InputList");
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(list->property(kHelpContextProperty).toInt(), 11);
  EXPECT_EQ(Main().SelectedIndex(), -1);

  EXPECT_FALSE(Find<QLabel>("JPGIcon")->pixmap().isNull());
  EXPECT_FALSE(Find<QLabel>("KavrelIcon")->pixmap().isNull());
  // pixelSize() gives -1 for a font whose size was set in points, so the 24 below also requires
  // the size to be set in pixels.
  const QFont product = Find<QLabel>("KavrelLabel")->font();
  EXPECT_TRUE(product.bold());
  EXPECT_TRUE(product.italic());
  EXPECT_EQ(product.pixelSize(), 24);
}

TEST_F(MainWindowTest, HasTheDesignSizeAsItsSmallestAndStartsCentred) {
  EXPECT_EQ(Main().size(), QSize(504, 365));
  EXPECT_EQ(Main().minimumSize(), QSize(504, 365));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The window is centred as if it were 8 pixels wider and 27 taller than its 504 x 365, which
  // makes 512 x 392. On a 1024 x 768 screen its corner belongs at (256, 188).
  EXPECT_EQ(Main().pos(), QPoint((screen.width() - 512) / 2, (screen.height() - 392) / 2));
}

TEST_F(MainWindowTest, EveryCaptionFitsItsControl) {
  // The search goes through all levels of children, so a button added later is checked without
  // being listed here.
  for (QAbstractButton* button : Main().findChildren<QAbstractButton*>()) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // The indicator of a check box or radio button takes away part of the width, so the style is
    // asked for the part left to the caption, by kind of button.
    const QStyle::SubElement contents =
        qobject_cast<QCheckBox*>(button)      ? QStyle::SE_CheckBoxContents
        : qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonContents
                                              : QStyle::SE_PushButtonContents;
    const int room = button->style()->subElementRect(contents, &option, button).width();
    // With TextShowMnemonic the ampersand marking the access key takes no width: "Remo&ve All" is
    // measured as "Remove All".
    const int needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
    EXPECT_LE(needed, room) << button->objectName().toStdString();
  }
  for (const char* name : {"FileName_", "FileSize_", "FileDate_", "FileTime_", "Label1"}) {
    auto* label = Find<QLabel>(name);
    EXPECT_LE(label->sizeHint().width(), label->width()) << name;
  }
  // The product label's ink, from the top of the line, stays inside its box.
  auto* product = Find<QLabel>("KavrelLabel");
  const QFontMetrics metrics = product->fontMetrics();
  const QRect ink = metrics.tightBoundingRect(product->text());
  EXPECT_LE(ink.right(), product->width());
  // The ink rectangle is measured from the baseline, so the ascent is added to get its distance
  // from the top of the line.
  EXPECT_LE(metrics.ascent() + ink.bottom(), product->height());
}

TEST_F(MainWindowTest, TabOrderFollowsTheGroups) {
  // The order is not the one on screen: Remove and RemoveAll come before AddFolder, and Help comes
  // last although it stands right beside Start.
  const std::vector<std::string> expected = {
      "InputList",    "AddFiles",   "Remove",   "RemoveAll",     "AddFolder",
      "Preview",      "OutputPath", "Browse",   "SameOutput",    "Backup",
      "KeepDate",     "Overwrite",  "MoreInfo", "IgnoreCorrupt", "DeleteCorrupt",
      "BeepWhenDone", "Start",      "About",    "ExitButton",    "Help",
  };
  std::vector<std::string> chain;
  QWidget* widget = Find<QWidget>("InputList");
  // The focus chain is a ring, so the walk ends on coming back to the list; the test stands at the
  // end of the loop because the start is also the finish. The limit of 40 names stops a chain that
  // never returns there.
  do {
    // The mask keeps widgets that Tab can reach and drops those that take focus by click only.
    // Disabled controls stay in the chain, which is why Remove and Start appear in the expected
    // order.
    if (widget->focusPolicy() & Qt::TabFocus) chain.push_back(widget->objectName().toStdString());
    widget = widget->nextInFocusChain();
  } while (widget != Find<QWidget>("InputList") && chain.size() < 40);
  // Qt's own parts (the list's scroll bars, the status bar's grip) take no tab focus.
  EXPECT_EQ(chain, expected);
}

TEST_F(MainWindowTest, TheGroupMnemonicsLeadToTheGroupsFirstControl) {
  auto* list = Find<QWidget>("InputList");
  // The key goes to whichever widget has the focus, so something must hold it before the call. The
  // result is the name of the widget focused afterwards, or an empty string if there is none.
  const auto press = [&](Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
  };
  // Until the window is active, QApplication::focusWidget() can be null, and the key presses below
  // would have no target.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
  // Whatever control of the group had the focus last.
  for (const char* last : {"Preview", "AddFolder", "RemoveAll"}) {
    // A disabled widget cannot take the focus, and RemoveAll is disabled while the list is empty.
    Find<QWidget>(last)->setEnabled(true);
    Find<QWidget>(last)->setFocus();
    // Moving on to Backup takes the focus out of the input group, so the mnemonic has to bring it
    // back in. A group that returned to its last focused child would land on the control named by
    // the loop and fail.
    Find<QWidget>("Backup")->setFocus();
    EXPECT_EQ(press(Qt::Key_1), QStringLiteral("InputList")) << last;
  }
  // The output path, once it can take the focus; before that Same as input.
  Find<QWidget>("Browse")->setFocus();
  list->setFocus();
  EXPECT_EQ(press(Qt::Key_2), QStringLiteral("SameOutput"));
  // Unchecking enables both the path field and Browse, so the next setFocus() on Browse takes
  // effect and the mnemonic has to pass over it to reach the path.
  Find<QCheckBox>("SameOutput")->click();
  Find<QWidget>("Browse")->setFocus();
  list->setFocus();
  EXPECT_EQ(press(Qt::Key_2), QStringLiteral("OutputPath"));
  EXPECT_EQ(press(Qt::Key_1), QStringLiteral("InputList"));
}

// ---- Layout

struct Placed {
  const char* name;
  // Relative to the control's parent, as QWidget::geometry() gives it: Backup at (16, 24) is
  // measured from the corner of the Settings box, not of the window.
  QRect geometry;
};

// A missing control ends this function at once, since a fatal assertion returns from it, but the
// calling test runs on. The grow value only labels the failure messages.
void ExpectGeometries(TKavrel& window, const std::vector<Placed>& expected, int grow) {
  for (const Placed& row : expected) {
    auto* control = window.findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(control, nullptr) << row.name;
    const QRect actual = control->geometry();
    EXPECT_EQ(actual, row.geometry) << row.name << " at +" << grow;
  }
}

TEST_F(MainWindowTest, ResizingFollowsTheLayoutRules) {
  // At the design size, then 100 pixels wider and taller.
  for (const int grow : {0, 100}) {
    Main().resize(QSize(504, 365) + QSize(grow, grow));
    // The new size may arrive only after events have been handled, so the geometries are read once
    // the window reports it.
    ASSERT_TRUE(WaitUntil([&] { return Main().size() == QSize(504 + grow, 365 + grow); }));
    const int g = grow;
    // A g in the first two numbers of a rectangle means the control moves, in the last two that it
    // stretches. At +100 the Input box becomes 588 x 253 and its list 468 x 196, while the button
    // column keeps its size and moves right by 100. The Output box moves down and widens but stays
    // 49 high, and its contents keep their places.
    ExpectGeometries(Main(),
                     {
                         {"Input", {8, 8, 488 + g, 153 + g}},
                         {"InputList", {16, 16, 368 + g, 96 + g}},
                         {"AddFiles", {398 + g, 16, 75, 23}},
                         {"AddFolder", {398 + g, 46, 75, 23}},
                         {"Remove", {398 + g, 76, 75, 23}},
                         {"RemoveAll", {398 + g, 106, 75, 23}},
                         {"Preview", {398 + g, 132, 63, 17}},
                         {"JPGIcon", {16, 116 + g, 32, 32}},
                         {"KavrelIcon", {352, 116 + g, 32, 32}},
                         {"Output", {8, 168 + g, 488 + g, 49}},
                         {"OutputPath", {16, 18, 273, 21}},
                         {"Browse", {289, 17, 75, 23}},
                         {"SameOutput", {376, 21, 97, 17}},
                         {"Settings", {8, 224 + g, 488 + g, 89}},
                         {"Backup", {16, 24, 113, 17}},
                         {"DeleteCorrupt", {344, 48, 113, 17}},
                         {"Start", {8, 320 + g, 75, 23}},
                         {"Help", {96, 320 + g, 75, 23}},
                         {"About", {184, 320 + g, 75, 23}},
                         {"ExitButton", {272, 320 + g, 75, 23}},
                         {"KavrelLabel", {364 + g, 315 + g, 129, 28}},
                         {"StatusBar", {0, 346 + g, 504 + g, 19}},
                     },
                     grow);
    const struct {
      const char* name;
      QPoint position;
    } labels[] = {
        {"FileName_", {56, 118 + g}},  {"File_Name", {112, 118 + g}}, {"FileDate_", {245, 118 + g}},
        {"File_Date", {293, 118 + g}}, {"FileSize_", {56, 134 + g}},  {"File_Size", {112, 134 + g}},
        {"FileTime_", {245, 134 + g}}, {"File_Time", {293, 134 + g}}, {"Label1", {344, 16}},
    };
    // Only the positions of these labels are compared; their sizes are left open.
    for (const auto& row : labels)
      EXPECT_EQ(Find<QLabel>(row.name)->pos(), row.position) << row.name;
    // The first status panel keeps its width at both window sizes, although the bar itself widens.
    EXPECT_EQ(Find<QLabel>("StatusPanel0")->width(), 300);
  }
}

// ---- Output path and settings

TEST_F(MainWindowTest, SameAsInputRemembersTheBackupChoice) {
  auto* same = Find<QCheckBox>("SameOutput");
  auto* backup = Find<QCheckBox>("Backup");
  auto* path = Find<QLineEdit>("OutputPath");
  auto* browse = Button("Browse");
  // Both values are tried, because a fixed default restored on re-checking would pass for one of
  // them. Each round ends with Same as input checked, which is the state the next one starts from.
  for (const bool backupWanted : {true, false}) {
    backup->setChecked(backupWanted);
    same->click();  // unchecked: one output folder
    EXPECT_FALSE(same->isChecked());
    // Backup is cleared as well as disabled, so Settings() reports no backup while one output
    // folder is in use.
    EXPECT_FALSE(backup->isChecked());
    EXPECT_FALSE(backup->isEnabled());
    EXPECT_TRUE(path->isEnabled());
    EXPECT_EQ(path->text(), QString());
    EXPECT_EQ(path->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    EXPECT_TRUE(browse->isEnabled());
    EXPECT_FALSE(Main().Settings().Backup);

    // The typed text has to give way to the fixed caption, and the next round expects an empty
    // field on unchecking, so it must not come back then either.
    path->setText(QStringLiteral("/typed/path"));
    same->click();  // checked again: the backup choice comes back, the typed path goes
    EXPECT_EQ(backup->isChecked(), backupWanted);
    EXPECT_TRUE(backup->isEnabled());
    EXPECT_FALSE(path->isEnabled());
    EXPECT_FALSE(browse->isEnabled());
    EXPECT_EQ(path->text(), QStringLiteral("Same as input directory"));
  }
}

TEST_F(MainWindowTest, BrowseFillsTheOutputPathUnlessCancelled) {
  // Browse is disabled while Same as input is checked, and click() on a disabled button does
  // nothing.
  Find<QCheckBox>("SameOutput")->click();
  dialogs_.AnswerFolder(QStringLiteral("/chosen/folder"));
  Button("Browse")->click();
  EXPECT_EQ(Find<QLineEdit>("OutputPath")->text(), QStringLiteral("/chosen/folder"));
  Button("Browse")->click();  // unscripted: cancelled
  EXPECT_EQ(Find<QLineEdit>("OutputPath")->text(), QStringLiteral("/chosen/folder"));
  // Both clicks opened a dialog, so the unchanged path after the second comes from the cancelled
  // answer and not from a dialog that was never shown.
  ASSERT_EQ(dialogs_.Questions().size(), 2u);
  EXPECT_EQ(dialogs_.Questions()[0].title,
            QStringLiteral("Select Output Path for JPG files and click OK"));
}

TEST_F(MainWindowTest, SettingsReachTheEngineOptions) {
  CleanOptions defaults = Main().Settings();
  EXPECT_TRUE(defaults.MoreInfo && defaults.SameOutput && defaults.Overwrite && defaults.KeepDate &&
              defaults.Backup);
  EXPECT_FALSE(defaults.DeleteCorrupt);
  EXPECT_FALSE(Main().BeepWhenDoneChecked());

  Find<QCheckBox>("MoreInfo")->click();
  Find<QCheckBox>("Overwrite")->click();
  Find<QCheckBox>("KeepDate")->click();
  // The two corrupt-file choices exclude each other, so this one click also unchecks
  // IgnoreCorrupt.
  Find<QRadioButton>("DeleteCorrupt")->click();
  Find<QCheckBox>("BeepWhenDone")->click();
  // This also clears Backup, which is why Backup is expected to be off below without a click of
  // its own. It has to come before the path is set, because unchecking empties the field.
  Find<QCheckBox>("SameOutput")->click();
  Find<QLineEdit>("OutputPath")->setText(QString::fromStdString(Path("out")));
  const CleanOptions changed = Main().Settings();
  EXPECT_FALSE(changed.MoreInfo);
  EXPECT_FALSE(changed.Overwrite);
  EXPECT_FALSE(changed.KeepDate);
  EXPECT_TRUE(changed.DeleteCorrupt);
  EXPECT_FALSE(Find<QRadioButton>("IgnoreCorrupt")->isChecked());
  EXPECT_FALSE(changed.SameOutput);
  EXPECT_FALSE(changed.Backup);
  EXPECT_EQ(changed.OutputPath, Path("out"));
  EXPECT_TRUE(Main().BeepWhenDoneChecked());
}

// ---- Start

TEST_F(MainWindowTest, StartRefusesAnOutputPathThatIsNoFolder) {
  AddFiles({PhotoText("a.jpg")});
  Find<QCheckBox>("SameOutput")->click();
  const std::string file = Photo("not-a-folder.txt");
  const QString summaryBefore = Summary();
  int asked = 0;
  // Three ways to fail: no text at all, a path that is not a folder, and a folder that does not
  // exist.
  for (const std::string& output : {std::string(), file, Path("missing/folder")}) {
    Find<QLineEdit>("OutputPath")->setText(QString::fromStdString(output));
    Button("Start")->click();
    ++asked;
    // Each refused Start adds exactly one question, so the total goes 2, 3, 4 over the three
    // rounds.
    ASSERT_EQ(dialogs_.Questions().size(), 1u + asked) << output;  // 1: Add Files
    const ScriptedDialogs::Question& box = dialogs_.Questions().back();
    EXPECT_EQ(box.kind, ScriptedDialogs::Question::Kind::kStopMessage);
    EXPECT_EQ(box.title, QStringLiteral("Invalid directory"));
    EXPECT_EQ(box.detail, QStringLiteral("The specified Output Path is invalid.\r\n"
                                         "Select valid existing directory\r\n"
                                         "or use Same as Input checkbox."));
    // A refusal leaves no trace: the activity and the summary are as before, the window stays
    // usable and the processing dialog stays hidden.
    EXPECT_EQ(Activity(), QStringLiteral("Ready")) << output;
    EXPECT_EQ(Summary(), summaryBefore);
    EXPECT_TRUE(Main().isEnabled());
    EXPECT_FALSE(windows_.process->isVisible());
  }
}

TEST_F(MainWindowTest, StartHandsTheBatchOverAndTheClosingDialogGivesTheWindowBack) {
  const std::string out = Path("out");
  // The folder has to exist before Start is pressed, or the path is refused with a message box.
  std::filesystem::create_directory(out);
  AddFiles({PhotoText("a.jpg", 10), PhotoText("b.jpg", 20)});
  Find<QCheckBox>("SameOutput")->click();
  Find<QLineEdit>("OutputPath")->setText(QString::fromStdString(out));
  Button("Start")->click();

  EXPECT_EQ(Activity(), QStringLiteral("Processing files"));
  EXPECT_FALSE(Main().isEnabled());
  // The disabled window's status bar still reads in the normal text colour.
  const QPalette status = Find<QLabel>("StatusPanel0")->palette();
  // Qt normally greys the text of a disabled widget, so the palette has to give its disabled group
  // the same text colour as its active one.
  EXPECT_EQ(status.color(QPalette::Disabled, QPalette::WindowText),
            status.color(QPalette::Active, QPalette::WindowText));
  // The activity text and the disabled window are checked straight after the click, but the dialog
  // may appear only once events are handled, hence the wait.
  ASSERT_TRUE(WaitUntil([&] { return windows_.process->isVisible(); }));
  EXPECT_TRUE(
      windows_.process->isEnabled());  // a window of its own, not disabled with the main one
  EXPECT_FALSE(windows_.process->isModal());
  EXPECT_EQ(windows_.process->BatchPaths(),
            (std::vector<std::string>{Path("a.jpg"), Path("b.jpg")}));
  EXPECT_EQ(windows_.process->BatchOptions().OutputPath, out);
  EXPECT_FALSE(windows_.process->BatchOptions().SameOutput);

  // The list changes after Start do not reach the batch's copy.
  Main().setEnabled(true);
  // click() does nothing while the window is disabled, so it is enabled for this one press.
  // Disabling it again afterwards lets the check after reject() show that closing the dialog is
  // what enables it.
  Button("RemoveAll")->click();
  Main().setEnabled(false);
  EXPECT_EQ(windows_.process->BatchPaths().size(), 2u);

  windows_.process->reject();
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
  EXPECT_TRUE(Main().isEnabled());
  EXPECT_FALSE(windows_.process->isVisible());
}

TEST_F(MainWindowTest, ClosingTheProcessingDialogDoesNotRecount) {
  AddFiles({PhotoText("a.jpg", 10)});
  Button("Start")->click();
  ASSERT_TRUE(WaitUntil([&] { return windows_.process->isVisible(); }));
  // With the file gone, a new count as CountWork makes it would read "1 files to process (0
  // bytes)". The unchanged 10 bytes below show that none was made.
  std::filesystem::remove(Path("a.jpg"));
  windows_.process->close();
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
  EXPECT_EQ(Summary(), QStringLiteral("1 files to process (10 bytes)"));
  EXPECT_TRUE(Button("Start")->isEnabled());
}

TEST_F(MainWindowTest, EnterStartsOnlyWhileStartIsEnabledAndNoOtherButtonHasTheFocus) {
  auto* list = Find<QListWidget>("InputList");
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Return);  // Start is disabled: nothing
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
  EXPECT_FALSE(windows_.process->isVisible());

  AddFiles({PhotoText("a.jpg")});
  // The spy records only signals sent after it is set up, so it has to exist before the key press.
  QSignalSpy help(&Main(), &TKavrel::HelpContentsRequested);
  Button("Help")->setFocus();
  QTest::keyClick(Button("Help"), Qt::Key_Return);  // the focused button is pressed instead
  EXPECT_EQ(help.count(), 1);
  EXPECT_FALSE(windows_.process->isVisible());

  // A check box does not react to Enter itself, so the key goes on to the default button, Start.
  Find<QCheckBox>("Backup")->setFocus();
  QTest::keyClick(Find<QCheckBox>("Backup"), Qt::Key_Return);
  EXPECT_EQ(Activity(), QStringLiteral("Processing files"));
  EXPECT_TRUE(WaitUntil([&] { return windows_.process->isVisible(); }));
}

// ---- Exit, help and about

TEST_F(MainWindowTest, EscEndsTheProgram) {
  // The message loop runs until the program ends; a stuck loop gives up with 99.
  QTimer::singleShot(0, &Main(),
                     [&] { QTest::keyClick(Find<QListWidget>("InputList"), Qt::Key_Escape); });
  // Any exit code other than 0 would do to tell a stuck loop from a normal end; the test fails on
  // it instead of hanging.
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(Main().isVisible());
}

TEST_F(MainWindowTest, ExitAndTheCloseBoxEndTheProgram) {
  for (const bool closeBox : {false, true}) {
    // Taken anew in each round, because the set of windows is replaced at the end of the loop
    // body.
    TKavrel& window = *windows_.main;
    // The action is queued before exec() and runs once the loop turns. Its captures by reference
    // hold because exec() returns within the same round.
    QTimer::singleShot(0, &window, [&] {
      if (closeBox) {
        window.close();
      } else {
        Button("ExitButton")->click();
      }
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0) << (closeBox ? "close box" : "Exit");
    // A fresh program for the second way.
    windows_ = CreateWindows(files_, dialogs_);
    windows_.main->show();
  }
}

TEST_F(MainWindowTest, HelpAsksForTheContents) {
  // F1 is the application-wide help engine's (help_engine_test).
  QSignalSpy contents(&Main(), &TKavrel::HelpContentsRequested);
  Button("Help")->click();
  ASSERT_EQ(contents.count(), 1);
  // The first recorded emission's first argument is the name of the help file.
  EXPECT_EQ(contents.front().front().toString(), QStringLiteral("kavrel95.hlp"));
}

TEST_F(MainWindowTest, TheAboutBoxIsModalAndTheStatusSaysSoMeanwhile) {
  QString whileOpen;
  bool wasModal = false;
  // The click on About does not return until the box closes, so the checks made while it is open
  // have to run from a timer inside its event loop. They store what they see, and it is compared
  // after the click returns.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    wasModal = modal == windows_.about.get();
    whileOpen = Activity();
    windows_.about->reject();  // as Esc does
  });
  // Closes a box that is still open after five seconds, so that the click returns and the test can
  // fail.
  QTimer::singleShot(5000, [&] { windows_.about->done(99); });
  Button("About")->click();
  EXPECT_TRUE(wasModal);
  EXPECT_EQ(whileOpen, QStringLiteral("Showing about box"));
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
  EXPECT_EQ(windows_.about->windowTitle(), QStringLiteral("About Kavrel"));
  EXPECT_EQ(windows_.about->findChild<QLabel*>(QStringLiteral("Title"))->text(),
            QStringLiteral("Kavrel 95 v1.9"));
}

}  // namespace
}  // namespace kavrel::testing
