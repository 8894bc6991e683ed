// The input list on real widgets and real files: adding through the dialog, the folder scan
// and drops; removing; the keys, the popup menu, the status bar and the file information.
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QUrl>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "gui/main_window/file_info.h"
#include "gui/preview/preview_window.h"
#include "platform/file_services.h"
#include "platform/forwarding_file_services.h"
#include "tests/gui/support/main_window_fixture.h"

namespace kavrel::testing {
namespace {

namespace fs = std::filesystem;

// Drives the main window's list of input files with clicks, keys and drop events, and compares the
// entries, the selection, the file labels, the status bar and the buttons with what should follow.
// Tests create files on disk first, then add them through scripted dialog answers or a drop, and
// read the result back from the widgets. The files must still exist when the window counts them,
// because sizes come from the disk and not from the time of adding. Work that the window does
// later, through its event loop, is awaited with WaitUntil before it is checked.
class InputListTest : public MainWindowTest {
 protected:
  QListWidget* List() { return Find<QListWidget>("InputList"); }
  // Gives the entries' whole text in row order, so a comparison covers both the paths and their
  // order.
  QStringList Entries() {
    QStringList entries;
    for (int i = 0; i < List()->count(); ++i) entries << List()->item(i)->text();
    return entries;
  }
  QStringList InFolder(std::initializer_list<const char*> names) const {
    QStringList paths;
    for (const char* name : names) paths << QString::fromStdString(Path(name));
    return paths;
  }
  // Select an entry as the user does: a click on it.
  void ClickEntry(int index) {
    // The rectangle is in viewport coordinates, so the click has to go to the viewport and not to
    // the list widget around it.
    const QRect place = List()->visualItemRect(List()->item(index));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, place.center());
  }
  // Remove and RemoveAll share one expectation, as both depend on there being entries. Start is
  // separate: a list whose files hold no bytes leaves it disabled while the other two are enabled.
  void ExpectButtons(bool start, bool remove) {
    EXPECT_EQ(Button("Start")->isEnabled(), start);
    EXPECT_EQ(Button("Remove")->isEnabled(), remove);
    EXPECT_EQ(Button("RemoveAll")->isEnabled(), remove);
  }
  // Drops local files as the desktop does: onto a control, from where the window takes it.
  void Drop(const QStringList& urls, QWidget* onto) {
    // The events only point to this data and don't own it, so it must live until both have been
    // handled and is deleted at the end.
    auto* data = new QMimeData;
    QList<QUrl> list;
    for (const QString& url : urls) list << QUrl(url);
    data->setUrls(list);
    const QPointF at(5, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, {});
    // The enter event has to come first: QApplication offers it to the control and then to its
    // parents until one accepts, and sends the following drop to that widget.
    QApplication::sendEvent(onto, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(onto, &drop);
    // Taking the drop doesn't mean that something is added: the drop of a text file, a web address
    // and a missing path is accepted as well.
    EXPECT_TRUE(drop.isAccepted());
    delete data;
  }
  static QString Url(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString();
  }
};

TEST_F(InputListTest, AddFilesTakesTheAcceptedFilesInTheDialogsOrder) {
  const QStringList chosen = {PhotoText("photo.JPG", 1000), PhotoText("a.jfif", 200),
                              PhotoText("b.jfi", 30),       PhotoText("c.jpeg", 4),
                              PhotoText("d.jpe", 5),        PhotoText("e.png", 600)};
  QStringList activityWhileOpen;
  // Samples the status bar while the dialog is open, since the word shown then is gone again by
  // the time AddFiles returns.
  dialogs_.WhileOpen([&] { activityWhileOpen << Activity(); });
  AddFiles(chosen);

  // The dialog's answer isn't trusted to match its filter: e.png is dropped here, and its 600
  // bytes are missing from the total, 1000 + 200 + 30 + 4 + 5 = 1239.
  EXPECT_EQ(Entries(), chosen.mid(0, 5));
  ASSERT_EQ(dialogs_.Questions().size(), 1u);
  EXPECT_EQ(dialogs_.Questions()[0].title, QStringLiteral("Select Input Files"));
  EXPECT_EQ(dialogs_.Questions()[0].detail,
            QStringLiteral("JPG Image Files (*.jpg;*.jpeg;*.jpe;*.jfif;*.jfi)"
                           "|*.jpg;*.jpeg;*.jpe;*.jfif;*.jfi"));
  EXPECT_EQ(activityWhileOpen, QStringList{QStringLiteral("Adding files")});
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
  EXPECT_EQ(Summary(), QStringLiteral("5 files to process (1239 bytes)"));
  // The first files added to an empty list bring a selection with them, which is why the labels
  // below are already filled without a click.
  EXPECT_EQ(Main().SelectedIndex(), 0);
  EXPECT_EQ(LabelText("File_Name"), QStringLiteral("photo.JPG"));
  EXPECT_EQ(LabelText("File_Size"), QStringLiteral("1000 bytes"));
  ExpectButtons(true, true);
}

TEST_F(InputListTest, CancellingAddFilesChangesNothingButTheWordReady) {
  AddFiles({PhotoText("a.jpg", 10)});
  Button("AddFiles")->click();  // unscripted: cancelled
  EXPECT_EQ(Entries().size(), 1);
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
  EXPECT_EQ(Summary(), QStringLiteral("1 files to process (10 bytes)"));
  Button("AddFolder")->click();  // unscripted: cancelled
  EXPECT_EQ(Entries().size(), 1);
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
}

TEST_F(InputListTest, AFileAddedTwiceIsListedAndCountedTwice) {
  const QString file = PhotoText("a.jpg", 1000);
  AddFiles({file});
  AddFiles({file, PhotoText("b.jpg", 2500)});
  EXPECT_EQ(Entries(), (QStringList{file, file, QString::fromStdString(Path("b.jpg"))}));
  // Nothing is merged: a.jpg counts once for each of its entries, so the total is 1000 + 1000 +
  // 2500.
  EXPECT_EQ(Summary(), QStringLiteral("3 files to process (4500 bytes)"));
  EXPECT_EQ(Main().SelectedIndex(), 0);  // the selection stays where it was
}

TEST_F(InputListTest, MissingAndEmptyFilesCountInNButNotInB) {
  AddFiles({PhotoText("empty.jpg", 0)});
  EXPECT_EQ(Summary(), QStringLiteral("1 files to process (0 bytes)"));
  // One entry but zero bytes: there is nothing to start on, yet the entry can be removed.
  ExpectButtons(false, true);

  AddFiles({PhotoText("gone.jpg", 700), PhotoText("kept.jpg", 300)});
  EXPECT_EQ(Summary(), QStringLiteral("3 files to process (1000 bytes)"));
  // The file vanishes without the window being told. The next addition counts the whole list
  // again, so the 700 bytes drop out and 0 + 300 + 5 remain.
  fs::remove(Path("gone.jpg"));
  AddFiles({PhotoText("more.jpg", 5)});
  EXPECT_EQ(Summary(), QStringLiteral("4 files to process (305 bytes)"));

  // Selecting the entry reads the file's information from the disk at that moment, so the missing
  // file shows up in the labels although the entry is still listed.
  ClickEntry(1);
  EXPECT_EQ(Main().SelectedIndex(), 1);
  EXPECT_EQ(LabelText("File_Name"), QStringLiteral("gone.jpg"));
  EXPECT_EQ(LabelText("File_Size"), QStringLiteral("Can't open file"));
  EXPECT_EQ(LabelText("File_Date"), QString());
  EXPECT_EQ(LabelText("File_Time"), QString());

  fs::remove(Path("kept.jpg"));
  fs::remove(Path("more.jpg"));
  Button("Remove")->click();  // gone.jpg; empty.jpg and the two missing files are left
  EXPECT_EQ(Summary(), QStringLiteral("3 files to process (0 bytes)"));
  // Three entries are left but none has bytes, so Start must be disabled again after having had
  // something to do.
  ExpectButtons(false, true);
}

TEST_F(InputListTest, TheSelectedFilesInformationFollowsTheSelection) {
  const std::string path = Photo("big.jpg", 123456);
  SetModificationTime(path, 1709647629);  // 2024-03-05 14:07:09 UTC
  AddFiles({PhotoText("first.jpg", 1), QString::fromStdString(path)});
  EXPECT_EQ(LabelText("File_Name"), QStringLiteral("first.jpg"));
  QTest::keyClick(List(), Qt::Key_Down);
  EXPECT_EQ(LabelText("File_Name"), QStringLiteral("big.jpg"));
  EXPECT_EQ(LabelText("File_Size"), QStringLiteral("123456 bytes"));
  // The file's time ends in an odd second, 14:07:09, and the window shows the even second below
  // it. The expected text is built from local time, as the hour and even the date depend on the
  // machine's time zone.
  const QDateTime even = QDateTime::fromSecsSinceEpoch(1709647628, Qt::LocalTime);
  EXPECT_EQ(LabelText("File_Date"), QLocale().toString(even.date(), QLocale::ShortFormat));
  EXPECT_EQ(
      LabelText("File_Time"),
      QLocale().toString(even.time(), WithoutTimeZone(QLocale().timeFormat(QLocale::LongFormat))));
  // The expected text above comes from the same locale functions, so this checks the digits
  // themselves: 09 must have become 08.
  EXPECT_TRUE(LabelText("File_Time").contains(QStringLiteral("08")));
  // A screen reader hears each value under its caption, and learns which caption it is.
  const auto spoken = [&](const char* name) {
    return QAccessible::queryAccessibleInterface(Find<QLabel>(name))->text(QAccessible::Name);
  };
  EXPECT_EQ(spoken("File_Name"), QStringLiteral("File Name: big.jpg"));
  EXPECT_EQ(spoken("File_Size"), QStringLiteral("File Size: 123456 bytes"));
  // The buddy link is what ties the caption label to its value label, next to the spoken name.
  EXPECT_EQ(Find<QLabel>("FileSize_")->buddy(), Find<QLabel>("File_Size"));
  Button("RemoveAll")->click();
  // With no file selected the caption is still spoken, with its colon but without a trailing
  // space.
  EXPECT_EQ(spoken("File_Name"), QStringLiteral("File Name:"));
}

TEST_F(InputListTest, ALongNameIsElidedWithinThePanelAndWholeInItsTooltipAndToScreenReaders) {
  const QString name =
      QStringLiteral("Holiday at the seaside, the whole family on the pier image.jpe");
  AddFiles({PhotoText(name.toStdString(), 10), PhotoText("short.jpg", 10)});
  QLabel* value = Find<QLabel>("File_Name");
  const QString shown = value->text();
  EXPECT_NE(shown, name);
  // The single character U+2026 is looked for, not three dots; its presence shows that the name
  // was shortened rather than cut off at the label's edge.
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  // Its start and its extension stay in sight, in the label's width, before the next caption.
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Holiday"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("image.jpe"))) << shown.toStdString();
  // Measured with the label's own font, so the check holds whatever font the machine supplies.
  EXPECT_LE(value->fontMetrics().horizontalAdvance(shown), value->contentsRect().width());
  EXPECT_LT(value->geometry().right(), Find<QLabel>("FileDate_")->geometry().left());
  EXPECT_EQ(value->toolTip(), name);
  const auto spoken = [&] {
    return QAccessible::queryAccessibleInterface(value)->text(QAccessible::Name);
  };
  EXPECT_EQ(spoken(), QStringLiteral("File Name: ") + name);

  // A name that fits is shown whole.
  QTest::keyClick(List(), Qt::Key_Down);
  EXPECT_EQ(value->text(), QStringLiteral("short.jpg"));
  // The tooltip is set for short names too, so the long name's tooltip can't linger after the
  // selection moves on.
  EXPECT_EQ(value->toolTip(), QStringLiteral("short.jpg"));
  EXPECT_EQ(spoken(), QStringLiteral("File Name: short.jpg"));
}

TEST_F(InputListTest, AddFolderScansDepthFirstInNameOrder) {
  Photo("pics/sub/x.jpg");
  Photo("pics/y.jpg");
  Photo("pics/album.jpg/inner.jpg");
  Photo("pics/photo.jpg.bak");
  Photo("pics/.jpg");
  Photo("pics/notes.txt");
  AddFolder(Path("pics"));

  // The folder album.jpg is an entry by its name and is scanned as well, so its content follows it
  // directly, ahead of sub and y.jpg.
  EXPECT_EQ(Entries(), InFolder({"pics/.jpg", "pics/album.jpg", "pics/album.jpg/inner.jpg",
                                 "pics/sub/x.jpg", "pics/y.jpg"}));
  ASSERT_EQ(dialogs_.Questions().size(), 1u);
  EXPECT_EQ(dialogs_.Questions()[0].title, QStringLiteral("Select Folder to add and click OK"));
  EXPECT_EQ(Main().SelectedIndex(), 0);
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
  EXPECT_EQ(Summary(), QStringLiteral("5 files to process (400 bytes)"));  // the folder is 0
}

#ifndef _WIN32  // FIFOs are POSIX's
// Opens `pipe` for writing until told to stop, which lets a reader that waits on it go on.
class PipeReleaser {
 public:
  // The thread first sleeps for the whole delay and only then looks at the stop flag, so
  // destroying the object takes at least as long as what is left of that delay.
  explicit PipeReleaser(std::string pipe, std::chrono::milliseconds after)
      : thread_([this, pipe = std::move(pipe), after] {
          std::this_thread::sleep_for(after);
          while (!done_) {
            // Opening a FIFO for writing without blocking fails as long as nobody has it open for
            // reading. A valid descriptor therefore proves that there is a reader, and having a
            // writer lets that reader's own blocking open return.
            const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
              released_ = true;
              ::close(writer);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~PipeReleaser() {
    // The flag must be set before the join, or the loop would never end and the join would wait
    // forever.
    done_ = true;
    thread_.join();
  }
  // Whether a reader was found waiting on the pipe.
  bool Released() const { return released_; }

 private:
  // Both flags are atomic because the thread and the test use them at the same time. They must
  // stay declared before the thread: members are initialised in this order, and the thread may
  // read them as soon as it starts.
  std::atomic<bool> done_{false};
  std::atomic<bool> released_{false};
  std::thread thread_;
};

TEST_F(InputListTest, APipeNamedLikeAPhotoIsListedButNeverOpened) {
  Photo("pics/b.jpg", 300);
  const std::string pipe = Path("pics/a.jpg");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // With the preview on, selecting an entry also concerns the preview window, so the test covers a
  // second place that might open the pipe.
  Find<QCheckBox>("Preview")->click();
  // Had the window opened the pipe to read it, it would wait until someone wrote to it.
  const PipeReleaser releaser(pipe, std::chrono::seconds(3));
  AddFolder(Path("pics"));
  ASSERT_EQ(Entries().size(), 2);
  // The pipe is visited twice, once at the start and once when coming back from a real photo.
  for (int entry : {0, 1, 0}) {
    ClickEntry(entry);
    const bool isPipe = Entries()[entry] == QString::fromStdString(pipe);
    EXPECT_EQ(LabelText("File_Name"), isPipe ? QStringLiteral("a.jpg") : QStringLiteral("b.jpg"));
    EXPECT_EQ(LabelText("File_Size"),
              isPipe ? QStringLiteral("Can't open file") : QStringLiteral("300 bytes"));
  }
  EXPECT_EQ(Summary(), QStringLiteral("2 files to process (300 bytes)"));
  // Has to come last, when everything that might have opened the pipe has run.
  EXPECT_FALSE(releaser.Released());
}
#endif

TEST_F(InputListTest, TheStatusBarNamesEachFolderAsTheScanEntersIt) {
  Photo("pics/sub/x.jpg");
  Photo("pics/y.jpg");
  QStringList shown;
  // The panel as the window shows it whenever a folder's listing is asked for.
  class Watching final : public ForwardingFileServices {
   public:
    Watching(FileServices& inner, std::function<void()> onSearch)
        : ForwardingFileServices(inner), onSearch_(std::move(onSearch)) {}
    // The callback runs before the search is passed on, so it sees the status bar as it stands
    // when the listing begins. Searches for a single file have no "*.*" at their end and are not
    // recorded.
    FindResult FindFirst(std::string_view mask, std::uint32_t attributes) override {
      if (mask.ends_with("*.*")) onSearch_();
      return ForwardingFileServices::FindFirst(mask, attributes);
    }

   private:
    std::function<void()> onSearch_;
  };
  // The callback reads this pointer when a folder is listed, and it is set only once the windows
  // exist, so creating them must not list a folder.
  QLabel* activity = nullptr;
  Watching watching(files_, [&] { shown << activity->text(); });
  // This test makes its own windows so that their file access goes through the watcher, which is
  // declared first and therefore outlives them.
  Kavrel95Windows windows = CreateWindows(watching, dialogs_);
  activity = windows.main->findChild<QLabel*>(QStringLiteral("StatusPanel0"));
  ASSERT_NE(activity, nullptr);
  dialogs_.AnswerFolder(QString::fromStdString(Path("pics")));
  windows.main->AddFolderClick();
  // Then the recount lists the folders under its own word. How often it lists them depends
  // on how many repaints fall into the work, so only the order of the words is checked.
  const QString counting = QStringLiteral("Counting total size");
  const qsizetype scanned = shown.indexOf(counting);
  // Greater than zero covers two cases: -1 would mean that the recount's word never appeared, and
  // 0 that no folder was listed under its own name before it.
  ASSERT_GT(scanned, 0) << shown.join(", ").toStdString();
  EXPECT_EQ(shown.first(scanned), InFolder({"pics/", "pics/sub/"}));
  for (qsizetype i = scanned; i < shown.size(); ++i) EXPECT_EQ(shown[i], counting);
  EXPECT_EQ(windows.main->StatusText(), QStringLiteral("Ready"));
}

TEST_F(InputListTest, ADropAddsFilesDirectlyAndFoldersByScan) {
  const std::string first = Photo("drop/one.jpg", 10);
  const std::string second = Photo("drop/two.jpeg", 20);
  Photo("drop/folder/b.jpg", 30);
  Photo("drop/folder/a.jpg", 40);
  Photo("drop/folder/skip.txt", 50);
  Drop({Url(first), Url(second), Url(Path("drop/folder")) + "/"}, List()->viewport());
  // The entries appear only after the drop event has been handled, so the test waits for them
  // instead of checking at once.
  ASSERT_TRUE(WaitUntil([&] { return Entries().size() == 4; }));
  EXPECT_EQ(Entries(),
            InFolder({"drop/one.jpg", "drop/two.jpeg", "drop/folder/a.jpg", "drop/folder/b.jpg"}));
  EXPECT_EQ(Main().SelectedIndex(), 0);
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
  // The sum is 10 + 20 + 40 + 30; the 50 bytes of skip.txt are left out.
  EXPECT_EQ(Summary(), QStringLiteral("4 files to process (100 bytes)"));
  ExpectButtons(true, true);
}

TEST_F(InputListTest, DroppingWhatIsNoPhotoAndNoFolderAddsNothing) {
  const std::string text = Photo("notes.txt");
  // Three different reasons to refuse: a local file with the wrong extension, an address that
  // isn't local although it ends in .jpg, and a path that doesn't exist. The target is the
  // settings group, so drops are taken outside the list too.
  Drop({Url(text), QStringLiteral("https://example.org/a.jpg"), Url(Path("missing.dir"))},
       Find<QWidget>("Settings"));
  // Nothing should change, so there is no condition to wait for. Running the event loop gives a
  // wrongly queued addition the chance to show itself.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Entries().isEmpty());
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
  EXPECT_EQ(Summary(), QStringLiteral("0 files to process (0 bytes)"));
}

TEST_F(InputListTest, ADroppedFolderNamedLikeAPhotoIsListedNotScanned) {
  Photo("album.jpg/inner.jpg");
  Drop({Url(Path("album.jpg"))}, List()->viewport());
  ASSERT_TRUE(WaitUntil([&] { return !Entries().isEmpty(); }));
  // The wait ends at the first entry; this further round would let a scan of the folder add
  // inner.jpg if one had been started. Adding a parent folder through the dialog, by contrast,
  // lists such a folder and scans it.
  QCoreApplication::processEvents();
  EXPECT_EQ(Entries(), InFolder({"album.jpg"}));
}

TEST_F(InputListTest, RemovingMovesTheSelectionToTheFollowingOrTheNewLastEntry) {
  AddFiles({PhotoText("a.jpg"), PhotoText("b.jpg"), PhotoText("c.jpg")});
  ClickEntry(2);
  Button("Remove")->click();
  EXPECT_EQ(Entries(), InFolder({"a.jpg", "b.jpg"}));
  // Entry 2 was the last and nothing follows it, so the selection falls back to the new last
  // entry, 1.
  EXPECT_EQ(Main().SelectedIndex(), 1);
  EXPECT_EQ(LabelText("File_Name"), QStringLiteral("b.jpg"));

  AddFiles({PhotoText("c.jpg")});
  ClickEntry(1);
  Button("Remove")->click();
  EXPECT_EQ(Entries(), InFolder({"a.jpg", "c.jpg"}));
  // This time an entry follows: c.jpg moves up from 2 to 1, and the selected index stays the same
  // while the file behind it changes.
  EXPECT_EQ(Main().SelectedIndex(), 1);
  EXPECT_EQ(LabelText("File_Name"), QStringLiteral("c.jpg"));
  EXPECT_EQ(Summary(), QStringLiteral("2 files to process (200 bytes)"));

  Button("RemoveAll")->click();
  AddFiles({PhotoText("only.jpg")});
  // No click is needed, since adding to the emptied list has selected the only entry.
  Button("Remove")->click();
  EXPECT_TRUE(Entries().isEmpty());
  EXPECT_EQ(Main().SelectedIndex(), -1);
  for (const char* value : {"File_Name", "File_Size", "File_Date", "File_Time"}) {
    EXPECT_EQ(LabelText(value), QString()) << value;
  }
  ExpectButtons(false, false);
  EXPECT_EQ(Summary(), QStringLiteral("0 files to process (0 bytes)"));
}

TEST_F(InputListTest, RemoveAllEmptiesTheListAndThePanel) {
  AddFiles({PhotoText("a.jpg"), PhotoText("b.jpg")});
  Button("RemoveAll")->click();
  EXPECT_TRUE(Entries().isEmpty());
  EXPECT_EQ(LabelText("File_Name"), QString());
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
  EXPECT_EQ(Summary(), QStringLiteral("0 files to process (0 bytes)"));
  ExpectButtons(false, false);
}

TEST_F(InputListTest, DeleteRemovesOneEntryAndInsertOpensAddFiles) {
  // With nothing selected the key must do nothing and leave the status bar as it was.
  QTest::keyClick(List(), Qt::Key_Delete);  // an empty list
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
  EXPECT_EQ(Summary(), QStringLiteral("0 files to process (0 bytes)"));

  dialogs_.AnswerFiles(QStringList{PhotoText("a.jpg"), PhotoText("b.jpg"), PhotoText("c.jpg")});
  QTest::keyClick(List(), Qt::Key_Insert);
  ASSERT_EQ(dialogs_.Questions().size(), 1u);
  EXPECT_EQ(dialogs_.Questions()[0].kind, ScriptedDialogs::Question::Kind::kFiles);
  EXPECT_EQ(Entries().size(), 3);

  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(Entries(), InFolder({"b.jpg", "c.jpg"}));
  // Works without a new click because the first Delete left b.jpg, which moved up to index 0,
  // selected.
  QTest::keyClick(List(), Qt::Key_Delete, Qt::ShiftModifier);  // shift states do not matter
  EXPECT_EQ(Entries(), InFolder({"c.jpg"}));
}

TEST_F(InputListTest, TheRightButtonSelectsTheEntryUnderThePointerAndOpensTheMenu) {
  AddFiles({PhotoText("a.jpg"), PhotoText("b.jpg")});
  auto* popup = Main().findChild<QMenu*>(QStringLiteral("InputPopup"));
  ASSERT_NE(popup, nullptr);

  const QRect last = List()->visualItemRect(List()->item(1));
  // Twenty pixels below the last row is more than a row's height of 13, so the point lies on empty
  // list space.
  QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, last.bottomLeft() + QPoint(4, 20));
  EXPECT_FALSE(popup->isVisible());  // below the last entry: no menu
  EXPECT_EQ(Main().SelectedIndex(), 0);

  QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, last.center());
  EXPECT_EQ(Main().SelectedIndex(), 1);
  EXPECT_EQ(LabelText("File_Name"), QStringLiteral("b.jpg"));
  ASSERT_TRUE(WaitUntil([&] { return popup->isVisible(); }));

  auto* remove = popup->findChild<QAction*>(QStringLiteral("RemovePopUp"));
  auto* properties = popup->findChild<QAction*>(QStringLiteral("PropertiesPopUp"));
  ASSERT_NE(remove, nullptr);
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(remove->text(), QStringLiteral("R&emove"));
  EXPECT_EQ(remove->shortcut(), QKeySequence(Qt::Key_Delete));
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_EQ(properties->text(), QStringLiteral("P&roperties..."));
  EXPECT_FALSE(properties->isEnabled());
  // The default action is Properties even while it is disabled.
  EXPECT_EQ(popup->defaultAction(), properties);

  remove->trigger();
  // Triggering the action directly doesn't close the menu as a click on it would, so it is hidden
  // by hand.
  popup->hide();
  EXPECT_EQ(Entries(), InFolder({"a.jpg"}));
  EXPECT_EQ(Summary(), QStringLiteral("1 files to process (100 bytes)"));
}

TEST_F(InputListTest, AListThatHoldsEntriesKeepsOneSelected) {
  AddFiles({PhotoText("a.jpg"), PhotoText("b.jpg")});
  ClickEntry(1);
  const QRect place = List()->visualItemRect(List()->item(1));
  // In a Qt list, Ctrl with a click or with Space normally toggles the selected entry off; the
  // window must not let that leave a filled list without a selection.
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::ControlModifier, place.center());
  EXPECT_EQ(Main().SelectedIndex(), 1);
  QTest::keyClick(List(), Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(Main().SelectedIndex(), 1);
  EXPECT_TRUE(Button("Remove")->isEnabled());
}

TEST_F(InputListTest, RowsAre13PixelsHighAndALongPathScrollsIntoSightWhole) {
  const QString shortPath = PhotoText("a.jpg");
  // The name part alone is 40 + 1 + 150 + 4 = 195 characters, and the temporary folder's path
  // brings it past 200.
  const QString longPath = PhotoText(std::string(40, 'd') + "/" + std::string(150, 'n') + ".jpg");
  ASSERT_GE(longPath.size(), 200);
  AddFiles({shortPath});
  QScrollBar* across = List()->horizontalScrollBar();
  ASSERT_TRUE(WaitUntil([&] { return List()->visualItemRect(List()->item(0)).isValid(); }));
  // The short path alone must not make the list scroll, which is the state that has to return once
  // the long one is removed.
  EXPECT_EQ(across->maximum(), 0);
  AddFiles({longPath, shortPath});
  ASSERT_TRUE(WaitUntil([&] { return across->maximum() > 0; }));
  EXPECT_TRUE(across->isVisible());
  for (int row = 0; row < List()->count(); ++row) {
    EXPECT_EQ(List()->visualItemRect(List()->item(row)).height(), 13) << row;
  }
  // The long path's row holds the whole text: nothing is cut off with "...", and scrolled to
  // the right end the text's end is in sight.
  const int textWidth = List()->fontMetrics().horizontalAdvance(longPath);
  const QRect longRow = List()->visualItemRect(List()->item(1));
  EXPECT_GE(longRow.width(), textWidth);
  // The row also contains the style's margins, so its width alone doesn't prove that the text
  // fits. This option describes the row to the style, which then gives the rectangle left for the
  // text.
  QStyleOptionViewItem option;
  option.initFrom(List()->viewport());
  option.rect = longRow;
  option.text = longPath;
  option.features = QStyleOptionViewItem::HasDisplay;
  const QRect textRect =
      List()->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, List());
  EXPECT_GE(textRect.width(), textWidth);
  across->setValue(across->maximum());
  const QRect scrolled = List()->visualItemRect(List()->item(1));
  // Scrolled fully to the right, the row must end at the viewport's edge, give or take a few
  // pixels for the style's frame and margins: no further out than 2, no further in than 8.
  EXPECT_LE(scrolled.right(), List()->viewport()->width() + 2);
  EXPECT_GE(scrolled.right(), List()->viewport()->width() - 8);

