// The Qt dialogs as the user meets them: the Add Files and Save Log filters, where the dialogs
// open, the folder dialog's OK button, typed patterns, and listing folders without reading a
// file.
#include "gui/standard_dialogs/qt_dialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/main_window/main_window_texts.h"
#include "gui/processing/process_texts.h"
#include "tests/gui/support/event_wait.h"
#include "tests/gui/support/modal_dialog.h"
#include "tests/gui/support/qt_printing.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

using testing::OnNextModal;
using testing::TempFolder;
using testing::WaitUntil;
namespace fs = std::filesystem;

TEST(QtNameFilter, PutsThePatternsWhereQtReadsThem) {
  EXPECT_EQ(QtNameFilter(QString::fromLatin1(texts::kAddPictureFilter)),
            QStringLiteral("JPG Image Files (*.jpg;*.jpeg;*.jpe;*.jfif;*.jfi) "
                           "(*.jpg *.jpeg *.jpe *.jfif *.jfi)"));
  EXPECT_EQ(QtNameFilter(QStringLiteral("Logs|*.log")), QStringLiteral("Logs (*.log)"));
  EXPECT_EQ(QtNameFilter(QStringLiteral("All (*)")), QStringLiteral("All (*)"));
}

TEST(AddPictureDialog, ShowsTheTitleAndDescriptionAndTakesSeveralExistingFiles) {
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  ConfigureOpenFilesDialog(dialog, QString::fromLatin1(texts::kAddPictureTitle),
                           QString::fromLatin1(texts::kAddPictureFilter));
  EXPECT_EQ(dialog.objectName(), QStringLiteral("AddPictureDialog"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Input Files"));
  EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_TRUE(dialog.isSizeGripEnabled());

  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(types->count(), 1);
  EXPECT_EQ(types->itemText(0),
            QStringLiteral("JPG Image Files (*.jpg;*.jpeg;*.jpe;*.jfif;*.jfi)"));
  // The patterns Qt filters the listing with are the five extensions.
  const QStringList filters = dialog.nameFilters();
  ASSERT_EQ(filters.size(), 1);
  EXPECT_TRUE(filters.front().endsWith(QStringLiteral("(*.jpg *.jpeg *.jpe *.jfif *.jfi)")));
}

TEST(SaveLogDialog, ShowsTheTitleAndFilterAndNeitherAddsAnExtensionNorAsks) {
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  ConfigureSaveFileDialog(dialog, QString::fromLatin1(process_texts::kSaveLogTitle),
                          QString::fromLatin1(process_texts::kSaveLogFilter));
  EXPECT_EQ(dialog.objectName(), QStringLiteral("SaveLogDialog"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Save Log"));
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_TRUE(dialog.defaultSuffix().isEmpty());

  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(types->count(), 1);
  EXPECT_EQ(types->itemText(0), QStringLiteral("Log Files (*.log;*.txt)"));
  const QStringList filters = dialog.nameFilters();
  ASSERT_EQ(filters.size(), 1);
  EXPECT_TRUE(filters.front().endsWith(QStringLiteral("(*.log *.txt)")));
}

// ---- The dialogs themselves, worked from inside their own loops

// Which files of one folder any process opens, told by the kernel (inotify).
class FileOpenWatch {
 public:
  explicit FileOpenWatch(const fs::path& folder)
      : descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(descriptor_, 0);
    EXPECT_GE(inotify_add_watch(descriptor_, folder.c_str(), IN_OPEN | IN_ACCESS), 0);
  }
  ~FileOpenWatch() { ::close(descriptor_); }
  FileOpenWatch(const FileOpenWatch&) = delete;
  FileOpenWatch& operator=(const FileOpenWatch&) = delete;

  // The entries opened or read since the last call; the folder's own listing not counted.
  std::vector<std::string> Opened() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
      if (length <= 0) return names;
      for (char* at = buffer; at < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && !(event->mask & IN_ISDIR)) names.emplace_back(event->name);
        at += sizeof(inotify_event) + event->len;
      }
    }
  }

 private:
  int descriptor_;
};

