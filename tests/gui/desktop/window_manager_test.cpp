// kavrel95 under a real window manager (openbox on a virtual X display): what the window
// manager and the user's mouse and keyboard do to the windows, which the offscreen platform
// cannot show. The close box of the main window greyed by a batch, the keyboard after the
// program is restored from the taskbar, the preview near the screen's edge and while the
// main window is moved, maximised and resized, and the dialogs centred on their frames.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/common/screen_placement.h"
#include "gui/help/about_box.h"
#include "gui/main_window/main_window.h"
#include "gui/preview/preview_window.h"
#include "gui/processing/processing_dialog.h"
#include "gui/program_start.h"
#include "platform/posix/posix_file_services.h"
#include "tests/gui/desktop/x11_desktop.h"
#include "tests/gui/support/event_wait.h"
#include "tests/gui/support/gated_file_services.h"
#include "tests/gui/support/qt_printing.h"
#include "tests/gui/support/scripted_dialogs.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {
namespace {

using Call = GatedFileServices::Call;

// Twice the distance between two rectangles' centres, each way: 0 or 1 (an odd difference
// of sizes) is centred.
QPoint DoubledOffCentre(const QRect& inner, const QRect& outer) {
  return QPoint(2 * inner.x() + inner.width() - 2 * outer.x() - outer.width(),
                2 * inner.y() + inner.height() - 2 * outer.y() - outer.height());
}

bool Centred(const QRect& inner, const QRect& outer) {
  const QPoint off = DoubledOffCentre(inner, outer);
  return std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
}

// Notes when a window has been handed a key: pressed on it, or on one of its controls that
// left the key to the window. Once the event loop has come back, the window has acted on it.
class KeyReached final : public QObject {
 public:
  KeyReached(QWidget& window, Qt::Key key) : key_(key) { window.installEventFilter(this); }
  bool Reached() const { return reached_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_) {
      reached_ = true;
    }
    return false;
  }

 private:
  const Qt::Key key_;
  bool reached_ = false;
};

class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString why;
    desktop_ = X11Desktop::Open(&why);
    if (!desktop_) GTEST_SKIP() << why.toStdString();
    windows_ = CreateWindows(files_, dialogs_);
    Main().move(100, 100);
    Main().show();
    ASSERT_TRUE(WaitUntil([&] { return Mapped(Main()); }));
  }
  void TearDown() override { files_.Release(); }

  TKavrel& Main() { return *windows_.main; }
  TProcess& Process() { return *windows_.process; }
  TPreviewForm& Preview() { return *windows_.preview; }
  QPushButton* Button(QWidget& window, const char* name) {
    return window.findChild<QPushButton*>(QString::fromLatin1(name));
  }
  QAbstractButton* MainButton(const char* name) {
    return Main().findChild<QAbstractButton*>(QString::fromLatin1(name));
  }
  QRect Outer(const QWidget& window) { return desktop_->OuterRect(window); }
  // Shown and framed by the window manager, and the program knows the frame.
  bool Mapped(const QWidget& window) {
    const QRect outer = Outer(window);
    return window.isVisible() && outer.size() != window.size() &&
           outer.contains(window.geometry()) && window.frameGeometry() == outer;
  }
  // Where a control is on the screen.
  static QPoint CentreOf(const QWidget& control) {
    return control.mapToGlobal(control.rect().center());
  }
  QPoint TitleBarOf(const QWidget& window) {
    const QRect outer = Outer(window);
    const int titleHeight = window.geometry().top() - outer.top();
    return QPoint(outer.left() + outer.width() / 3, outer.top() + titleHeight / 2);
  }
  // Nothing more moves for a while.
  static void Settle() { QTest::qWait(300); }

  std::string Cleanable(const std::string& name) {
    const std::string path = folder_ / name;
    WriteFile(path, CameraLikeJpeg());
    return path;
  }
  void StartBatch(const std::vector<std::string>& paths) {
    StartUncentredBatch(paths);
    // The dialog is centred again once the window manager has framed it.
    ASSERT_TRUE(WaitUntil([&] { return Centred(Outer(Process()), Outer(Main())); }));
    Settle();
  }
  // Starts a batch and waits until its dialog is on the screen, wherever it stands.
  void StartUncentredBatch(const std::vector<std::string>& paths) {
    QStringList files;
    for (const std::string& path : paths) files.push_back(QString::fromStdString(path));
    dialogs_.AnswerFiles(files);
    MainButton("AddFiles")->click();
    ASSERT_TRUE(MainButton("Start")->isEnabled());
    MainButton("Start")->click();
    ASSERT_TRUE(WaitUntil([&] { return Mapped(Process()); }));
  }
  // The control's rectangle on the screen.
  static QRect OnScreen(const QWidget& control) {
    return QRect(control.mapToGlobal(QPoint(0, 0)), control.size());
  }
  bool WaitForBatchEnd() {
    return WaitUntil([this] { return !Process().Running(); });
  }

  std::unique_ptr<X11Desktop> desktop_;
  TempFolder folder_;
  PosixFileServices posix_;
  GatedFileServices files_{posix_};
  ScriptedDialogs dialogs_;
  Kavrel95Windows windows_;
};