  // Once the long path has gone, the list is as narrow as before.
  ClickEntry(1);
  Button("Remove")->click();
  ASSERT_TRUE(WaitUntil([&] { return across->maximum() == 0; }));
  EXPECT_EQ(Entries(), (QStringList{shortPath, shortPath}));
}

// ---- The preview

TEST_F(InputListTest, ThePreviewOpensAgainstTheWindowAndFollowsTheSelection) {
  const QString wide = QString::fromStdString(Path("wide.jpg"));
  const QString tall = QString::fromStdString(Path("tall.jpg"));
  // Real JPEG files are needed here, as the preview has to decode them. The pixels are left unset
  // because only the sizes matter, and these differ so that the text "40 x 30" or "20 x 50" tells
  // which picture is shown.
  ASSERT_TRUE(QImage(40, 30, QImage::Format_RGB32).save(wide, "JPG"));
  ASSERT_TRUE(QImage(20, 50, QImage::Format_RGB32).save(tall, "JPG"));
  TPreviewForm& preview = *windows_.preview;
  auto* box = Find<QCheckBox>("Preview");
  // value(0) gives a null pointer when the status bar has no label, so the check below fails
  // cleanly instead of reading past the list's end.
  auto* pictureSize = preview.findChild<QStatusBar*>()->findChildren<QLabel*>().value(0);
  ASSERT_NE(pictureSize, nullptr);

  // Room on the right of the main window.
  Main().move(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
  // A window system may carry out a move later, so the position is awaited before the preview is
  // opened against it.
  ASSERT_TRUE(WaitUntil([&] {
    return Main().pos() == QGuiApplication::primaryScreen()->availableGeometry().topLeft();
  }));
  box->click();  // an empty list: an empty window against the right edge
  ASSERT_TRUE(WaitUntil([&] { return preview.isVisible(); }));
  // Left plus width is the first pixel beyond the frame; QRect's right() would be one less and
  // make the two windows overlap by a pixel.
  EXPECT_EQ(preview.frameGeometry().topLeft(),
            QPoint(Main().frameGeometry().left() + Main().frameGeometry().width(),
                   Main().frameGeometry().top()));
  EXPECT_TRUE(preview.PreviewDocked());
  EXPECT_FALSE(preview.FullScreenMenu()->isChecked());
  EXPECT_EQ(pictureSize->text(), QString());

  AddFiles({wide, tall});
  ASSERT_TRUE(WaitUntil([&] { return pictureSize->text() == QStringLiteral("40 x 30"); }));
  QTest::keyClick(List(), Qt::Key_Down);
  ASSERT_TRUE(WaitUntil([&] { return pictureSize->text() == QStringLiteral("20 x 50"); }));
  Button("RemoveAll")->click();
  EXPECT_EQ(pictureSize->text(), QString());

  preview.close();  // its own close box unticks the box
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(preview.isVisible());
}

TEST_F(InputListTest, NearTheScreensRightEdgeThePreviewOpensOnTheScreenAgainstTheLeftSide) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The + 1 makes up for QRect's right() being the last pixel inside. On a screen from 0 to 1919,
  // a window 512 wide goes to 1408 and ends exactly at 1919, leaving no room beside it.
  const QPoint nearRight(screen.right() + 1 - Main().frameGeometry().width(), screen.top() + 10);
  Main().move(nearRight);
  ASSERT_TRUE(WaitUntil([&] { return Main().pos() == nearRight; }));
  TPreviewForm& preview = *windows_.preview;
  Find<QCheckBox>("Preview")->click();
  ASSERT_TRUE(WaitUntil([&] { return preview.isVisible(); }));
  const QRect shown = preview.frameGeometry();
  EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y();
  // The preview's right side must touch the window's left side without a gap or an overlap.
  EXPECT_EQ(shown.left() + shown.width(), Main().frameGeometry().left());
  EXPECT_EQ(shown.top(), Main().frameGeometry().top());
  EXPECT_TRUE(preview.PreviewDocked());
  // Docked there, it follows the window too.
  Main().move(nearRight - QPoint(20, 0));
  ASSERT_TRUE(WaitUntil([&] { return preview.frameGeometry().left() == shown.left() - 20; }));
}

TEST_F(InputListTest, ADockedPreviewMovesWithTheMainWindowAndAnUndockedOneStays) {
  TPreviewForm& preview = *windows_.preview;
  Find<QCheckBox>("Preview")->click();
  ASSERT_TRUE(WaitUntil([&] { return preview.isVisible(); }));
  const QPoint docked = preview.pos();

  const QPoint from = Main().pos();
  // Both directions change by different amounts, so a preview that followed in one only, or
  // swapped them, would be noticed.
  Main().move(from + QPoint(30, 40));
  ASSERT_TRUE(WaitUntil([&] { return preview.pos() == docked + QPoint(30, 40); }));

  // Dragged away, it is docked no longer.
  const QPoint undocked = preview.pos() + QPoint(200, 150);
  preview.move(undocked);
  ASSERT_TRUE(WaitUntil([&] { return !preview.PreviewDocked(); }));
  // Moving the main window back to its start is what would drag a docked preview along.
  Main().move(from);
  ASSERT_TRUE(WaitUntil([&] { return Main().pos() == from; }));
  // One more round of events lets a late follow-up move arrive before the preview is checked to
  // have stayed put.
  QCoreApplication::processEvents();
  EXPECT_EQ(preview.pos(), undocked);

  Find<QCheckBox>("Preview")->click();  // unticked: the preview closes
  EXPECT_FALSE(preview.isVisible());
}

}  // namespace
}  // namespace kavrel::testing