class QtDialogsTest : public ::testing::Test {
 protected:
  // The program is started from the temporary folder.
  QtDialogsTest() : startedIn_(QDir::currentPath()) { QDir::setCurrent(Folder()); }
  ~QtDialogsTest() override { QDir::setCurrent(startedIn_); }

  QString Folder() const { return QString::fromStdString(folder_.Path().string()); }
  QString In(const char* name) const { return QString::fromStdString(folder_ / name); }
  void Put(const char* name) { testing::WriteFile(folder_ / name, {0xff, 0xd8, 0xff, 0xd9}); }
  void Pipe(const char* name) { ASSERT_EQ(::mkfifo((folder_ / name).c_str(), 0600), 0); }

  static QLineEdit* NameField(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  }
  static QPushButton* AcceptButton(QFileDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    for (QAbstractButton* button : buttons->buttons()) {
      if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
        return qobject_cast<QPushButton*>(button);
      }
    }
    return nullptr;
  }
  // The names the dialog's list shows for the folder it shows.
  static QStringList Listed(QFileDialog& dialog) {
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
      names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    }
    names.sort();
    return names;
  }
  // Types `text` into the name field as the user does, and waits until Qt has judged it
  // and the list of completions that typing brings up has gone.
  static void Type(QFileDialog& dialog, const QString& text) {
    // The user's typing goes to the dialog they look at (a list of completions that has
    // just gone may still hold the keyboard for a moment).
    dialog.activateWindow();
    (void)QTest::qWaitForWindowActive(&dialog, 1000);
    QLineEdit* field = NameField(dialog);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    // Qt enables the button once it has found what the text names.
    EXPECT_TRUE(WaitUntil([&] { return AcceptButton(dialog)->isEnabled(); })) << text.toStdString();
    QTest::qWait(20);
    if (QCompleter* completer = field->completer(); completer && completer->popup()->isVisible()) {
      completer->popup()->hide();
    }
  }
  // Then Enter in the name field.
  static void TypeAndEnter(QFileDialog& dialog, const QString& text) {
    Type(dialog, text);
    QTest::keyClick(NameField(dialog), Qt::Key_Return);
  }
  // Then a click on Open, OK or Save.
  static void TypeAndAccept(QFileDialog& dialog, const QString& text) {
    Type(dialog, text);
    AcceptButton(dialog)->click();
  }

  TempFolder folder_;
  QString startedIn_;
  QtDialogs dialogs_;
};

TEST_F(QtDialogsTest, AFolderWithPipesIsListedWithoutOpeningAnyFileAndTheDialogStaysResponsive) {
  Pipe("x.jpg");
  Pipe("kmsg");  // no extension: only its bytes could tell what it is
  Put("photo.jpg");
  testing::WriteFile(folder_ / "notes", {'h', 'i'});
  FileOpenWatch watch(folder_.Path());

  QStringList listed;
  int ticks = 0;
  std::vector<std::string> opened;
  OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    dialog.setViewMode(QFileDialog::Detail);  // the type column too
    // Pipes are no files to pick: the photo only.
    ASSERT_TRUE(
        WaitUntil([&] { return Listed(dialog) == QStringList{QStringLiteral("photo.jpg")}; }));
    // Every entry the dialog knows drawn with its icon and its type, the ones its filter
    // hides included.
    ASSERT_TRUE(model->index(In("photo.jpg")).isValid());
    for (const char* name : {"x.jpg", "kmsg", "photo.jpg", "notes"}) {
      const QModelIndex entry = model->index(In(name));
      if (!entry.isValid()) continue;
      model->data(entry, Qt::DecorationRole);
      model->data(entry.siblingAtColumn(2), Qt::DisplayRole);
    }
    QTest::qWait(200);
    listed = Listed(dialog);
    opened = watch.Opened();
    dialog.reject();
  });
  EXPECT_EQ(dialogs_.ChooseFiles(nullptr, QStringLiteral("Select Input Files"),
                                 QString::fromLatin1(texts::kAddPictureFilter)),
            std::nullopt);
  EXPECT_EQ(listed, QStringList{QStringLiteral("photo.jpg")});
  EXPECT_GE(ticks, 10);
  EXPECT_EQ(opened, std::vector<std::string>{});
}