TEST_F(WindowManagerTest, TheCloseBoxOfTheMainWindowGreyedByABatchEndsNothing) {
  const std::vector<std::string> paths = {Cleanable("a.jpg"), Cleanable("b.jpg")};
  files_.HoldAt(Call::kOpen, "a.jpg");
  StartBatch(paths);
  ASSERT_TRUE(files_.WaitUntilHeld());
  bool stillThere = false;
  bool dialogHasKeyboard = false;
  // The window manager's close (the close box, Alt+F4, the taskbar's Close), while the
  // program's message loop runs.
  QTimer::singleShot(0, &Main(), [&] { desktop_->Close(Main()); });
  QTimer::singleShot(700, &Main(), [&] {
    stillThere = Main().isVisible() && Process().isVisible() && Process().Running();
    dialogHasKeyboard = desktop_->HasKeyboard(Process());
    files_.Release();
    if (WaitForBatchEnd()) QCoreApplication::exit(7);
  });
  QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 7);  // 0: the program ended
  EXPECT_TRUE(stillThere);
  EXPECT_TRUE(dialogHasKeyboard);
  EXPECT_NE(Process().LogText().find("Processed 2 file(s), 2 of them cleaned, 0 error(s).\r\n"),
            std::string::npos);
}

TEST_F(WindowManagerTest, RestoredFromTheTaskbarDuringABatchTheDialogHasTheKeyboard) {
  if (!X11Desktop::HasXdotool()) GTEST_SKIP() << "needs xdotool (scripts/install-deps)";
  files_.HoldAt(Call::kOpen, "a.jpg");
  StartBatch({Cleanable("a.jpg"), Cleanable("b.jpg")});
  ASSERT_TRUE(files_.WaitUntilHeld());
  ASSERT_TRUE(desktop_->Click(CentreOf(*Button(Process(), "Button1"))));  // Minimize
  ASSERT_TRUE(WaitUntil([&] { return desktop_->Iconic(Main()) && desktop_->Iconic(Process()); }));

  desktop_->Activate(Main());  // its taskbar button
  ASSERT_TRUE(WaitUntil([&] {
    return !desktop_->Iconic(Main()) && !desktop_->Iconic(Process()) &&
           desktop_->HasKeyboard(Process());
  }));
  Settle();
  EXPECT_TRUE(desktop_->HasKeyboard(Process()));
  // Esc on the keyboard presses Stop: the batch ends after the file it is in.
  const KeyReached escape(Process(), Qt::Key_Escape);
  ASSERT_TRUE(desktop_->Key(QStringLiteral("Escape")));
  ASSERT_TRUE(WaitUntil([&] { return escape.Reached(); }));
  files_.Release();
  ASSERT_TRUE(WaitForBatchEnd());
  EXPECT_NE(Process().LogText().find("Processed 1 file(s), 1 of them cleaned, 0 error(s).\r\n"),
            std::string::npos);
}