TEST_F(QtDialogsTest, TheFirstDialogOpensInTheStartFolderLaterOnesWhereTheUserChose) {
  fs::create_directory(folder_.Path() / "album");
  Put("album/a.jpg");
  QString firstOpenedIn;
  OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
    firstOpenedIn = dialog.directory().absolutePath();
    TypeAndAccept(dialog, QStringLiteral("album/a.jpg"));
  });
  EXPECT_EQ(dialogs_.ChooseFiles(nullptr, QStringLiteral("Select Input Files"),
                                 QString::fromLatin1(texts::kAddPictureFilter)),
            QStringList{In("album/a.jpg")});
  EXPECT_EQ(firstOpenedIn, Folder());

  for (int dialog = 0; dialog < 3; ++dialog) {
    QString openedIn;
    OnNextModal<QFileDialog>([&](QFileDialog& open) {
      openedIn = open.directory().absolutePath();
      open.reject();
    });
    if (dialog == 0)
      dialogs_.ChooseFolder(nullptr, QStringLiteral("Select Folder to add and click OK"));
    if (dialog == 1) dialogs_.ChooseFiles(nullptr, QStringLiteral("Select Input Files"), {});
    if (dialog == 2)
      dialogs_.ChooseSaveFile(nullptr, QStringLiteral("Save Log"), {},
                              QStringLiteral("kavrel.log"));
    EXPECT_EQ(openedIn, In("album")) << dialog;
  }
}

TEST_F(QtDialogsTest, TheFolderDialogHasAnOkButtonAndReturnsTheChosenFolder) {
  fs::create_directory(folder_.Path() / "holiday");
  QString accept;
  QString title;
  OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
    title = dialog.windowTitle();
    ASSERT_TRUE(WaitUntil([&] { return Listed(dialog).contains(QStringLiteral("holiday")); }));
    Type(dialog, QStringLiteral("holiday"));
    accept = AcceptButton(dialog)->text();
    AcceptButton(dialog)->click();
  });
  EXPECT_EQ(dialogs_.ChooseFolder(nullptr, QStringLiteral("Select Folder to add and click OK")),
            In("holiday"));
  EXPECT_EQ(title, QStringLiteral("Select Folder to add and click OK"));
  EXPECT_EQ(accept, QStringLiteral("OK"));
}

TEST_F(QtDialogsTest, ATypedPatternListsTheFilesItMatchesAndOneOfThemCanBeChosen) {
  for (const char* name : {"photo.JPG", "a.jfif", "e.png", "f.gif"}) Put(name);
  fs::create_directory(folder_.Path() / "sub");
  Put("sub/g.png");
  QStringList designed, afterStar, afterPng, afterSub, types, typesAtEnd;
  bool messageShown = false;
  OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
    ASSERT_TRUE(WaitUntil([&] { return Listed(dialog).size() == 3; }));
    designed = Listed(dialog);
    // A message box ("File not found") would come up inside Enter.
    QTimer::singleShot(
        0, [&] { messageShown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); });
    TypeAndEnter(dialog, QStringLiteral("*"));
    ASSERT_TRUE(WaitUntil([&] { return Listed(dialog).size() == 5; }));
    afterStar = Listed(dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(NameField(dialog)->text(), QString());
    // Typed, the pattern can also be accepted with the button.
    QTest::keyClicks(NameField(dialog), QStringLiteral("*.png"));
    EXPECT_TRUE(AcceptButton(dialog)->isEnabled());
    AcceptButton(dialog)->click();
    ASSERT_TRUE(WaitUntil([&] { return !Listed(dialog).contains(QStringLiteral("f.gif")); }));
    afterPng = Listed(dialog);
    TypeAndEnter(dialog, QStringLiteral("sub/*.png"));
    ASSERT_TRUE(WaitUntil([&] { return dialog.directory().absolutePath() == In("sub"); }));
    ASSERT_TRUE(WaitUntil([&] { return !Listed(dialog).isEmpty(); }));
    afterSub = Listed(dialog);
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    for (int i = 0; i < combo->count(); ++i) types << combo->itemText(i);
    // Back up, show everything again and choose two of the files.
    dialog.setDirectory(Folder());
    TypeAndEnter(dialog, QStringLiteral("*"));
    ASSERT_TRUE(WaitUntil([&] { return Listed(dialog).size() == 5; }));
    for (int i = 0; i < combo->count(); ++i) typesAtEnd << combo->itemText(i);
    TypeAndAccept(dialog, QStringLiteral("\"photo.JPG\" \"e.png\""));
  });
  const std::optional<QStringList> chosen = dialogs_.ChooseFiles(
      nullptr, QStringLiteral("Select Input Files"), QString::fromLatin1(texts::kAddPictureFilter));
  EXPECT_FALSE(messageShown);
  EXPECT_EQ(designed, QStringList({QStringLiteral("a.jfif"), QStringLiteral("photo.JPG"),
                                   QStringLiteral("sub")}));
  EXPECT_EQ(afterStar,
            QStringList({QStringLiteral("a.jfif"), QStringLiteral("e.png"), QStringLiteral("f.gif"),
                         QStringLiteral("photo.JPG"), QStringLiteral("sub")}));
  EXPECT_EQ(afterPng, QStringList({QStringLiteral("e.png"), QStringLiteral("sub")}));
  EXPECT_EQ(afterSub, QStringList({QStringLiteral("g.png")}));
  EXPECT_EQ(types, QStringList({QStringLiteral("JPG Image Files (*.jpg;*.jpeg;*.jpe;*.jfif;*.jfi)"),
                                QStringLiteral("*.png")}));
  EXPECT_EQ(typesAtEnd,
            QStringList({QStringLiteral("JPG Image Files (*.jpg;*.jpeg;*.jpe;*.jfif;*.jfi)"),
                         QStringLiteral("*")}));
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, QStringList({In("photo.JPG"), In("e.png")}));
}

TEST_F(QtDialogsTest, ALogSavedIntoProcDoesNotMakeProcTheNextStartFolder) {
  if (!QFileInfo(QStringLiteral("/proc/self")).isDir()) GTEST_SKIP() << "no /proc on this system";
  // Typing the name lists /proc, files that block their readers among them (kmsg for root).
  OnNextModal<QFileDialog>(
      [&](QFileDialog& dialog) { TypeAndEnter(dialog, QStringLiteral("/proc/x.log")); });
  EXPECT_EQ(dialogs_.ChooseSaveFile(nullptr, QStringLiteral("Save Log"),
                                    QStringLiteral("Log Files (*.log;*.txt)|*.log;*.txt"),
                                    QStringLiteral("kavrel.log")),
            QStringLiteral("/proc/x.log"));

  // The next dialogs open where the user was before, also the Save Log dialog that proposes
  // the name last chosen.
  QString filesOpenedIn, saveOpenedIn, proposed;
  OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
    filesOpenedIn = dialog.directory().absolutePath();
    dialog.reject();
  });
  dialogs_.ChooseFiles(nullptr, QStringLiteral("Select Input Files"), {});
  OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
    saveOpenedIn = dialog.directory().absolutePath();
    proposed = NameField(dialog)->text();
    dialog.reject();
  });
  dialogs_.ChooseSaveFile(nullptr, QStringLiteral("Save Log"), {}, QStringLiteral("/proc/x.log"));
  EXPECT_EQ(filesOpenedIn, Folder());
  EXPECT_EQ(saveOpenedIn, Folder());
  EXPECT_EQ(proposed, QStringLiteral("x.log"));
}

}  // namespace
}  // namespace kavrel