TEST_F(WindowManagerTest, NearTheScreensRightEdgeThePreviewOpensOnTheScreen) {
  const QRect screen = desktop_->ScreenRect();
  const int outerWidth = Outer(Main()).width();
  Main().move(screen.right() + 1 - outerWidth, 120);
  ASSERT_TRUE(WaitUntil([&] { return Outer(Main()).right() == screen.right(); }));
  MainButton("Preview")->click();
  ASSERT_TRUE(WaitUntil([&] { return Mapped(Preview()); }));
  ASSERT_TRUE(WaitUntil([&] { return Outer(Preview()).right() + 1 == Outer(Main()).left(); }));
  Settle();
  const QRect preview = Outer(Preview());
  const QRect main = Outer(Main());
  EXPECT_TRUE(screen.contains(preview))
      << preview.x() << "," << preview.y() << " " << preview.width() << "x" << preview.height();
  // Against the main window's left side, tops level.
  EXPECT_EQ(preview.right() + 1, main.left());
  EXPECT_EQ(preview.top(), main.top());
  EXPECT_TRUE(Preview().PreviewDocked());
}

TEST_F(WindowManagerTest, TheDockedPreviewFollowsTheUsersMovesButNotMaximisingOrResizing) {
  if (!X11Desktop::HasXdotool()) GTEST_SKIP() << "needs xdotool (scripts/install-deps)";
  MainButton("Preview")->click();
  ASSERT_TRUE(WaitUntil([&] { return Mapped(Preview()); }));
  const auto against = [&] {
    return Outer(Preview()).left() == Outer(Main()).right() + 1 &&
           Outer(Preview()).top() == Outer(Main()).top();
  };
  ASSERT_TRUE(WaitUntil(against)) << Outer(Preview()).x() << " " << Outer(Main()).right();
  Settle();
  ASSERT_TRUE(Preview().PreviewDocked());

  // Dragged by its title bar: the preview comes along.
  const QRect before = Outer(Main());
  ASSERT_TRUE(desktop_->Drag(TitleBarOf(Main()), TitleBarOf(Main()) + QPoint(60, 40)));
  ASSERT_TRUE(
      WaitUntil([&] { return Outer(Main()).topLeft() == before.topLeft() + QPoint(60, 40); }));
  ASSERT_TRUE(WaitUntil(against));

  // Maximised by a double-click on its title bar, and back: the preview stays where it is,
  // and stands against the window again.
  const QRect normal = Outer(Main());
  const QRect docked = Outer(Preview());
  ASSERT_TRUE(desktop_->DoubleClick(TitleBarOf(Main())));
  ASSERT_TRUE(WaitUntil([&] { return Main().isMaximized(); }));
  Settle();
  EXPECT_EQ(Outer(Preview()), docked);
  ASSERT_TRUE(desktop_->DoubleClick(TitleBarOf(Main())));
  ASSERT_TRUE(WaitUntil([&] { return !Main().isMaximized() && Outer(Main()) == normal; }));
  Settle();
  EXPECT_EQ(Outer(Preview()), docked);
  EXPECT_TRUE(against());

  // Resized by its left edge: its right side, and the preview, stay.
  const QPoint leftEdge(normal.left(), normal.center().y());
  ASSERT_TRUE(desktop_->Drag(leftEdge, leftEdge - QPoint(50, 0)));
  ASSERT_TRUE(WaitUntil([&] { return Outer(Main()).left() == normal.left() - 50; }));
  Settle();
  EXPECT_EQ(Outer(Main()).right(), normal.right());
  EXPECT_EQ(Outer(Preview()), docked);
}

TEST_F(WindowManagerTest, TheDialogsStandCentredOnTheMainWindowByTheirFrames) {
  StartBatch({Cleanable("a.jpg")});
  ASSERT_TRUE(WaitForBatchEnd());
  // Centred once the window manager has framed it and the dialog has moved into place, however
  // long that takes on a loaded machine; what stands off centre after the wait fails below.
  WaitUntil([&] { return Centred(Outer(Process()), Outer(Main())); });
  Settle();
  EXPECT_TRUE(Centred(Outer(Process()), Outer(Main())))
      << DoubledOffCentre(Outer(Process()), Outer(Main())).y() / 2.0 << " px off";
  Button(Process(), "Cancel")->click();  // Close

  for (int showing = 1; showing <= 2; ++showing) {
    QPoint offCentre(99, 99);
    QTimer::singleShot(0, [&] {
      WaitUntil([&] { return Mapped(*windows_.about); });
      // Centred once the window manager has framed it, however long that takes on a loaded
      // machine; what stands off centre after the wait fails below.
      WaitUntil([&] {
        offCentre = DoubledOffCentre(Outer(*windows_.about), Outer(Main()));
        return std::abs(offCentre.x()) <= 1 && std::abs(offCentre.y()) <= 1;
      });
      Settle();
      offCentre = DoubledOffCentre(Outer(*windows_.about), Outer(Main()));
      windows_.about->reject();
    });
    MainButton("About")->click();
    EXPECT_LE(std::abs(offCentre.x()), 1) << "showing " << showing;
    EXPECT_LE(std::abs(offCentre.y()), 1)
        << "showing " << showing << ": " << offCentre.y() / 2.0 << " px off";
  }
}

// Notes whether a window has been minimised, however briefly.
class MinimisedSeen final : public QObject {
 public:
  explicit MinimisedSeen(QWidget& window) : window_(window) { window.installEventFilter(this); }
  ~MinimisedSeen() override { window_.removeEventFilter(this); }
  bool Seen() const { return seen_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange && window_.isMinimized()) seen_ = true;
    return false;
  }

 private:
  QWidget& window_;
  bool seen_ = false;
};

TEST_F(WindowManagerTest, AMinimisedAboutBoxComesBackWhileTheMainWindowIsShown) {
  bool mapped = false;
  bool minimised = false;
  bool back = false;
  QStringList actions;
  QTimer::singleShot(0, [&] {
    TAboutBox& about = *windows_.about;
    mapped = WaitUntil([&] { return Mapped(about); });
    if (!mapped) return about.reject();
    Settle();
    actions = desktop_->AllowedActions(about);
    // A window manager may let the user minimise it, as openbox does by its title bar.
    const MinimisedSeen seen(about);
    desktop_->Minimize(about);
    minimised = WaitUntil([&] { return seen.Seen() || desktop_->Iconic(about); }, 3000);
    desktop_->Activate(Main());  // the main window's taskbar button, or a click on it
    back = WaitUntil([&] {
      return !desktop_->Iconic(about) && !about.isMinimized() && desktop_->HasKeyboard(about);
    });
    about.reject();
  });
  QTimer::singleShot(30000, [&] { windows_.about->reject(); });
  MainButton("About")->click();
  ASSERT_TRUE(mapped);
  // Asked for neither, it is never maximised; minimised only where the window manager lets it.
  EXPECT_FALSE(actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_VERT")));
  EXPECT_EQ(minimised, actions.contains(QStringLiteral("_NET_WM_ACTION_MINIMIZE")))
      << actions.join(u' ').toStdString();
  EXPECT_TRUE(back) << "the about box stayed out of sight with the main window shown";
}

TEST_F(WindowManagerTest, MinimisedWithTheMainWindowTheAboutBoxComesBackWithIt) {
  bool bothDown = false;
  bool back = false;
  QTimer::singleShot(0, [&] {
    TAboutBox& about = *windows_.about;
    if (!WaitUntil([&] { return Mapped(about); })) return about.reject();
    Settle();
    desktop_->Minimize(Main());
    desktop_->Minimize(about);
    bothDown = WaitUntil([&] { return desktop_->Iconic(Main()) && desktop_->Iconic(about); }, 3000);
    desktop_->Activate(Main());
    back = WaitUntil([&] {
      return !desktop_->Iconic(Main()) && !desktop_->Iconic(about) && desktop_->HasKeyboard(about);
    });
    about.reject();
  });
  QTimer::singleShot(30000, [&] { windows_.about->reject(); });
  MainButton("About")->click();
  EXPECT_TRUE(bothDown);
  EXPECT_TRUE(back) << "restored, the main window came back without its about box";
}

TEST_F(WindowManagerTest, AtTheScreensCornerTheDialogsOpenWhollyOnTheScreen) {
  const QRect area = desktop_->WorkArea();
  const QSize outer = Outer(Main()).size();
  const QPoint corner(area.left() + area.width() - outer.width(),
                      area.top() + area.height() - outer.height());
  Main().move(corner);
  ASSERT_TRUE(WaitUntil([&] { return Outer(Main()).topLeft() == corner; }));

  files_.HoldAt(Call::kOpen, "a.jpg");
  StartUncentredBatch({Cleanable("a.jpg")});
  ASSERT_TRUE(files_.WaitUntilHeld());
  // Placed again once the window manager has framed it, however long that takes on a loaded
  // machine; what stands off the area after the wait fails below.
  WaitUntil([&] { return area.contains(Outer(Process())); });
  Settle();
  const QRect process = Outer(Process());
  EXPECT_TRUE(area.contains(process))
      << process.x() << "," << process.y() << " " << process.width() << "x" << process.height();
  for (const char* button : {"Cancel", "Pause", "Button1", "SaveLog"}) {
    EXPECT_TRUE(area.contains(OnScreen(*Button(Process(), button)))) << button;
  }
  files_.Release();
  ASSERT_TRUE(WaitForBatchEnd());
  Button(Process(), "Cancel")->click();  // Close

  QRect about;
  QRect ok;
  QTimer::singleShot(0, [&] {
    WaitUntil([&] { return Mapped(*windows_.about); });
    WaitUntil([&] { return area.contains(Outer(*windows_.about)); });
    Settle();
    about = Outer(*windows_.about);
    ok = OnScreen(*Button(*windows_.about, "OK"));
    windows_.about->reject();
  });
  MainButton("About")->click();
  EXPECT_TRUE(area.contains(about)) << about.x() << "," << about.y();
  EXPECT_TRUE(area.contains(ok));
}

TEST_F(WindowManagerTest, ThePreviewGoesDownWithTheMainWindowAndComesBackWithIt) {
  MainButton("Preview")->click();
  ASSERT_TRUE(WaitUntil([&] { return Mapped(Preview()); }));
  Settle();
  desktop_->Minimize(Main());  // its title bar's minimise button
  ASSERT_TRUE(WaitUntil([&] { return desktop_->Iconic(Main()); }));
  // Not left alone on the screen above every other program.
  EXPECT_TRUE(WaitUntil([&] { return !desktop_->Viewable(Preview()); }));
  Settle();
  EXPECT_FALSE(desktop_->Viewable(Preview()));

  desktop_->Activate(Main());  // its taskbar button
  ASSERT_TRUE(WaitUntil([&] { return !desktop_->Iconic(Main()) && desktop_->Viewable(Main()); }));
  EXPECT_TRUE(WaitUntil([&] { return desktop_->Viewable(Preview()) && Preview().isVisible(); }));
  EXPECT_TRUE(MainButton("Preview")->isChecked());
  EXPECT_TRUE(WaitUntil([&] { return desktop_->HasKeyboard(Main()); }));
  Settle();
  EXPECT_TRUE(desktop_->HasKeyboard(Main()));
}

TEST_F(WindowManagerTest, ThePreviewNeverTakesTheKeyboardFromTheMainWindow) {
  if (!X11Desktop::HasXdotool()) GTEST_SKIP() << "needs xdotool (scripts/install-deps)";
  QAbstractButton* box = MainButton("Preview");
  const auto tick = [&] {
    // A person pressing Space on the box: the key goes to the window that has the keyboard,
    // which on a loaded machine the window manager may not have handed to the main window yet.
    const bool before = box->isChecked();
    box->setFocus();
    return WaitUntil([&] { return desktop_->HasKeyboard(Main()); }) &&
           desktop_->Key(QStringLiteral("space")) &&
           WaitUntil([&] { return box->isChecked() != before; });
  };
  ASSERT_TRUE(tick());
  ASSERT_TRUE(WaitUntil([&] { return Mapped(Preview()); }));
  Settle();
  EXPECT_TRUE(desktop_->HasKeyboard(Main()));
  EXPECT_FALSE(desktop_->HasKeyboard(Preview()));

  // Minimised by its own title bar, then closed and opened again by the box.
  desktop_->Minimize(Preview());
  ASSERT_TRUE(
      WaitUntil([&] { return desktop_->Iconic(Preview()) || !desktop_->Viewable(Preview()); }));
  ASSERT_TRUE(tick());  // off
  ASSERT_TRUE(WaitUntil([&] { return !Preview().isVisible(); }));
  ASSERT_TRUE(tick());  // on
  ASSERT_TRUE(
      WaitUntil([&] { return desktop_->Viewable(Preview()) && !desktop_->Iconic(Preview()); }));
  Settle();
  EXPECT_TRUE(desktop_->HasKeyboard(Main()));
  EXPECT_FALSE(desktop_->HasKeyboard(Preview()));
  // And the keys go on reaching the main window: Tab moves its focus on.
  QWidget* before = QApplication::focusWidget();
  ASSERT_TRUE(desktop_->Key(QStringLiteral("Tab")));
  EXPECT_TRUE(WaitUntil([&] {
    QWidget* now = QApplication::focusWidget();
    return now != nullptr && now != before && Main().isAncestorOf(now);
  }));
}

// On a screen of 800 x 600 (ctest runs these on one).
class SmallScreenTest : public WindowManagerTest {};

TEST_F(SmallScreenTest, WhereThePreviewFitsOnNoSideThePairMovesSoThatItCoversNoControl) {
  const QRect screen = desktop_->ScreenRect();
  ASSERT_EQ(screen.size(), QSize(800, 600)) << "run it on the desktop of 800 x 600 ctest makes";
  // Where the program opens it: in the middle of the screen.
  const QPoint centred = CentredTopLeft(screen, Outer(Main()).size());
  Main().move(centred);
  ASSERT_TRUE(WaitUntil([&] { return Outer(Main()).topLeft() == centred; }));
  const QRect before = Outer(Main());
  MainButton("Preview")->click();
  ASSERT_TRUE(WaitUntil([&] { return Mapped(Preview()); }));
  ASSERT_TRUE(WaitUntil([&] { return Outer(Preview()).left() == Outer(Main()).right() + 1; }));
  Settle();
  const QRect preview = Outer(Preview());
  const QRect main = Outer(Main());
  // No side of the main window had room for it where it stood.
  ASSERT_GT(before.right() + preview.width(), screen.right());
  ASSERT_LT(before.left(), preview.width());
  // Both stand on the screen, the preview against the main window's right side.
  const QRect area = desktop_->WorkArea();
  EXPECT_TRUE(area.contains(preview)) << preview.x() << "," << preview.y();
  EXPECT_TRUE(area.contains(main)) << main.x() << "," << main.y();
  EXPECT_EQ(preview.top(), main.top());
  EXPECT_TRUE(Preview().PreviewDocked());
  for (const char* name : {"AddFiles", "AddFolder", "Remove", "RemoveAll", "Preview", "SameOutput",
                           "Start", "ExitButton", "Browse", "InputList"}) {
    const QWidget* control = Main().findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(control, nullptr) << name;
    EXPECT_FALSE(preview.intersects(OnScreen(*control))) << name << " is under the preview";
  }
}

}  // namespace
}  // namespace kavrel::testing
