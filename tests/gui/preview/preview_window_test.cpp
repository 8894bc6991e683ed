// The preview window on real widgets and real files: own size or stretched, the status
// panels, what it shows of files it cannot load, full screen, its menu, closing, and
// snapping to the main window while it is dragged.
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "gui/host_services.h"
#include "gui/preview/preview_image.h"
#include "gui/preview/preview_window.h"
#include "platform/fault/fault_injecting_file_services.h"
#include "tests/gui/preview/photo_files.h"
#include "tests/gui/support/main_window_fixture.h"

namespace kavrel::testing {
namespace {

// Drives the preview window through real widgets and JPEG files on disk, and checks its geometry,
// its status panels and grabbed pixels. The first fixture owns a preview on its own, reading
// through file services that can be told to fail. The second takes the preview that belongs to the
// main window and tests closing, docking and following. Decoding and window changes reach the
// window through the event loop, so tests wait on a condition before they check. Where nothing is
// meant to happen, they let a fixed time pass instead and then look. The two colours make the
// halves of a picture tell apart by pixel.
constexpr std::uint32_t kRed = 0xd02818;
constexpr std::uint32_t kBlue = 0x1830c8;

// JPEG is lossy, so a decoded pixel is compared channel by channel with a tolerance of 8. For kRed
// the red channel is 0xd0 = 208, so 200 to 216 passes. Alpha is not compared.
bool Near(QRgb pixel, std::uint32_t colour) {
  const auto channel = [](std::uint32_t value, int shift) {
    return static_cast<int>((value >> shift) & 0xff);
  };
  return std::abs(qRed(pixel) - channel(colour, 16)) <= 8 &&
         std::abs(qGreen(pixel) - channel(colour, 8)) <= 8 &&
         std::abs(qBlue(pixel) - channel(colour, 0)) <= 8;
}

// The main window fixture's wait, for the tests of the preview on its own.
struct Waiting : MainWindowTest {
  using MainWindowTest::WaitUntil;
};
// The using-declaration in Waiting makes the fixture's wait reachable from outside it. In tests
// derived from MainWindowTest the inherited member of the same name hides this function.
bool WaitUntil(const std::function<bool()>& done) { return Waiting::WaitUntil(done); }

// A shown preview with a client area of 256 x 211. The status bar takes 19 pixels of the height,
// which leaves the display area of 256 x 192 that the expected rectangles below are worked out
// from.
class PreviewTest : public ::testing::Test {
 protected:
  PreviewTest() {
    preview_.resize(256, 211);
    preview_.show();
    WaitUntil([&] { return preview_.isVisible(); });
  }

  // Shows `path` and waits until its picture is on the screen.
  void Show(const QString& path) {
    // Loading is also over when a file could not be loaded, so returning from here does not prove
    // that there is a picture. A failed ASSERT leaves only this helper; the test that called it
    // runs on.
    preview_.ShowPreview(path);
    ASSERT_TRUE(WaitUntil([&] { return !preview_.PictureLoading(); })) << path.toStdString();
  }
  QString Panel(const char* name) {
    // The label is found by its object name and used without a null check, so renaming a panel in
    // the window crashes the tests here instead of failing an expectation.
    return preview_.findChild<QLabel*>(QString::fromLatin1(name))->text();
  }
  PreviewImage* Image() {
    return preview_.findChild<PreviewImage*>(QStringLiteral("PreviewImage"));
  }
  // What the window shows at `at` (client coordinates).
  QRgb Shown(QPoint at) { return preview_.grab().toImage().pixel(at); }

  // The order of these members matters: files_ refers to disk_ and preview_ refers to files_. They
  // are built from top to bottom and destroyed in reverse, so the window goes before the services
  // it reads through.
  TempFolder folder_;
  HostFileServices disk_;
  FaultInjectingFileServices files_{disk_};
  TPreviewForm preview_{files_};
};

TEST_F(PreviewTest, ShowsAPictureAtItsOwnSizeOrStretchedByItsTrueSize) {
  const struct {
    QSize picture, client;
    bool stretched;
    QRect drawn;
  } rows[] = {
      {{100, 80}, {256, 211}, false, {78, 56, 100, 80}},  // centred in 256 x 192
      {{256, 100}, {256, 211}, true, {0, 0, 256, 192}},   // as wide as the client area
      {{150, 300}, {400, 250}, true, {0, 0, 400, 231}},   // not lower than 231
  };
  for (const auto& row : rows) {
    const std::string name =
        std::to_string(row.picture.width()) + "x" + std::to_string(row.picture.height()) + ".jpg";
    // The size has to be settled before the picture is asked for, because own size or stretched is
    // decided by ShowPreview and a later resize keeps that decision.
    preview_.resize(row.client);
    ASSERT_TRUE(WaitUntil([&] { return preview_.size() == row.client; }));
    Show(WriteInto(folder_, name,
                   ColourBytes(row.picture.width(), row.picture.height(), kRed, kBlue)));
    EXPECT_EQ(Image()->Stretched(), row.stretched) << name;
    // The rectangle for 100 x 80 comes from centring: (256 - 100) / 2 = 78 and (192 - 80) / 2 =
    // 56.
    EXPECT_EQ(Image()->DrawnRect(), row.drawn) << name;
    EXPECT_EQ(Panel("StatusPanel0"),
              QString::number(row.picture.width()) + " x " + QString::number(row.picture.height()));
    // The left half red and the right half blue, in the drawn rectangle; outside it the
    // window's own background.
    const QRect drawn = row.drawn;
    // Two pixels inside the edge keeps clear of the border. QRect::right() is the last column
    // inside the rectangle, so for the first row the samples are at x = 80 and x = 175.
    EXPECT_TRUE(Near(Shown(QPoint(drawn.left() + 2, drawn.center().y())), kRed)) << name;
    EXPECT_TRUE(Near(Shown(QPoint(drawn.right() - 2, drawn.center().y())), kBlue)) << name;
    // A stretched picture covers the whole display area, so only one at its own size leaves
    // background at 2, 2.
    if (!row.stretched) {
      EXPECT_EQ(Shown(QPoint(2, 2)), preview_.palette().color(QPalette::Window).rgb()) << name;
    }
  }
}

TEST_F(PreviewTest, TheStatusPanelsTellThePictureAndTheDisplayArea) {
  auto* statusBar = preview_.findChild<QStatusBar*>(QStringLiteral("StatusBar"));
  // The bar sits at the bottom of the client area: 211 - 19 = 192.
  EXPECT_EQ(statusBar->geometry(), QRect(0, 192, 256, 19));
  // As wide as designed at least, and as the largest sizes they tell need.
  auto* picturePanel = preview_.findChild<QLabel*>(QStringLiteral("StatusPanel0"));
  auto* displayPanel = preview_.findChild<QLabel*>(QStringLiteral("StatusPanel1"));
  EXPECT_GE(picturePanel->width(), 72);
  EXPECT_GE(displayPanel->width(), 50);
  // Measures the text in the panel's own font, so the check holds for whatever font the test
  // machine uses.
  const auto fits = [](QLabel* panel, const QString& text) {
    return panel->fontMetrics().horizontalAdvance(text) <= panel->contentsRect().width();
  };
  // A JPEG frame header stores width and height in 16 bits each, so 65535 is the largest number
  // the first panel can have to tell.
  EXPECT_TRUE(fits(picturePanel, QStringLiteral("65535 x 65535")));
  EXPECT_TRUE(fits(displayPanel, QStringLiteral("9999 x 9999")));
  EXPECT_EQ(Panel("StatusPanel1"), QStringLiteral("256 x 192"));

  Show(WriteInto(folder_, "a.jpg", PhotoBytes(100, 80)));
  EXPECT_EQ(Panel("StatusPanel0"), QStringLiteral("100 x 80"));
  preview_.resize(300, 250);
  // The second panel tells the display area without the status bar: 250 - 19 = 231.
  ASSERT_TRUE(WaitUntil([&] { return Panel("StatusPanel1") == QStringLiteral("300 x 231"); }));
  EXPECT_EQ(Image()->size(), QSize(300, 231));
  EXPECT_EQ(Panel("StatusPanel0"), QStringLiteral("100 x 80"));

  // The display area of a full screen of 1280 x 1024 is told whole.
  preview_.resize(1280, 1008);
  ASSERT_TRUE(WaitUntil([&] { return Panel("StatusPanel1") == QStringLiteral("1280 x 989"); }));
  EXPECT_TRUE(fits(displayPanel, Panel("StatusPanel1")));
  EXPECT_LE(displayPanel->geometry().right(), statusBar->contentsRect().right());
}

TEST_F(PreviewTest, ResizingKeepsTheDecisionOfShowPreview) {
  // 200 x 160 is smaller than 256 x 192 both ways, which makes this one an own size picture.
  Show(WriteInto(folder_, "small.jpg", ColourBytes(200, 160, kRed, kBlue)));
  ASSERT_FALSE(Image()->Stretched());
  // Smaller than the picture now: still at its own size, centred and cut off on both sides.
  preview_.resize(160, 150);
  ASSERT_TRUE(WaitUntil([&] { return Image()->size() == QSize(160, 131); }));
  EXPECT_FALSE(Image()->Stretched());
  // The display area is now 160 x 131, so the offsets are (160 - 200) / 2 = -20 and (131 - 160) /
  // 2 = -14.5, which becomes -14.
  EXPECT_EQ(Image()->DrawnRect(), QRect(-20, -14, 200, 160));
  // Window column 3 shows picture column 23, in the red half, and column 156 shows column 176, in
  // the blue half.
  EXPECT_TRUE(Near(Shown(QPoint(3, 60)), kRed));
  EXPECT_TRUE(Near(Shown(QPoint(156, 60)), kBlue));

  Show(WriteInto(folder_, "big.jpg", ColourBytes(400, 300, kRed, kBlue)));
  ASSERT_TRUE(Image()->Stretched());
  // The display area becomes 500 x 401, larger than the 400 x 300 picture. Decided afresh it would
  // be drawn at its own size, so staying stretched shows that the decision was kept.
  preview_.resize(500, 420);
  ASSERT_TRUE(WaitUntil([&] { return Image()->size() == QSize(500, 401); }));
  EXPECT_TRUE(Image()->Stretched());
  EXPECT_EQ(Image()->DrawnRect(), QRect(0, 0, 500, 401));
  EXPECT_TRUE(Near(Shown(QPoint(3, 200)), kRed));
  EXPECT_TRUE(Near(Shown(QPoint(496, 200)), kBlue));
}

TEST_F(PreviewTest, ABigPictureIsDecodedSmallAndAgainLargerWhenTheWindowGrows) {
  // The picture is decoded at a fraction that still covers the display area. 1/8 would give 250 x
  // 188, too small for 256 x 192, so 1/4 is used. The panel tells the size of the file's picture
  // and not that of the decoded one.
  Show(WriteInto(folder_, "photo.jpg", PhotoBytes(2000, 1500)));
  EXPECT_EQ(Panel("StatusPanel0"), QStringLiteral("2000 x 1500"));
  EXPECT_EQ(Image()->Picture().size(), QSize(500, 375));  // 1/4 covers 256 x 192
  // The display area grows to 1100 x 881. Half size, 1000 x 750, would not cover it, so the next
  // step up is expected. The wait is on the size of the decoded picture, since the larger one
  // arrives later.
  preview_.resize(1100, 900);
  // 5/8 (1250 x 938) covers 1100 x 881.
  ASSERT_TRUE(WaitUntil([&] { return Image()->Picture().size() == QSize(1250, 938); }));
  EXPECT_EQ(Panel("StatusPanel0"), QStringLiteral("2000 x 1500"));
}

TEST_F(PreviewTest, AFileThatCannotBeLoadedEmptiesTheWindowWithoutAMessage) {
  std::vector<std::uint8_t> cutBeforeFrame = PhotoBytes(64, 64);
  // Only the first 30 bytes are kept, so the file starts like a JPEG but ends before the frame
  // header that would tell its size.
  cutBeforeFrame.resize(30);
  const struct {
    const char* name;
    QString path;
  } rows[] = {
      {"missing", QString::fromStdString(folder_ / "missing.jpg")},
      {"text", WriteInto(folder_, "text.jpg", {'n', 'o', ' ', 'j', 'p', 'e', 'g'})},
      {"empty", WriteInto(folder_, "empty.jpg", {})},
      {"cut before its frame", WriteInto(folder_, "cut.jpg", cutBeforeFrame)},
      {"a folder", QString::fromStdString(folder_.Path().string())},
      // The file services refuse to read it.
      {"unreadable", WriteInto(folder_, "unreadable.jpg", PhotoBytes(100, 80))},
  };
  // Set up after the file is written, and for this one name only, so good.jpg can still be read
  // through the same services.
  files_.FailOperation(FileOperation::kRead, "unreadable.jpg", io::kAccessDenied);
  const QString good = WriteInto(folder_, "good.jpg", PhotoBytes(100, 80));
  for (const auto& row : rows) {
    // Each row starts from a loaded picture. Without it, an empty window could be left over from
    // the row before.
    Show(good);
    ASSERT_FALSE(Image()->Picture().isNull());
    // Called directly and not through Show: no events run before the checks, so the window has to
    // be emptied within the call itself.
    preview_.ShowPreview(row.path);
    // At once: the previous picture is not kept.
    EXPECT_FALSE(preview_.PictureLoading()) << row.name;
    EXPECT_TRUE(Image()->Picture().isNull()) << row.name;
    EXPECT_EQ(Panel("StatusPanel0"), QString()) << row.name;
    EXPECT_EQ(Panel("StatusPanel1"), QStringLiteral("256 x 192")) << row.name;
    // A message box would show up here as the active modal widget.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << row.name;
  }
}

TEST_F(PreviewTest, ClearEmptiesThePictureAndTheFirstPanelOnly) {
  Show(WriteInto(folder_, "a.jpg", PhotoBytes(100, 80)));
  preview_.Clear();
  EXPECT_TRUE(Image()->Picture().isNull());
  EXPECT_TRUE(Image()->DrawnRect().isEmpty());
  EXPECT_EQ(Panel("StatusPanel0"), QString());
  EXPECT_EQ(Panel("StatusPanel1"), QStringLiteral("256 x 192"));
}

TEST_F(PreviewTest, PicturesAreRecognisedByContentWhateverTheirExtension) {
  for (const char* name : {"photo.jfif", "photo.jpe", "photo.jfi", "PHOTO.JPEG", "photo"}) {
    // The files hold pictures of the same size, so without clearing, a name that failed to load
    // could pass on the picture of the name before it.
    preview_.Clear();
    Show(WriteInto(folder_, name, PhotoBytes(120, 90)));
    EXPECT_EQ(Image()->Picture().size(), QSize(120, 90)) << name;
    EXPECT_EQ(Panel("StatusPanel0"), QStringLiteral("120 x 90")) << name;
  }
}

TEST_F(PreviewTest, ACutOffPictureShowsWhatDecodedAndGreyForTheRest) {
  // Leaves a display area of 400 x 301, larger than 320 x 240 both ways, so the picture is drawn
  // pixel for pixel and its rows can be sampled directly.
  preview_.resize(400, 320);
  std::vector<std::uint8_t> jpeg = ColourBytes(320, 240, kRed, kRed);
  // A baseline JPEG stores its picture from top to bottom, so half the bytes still hold the upper
  // rows, while the lowest ones are lost.
  jpeg.resize(jpeg.size() / 2);
  Show(WriteInto(folder_, "cut.jpg", jpeg));
  EXPECT_EQ(Panel("StatusPanel0"), QStringLiteral("320 x 240"));
  ASSERT_FALSE(Image()->Stretched());
  const QRect drawn = Image()->DrawnRect();
  EXPECT_TRUE(Near(Shown(drawn.topLeft() + QPoint(10, 3)), kRed));
  // Three rows above the bottom edge nothing was decoded. Near accepts 120 to 136 in each channel
  // around the middle grey.
  EXPECT_TRUE(Near(Shown(drawn.bottomLeft() + QPoint(10, -3)), 0x808080));
}

TEST_F(PreviewTest, TheLastRequestWins) {
  const QString big = WriteInto(folder_, "big.jpg", PhotoBytes(3000, 2000));
  const QString small = WriteInto(folder_, "small.jpg", PhotoBytes(100, 80));
  // Not waited for, so the request for the small picture arrives while the big one is still on its
  // way.
  preview_.ShowPreview(big);
  Show(small);
  EXPECT_EQ(Image()->Picture().size(), QSize(100, 80));
  EXPECT_EQ(Panel("StatusPanel0"), QStringLiteral("100 x 80"));

  // Cleared while the big one decodes: it never shows up.
  QSignalSpy loaded(&preview_, &TPreviewForm::PictureLoaded);
  preview_.ShowPreview(big);
  preview_.Clear();
  // Runs the event loop long enough for a late result to be delivered, as there is no condition to
  // wait for when nothing should come.
  QTest::qWait(1500);
  EXPECT_EQ(loaded.count(), 0);
  EXPECT_TRUE(Image()->Picture().isNull());
  EXPECT_EQ(Panel("StatusPanel0"), QString());
}

TEST_F(PreviewTest, ThePictureAndItsSizeChangeTogether) {
  Show(WriteInto(folder_, "small.jpg", ColourBytes(100, 80, kRed, kRed)));
  const QString big = WriteInto(folder_, "big.jpg", ColourBytes(3000, 2000, kBlue, kBlue));
  // Whenever the window is painted while the big one decodes, it shows the small picture
  // under the small picture's size.
  int paints = 0;
  int mismatches = 0;
  // An event filter sees the paint event before the widget does. Returning false passes it on, so
  // the picture is painted as usual.
  struct PaintWatch : QObject {
    std::function<void()> onPaint;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) onPaint();
      return false;
    }
  } watch;
  watch.onPaint = [&] {
    ++paints;
    const bool smallShown = Image()->Picture().size() == QSize(100, 80);
    const bool smallTold = Panel("StatusPanel0") == QStringLiteral("100 x 80");
    // Picture and panel must agree: both tell the small picture or neither does. One without the
    // other means they changed at different moments.
    if (smallShown != smallTold) ++mismatches;
  };
  // Installed only once the small picture is shown, so the count begins with the change that is
  // being watched.
  Image()->installEventFilter(&watch);
  preview_.ShowPreview(big);
  EXPECT_EQ(Panel("StatusPanel0"), QStringLiteral("100 x 80"));
  EXPECT_EQ(Image()->Picture().size(), QSize(100, 80));
  // 128, 96 is the middle of the display area and lies inside both the small centred picture and
  // the big stretched one. Taking the pixel also paints the window, which runs the check above.
  EXPECT_TRUE(Near(Shown(QPoint(128, 96)), kRed));
  ASSERT_TRUE(WaitUntil([&] { return !preview_.PictureLoading(); }));
  // Forces one more paint after the change, so the new pair is checked even if no repaint has come
  // through yet.
  preview_.grab();
  EXPECT_EQ(Panel("StatusPanel0"), QStringLiteral("3000 x 2000"));
  EXPECT_TRUE(Near(Shown(QPoint(128, 96)), kBlue));
  EXPECT_GT(paints, 0);
  EXPECT_EQ(mismatches, 0);
  Image()->removeEventFilter(&watch);
}

TEST_F(PreviewTest, ADoubleClickSwitchesFullScreenOnAndOff) {
  preview_.move(300, 200);
  ASSERT_TRUE(WaitUntil([&] { return preview_.pos() == QPoint(300, 200); }));
  // Taken only after the move has arrived, because the second double-click must bring back exactly
  // this rectangle.
  const QRect normal = preview_.geometry();
  QTest::mouseDClick(Image(), Qt::LeftButton, {}, QPoint(20, 20));
  // The state can change before the new size arrives, so the wait asks for both.
  ASSERT_TRUE(
      WaitUntil([&] { return preview_.isMaximized() && preview_.width() > normal.width(); }));
  EXPECT_TRUE(preview_.FullScreenMenu()->isChecked());

  QTest::mouseDClick(Image(), Qt::LeftButton, {}, QPoint(20, 20));
  ASSERT_TRUE(WaitUntil([&] { return !preview_.isMaximized() && preview_.geometry() == normal; }));
  EXPECT_FALSE(preview_.FullScreenMenu()->isChecked());
}

TEST_F(PreviewTest, TheContextMenuOffersFullScreenAndClose) {
  auto* menu = preview_.findChild<QMenu*>(QStringLiteral("PreviewMenu"));
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(30, 30),
                          preview_.mapToGlobal(QPoint(30, 30)));
  // sendEvent returns only when the handler has finished. A menu run with exec() would block here
  // until it was closed, so it has to open without waiting.
  QCoreApplication::sendEvent(Image(), &click);
  ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
  const QList<QAction*> items = menu->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), QStringLiteral("&Full Screen"));
  EXPECT_TRUE(items[0]->isCheckable());
  EXPECT_EQ(items[1]->text(), QStringLiteral("&Close"));

  // trigger() on a checkable action flips its tick before the window hears of it, just as a click
  // in the menu does.
  items[0]->trigger();  // ticked: full screen
  ASSERT_TRUE(WaitUntil([&] { return preview_.isMaximized(); }));
  EXPECT_TRUE(items[0]->isChecked());
  items[0]->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !preview_.isMaximized(); }));
  EXPECT_FALSE(items[0]->isChecked());
  menu->close();

  items[1]->trigger();
  EXPECT_FALSE(preview_.isVisible());
}

// ---- With the main window

class PreviewWithMainWindowTest : public MainWindowTest {
 protected:
  TPreviewForm& Preview() { return *windows_.preview; }
  void OpenPreview() {
    // A click toggles the box, so this opens the preview only while the box is unticked. Called
    // with the preview open, it would close it.
    Find<QCheckBox>("Preview")->click();
    ASSERT_TRUE(WaitUntil([&] { return Preview().isVisible(); }));
    QCoreApplication::processEvents();  // shown and placed, before the user touches it
  }
  // A step of the user's drag: the window system moves the window.
  void Drag(QPoint topLeft) {
    // The window gets the same kind of move event as from a drag and may correct its place by
    // snapping, so its position afterwards can differ from topLeft.
    Preview().move(topLeft);
    QCoreApplication::processEvents();
  }
};

TEST_F(PreviewWithMainWindowTest, ClosingThePreviewUnticksPreviewOnceAndKeepsThePicture) {
  const QString photo = WriteInto(folder_, "a.jpg", PhotoBytes(100, 80));
  AddFiles({photo});
  OpenPreview();
  ASSERT_TRUE(WaitUntil([&] { return !Preview().PictureLoading(); }));
  QSignalSpy closed(&Preview(), &TPreviewForm::Closed);

  Preview().findChild<QAction*>(QStringLiteral("CloseMenu"))->trigger();
  EXPECT_FALSE(Preview().isVisible());
  EXPECT_FALSE(Find<QCheckBox>("Preview")->isChecked());
  EXPECT_EQ(closed.count(), 1);  // unticking asked it to close again: no second closing
  EXPECT_EQ(Preview().Image().Picture().size(), QSize(100, 80));

  OpenPreview();
  // Closing from this side must count once as well, which brings the total to two.
  Find<QCheckBox>("Preview")->click();  // unticked from the main window
  EXPECT_FALSE(Preview().isVisible());
  EXPECT_EQ(closed.count(), 2);
}

TEST_F(PreviewWithMainWindowTest, ClosedInFullScreenItOpensAgainNormalAndDocked) {
  OpenPreview();
  const QPoint docked = Preview().pos();
  // Undocked first, so that opening at the docked place again shows that it was placed anew and
  // did not just return to where it was closed.
  Drag(docked + QPoint(150, 100));  // away from the main window first
  ASSERT_TRUE(WaitUntil([&] { return !Preview().PreviewDocked(); }));
  const QSize normal = Preview().size();
  Preview().ToggleFullScreen();
  ASSERT_TRUE(WaitUntil([&] { return Preview().isMaximized() && Preview().pos() != docked; }));
  Preview().close();
  EXPECT_FALSE(Find<QCheckBox>("Preview")->isChecked());

  OpenPreview();
  ASSERT_TRUE(WaitUntil([&] { return !Preview().isMaximized() && Preview().pos() == docked; }));
  // Gives late move and resize events time to arrive; the place must still hold after them.
  QTest::qWait(50);
  EXPECT_EQ(Preview().pos(), docked);
  EXPECT_EQ(Preview().size(), normal);
  EXPECT_TRUE(Preview().PreviewDocked());
  EXPECT_FALSE(Preview().FullScreenMenu()->isChecked());
}

TEST_F(PreviewWithMainWindowTest, DraggingItNearTheMainWindowSnapsAndDocksIt) {
  OpenPreview();
  const QRect main = Main().frameGeometry();
  // Not QRect::right(), which is one less: a window at x = 100 and 512 wide has its right() at
  // 611, but a preview touching it starts at 612.
  const int mainRight = main.x() + main.width();
  Drag(QPoint(mainRight + 200, main.y() + 20));
  ASSERT_TRUE(WaitUntil([&] { return !Preview().PreviewDocked(); }));
  EXPECT_EQ(Preview().pos(), QPoint(mainRight + 200, main.y() + 20));  // no snap out there

  // Resized by its left edge to 3 pixels off the main window: a resize is no drag.
  const QSize size = Preview().size();
  // The left edge moves in by 197, from 200 to 3 pixels off, and the width grows by 197, so the
  // right edge stays put as in a real resize by the left edge. Three pixels would be near enough
  // to snap if this were taken for a drag.
  Preview().setGeometry(QRect(QPoint(mainRight + 3, main.y() + 20), size + QSize(197, 0)));
  ASSERT_TRUE(WaitUntil([&] { return Preview().width() == size.width() + 197; }));
  QTest::qWait(50);
  EXPECT_EQ(Preview().geometry().topLeft(), QPoint(mainRight + 3, main.y() + 20));  // not moved
  EXPECT_FALSE(Preview().PreviewDocked());
  Preview().resize(size);
  QCoreApplication::processEvents();

  Drag(QPoint(mainRight + 3, main.y() + 20));
  ASSERT_TRUE(WaitUntil([&] { return Preview().pos() == QPoint(mainRight, main.y() + 20); }));
  EXPECT_TRUE(Preview().PreviewDocked());

  // Docked, it follows the main window; dragged away, it stays when the main window moves.
  Main().move(Main().pos() + QPoint(10, 15));
  // The same offset is added to both windows: 20 + 15 = 35 down, and 10 to the right.
  ASSERT_TRUE(WaitUntil([&] { return Preview().pos() == QPoint(mainRight + 10, main.y() + 35); }));
  EXPECT_TRUE(Preview().PreviewDocked());
  // The main window's right side is now at mainRight + 10, so this is 90 pixels off it, far out of
  // snapping range.
  Drag(QPoint(mainRight + 100, main.y() + 35));
  ASSERT_TRUE(WaitUntil([&] { return !Preview().PreviewDocked(); }));
  const QPoint left = Preview().pos();
  Main().move(Main().pos() - QPoint(10, 15));
  QTest::qWait(100);
  EXPECT_EQ(Preview().pos(), left);
}

TEST_F(PreviewWithMainWindowTest, ItFollowsTheMainWindowsMovesButNotItsResizesOrMaximising) {
  // Leaves room at the left and at the top, so that growing by 30 and 20 pixels below stays on the
  // screen.
  Main().move(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(40, 30));
  ASSERT_TRUE(WaitUntil([&] { return Main().pos().x() == 40; }));
  OpenPreview();
  ASSERT_TRUE(Preview().PreviewDocked());
  const QPoint docked = Preview().pos();
  const QRect normal = Main().geometry();

  // Resized by its left edge (place and size change together): the preview stays.
  Main().setGeometry(normal.adjusted(-30, 0, 0, 0));
  ASSERT_TRUE(WaitUntil([&] { return Main().geometry() == normal.adjusted(-30, 0, 0, 0); }));
  QTest::qWait(50);
  EXPECT_EQ(Preview().pos(), docked);
  // ... and by its top edge.
  Main().setGeometry(normal.adjusted(-30, -20, 0, 0));
  ASSERT_TRUE(WaitUntil([&] { return Main().geometry().top() == normal.top() - 20; }));
  QTest::qWait(50);
  EXPECT_EQ(Preview().pos(), docked);
  // Going back changes place and size together once more, so this must not move the preview
  // either.
  Main().setGeometry(normal);
  ASSERT_TRUE(WaitUntil([&] { return Main().geometry() == normal; }));
  QTest::qWait(50);
  EXPECT_EQ(Preview().pos(), docked);

  // Maximised and restored: the preview stays where it was, against the window again.
  Main().showMaximized();
  // Waits for the new place as well as the state; otherwise the check could run before the move
  // that the preview must ignore.
  ASSERT_TRUE(WaitUntil([&] { return Main().isMaximized() && Main().pos() != normal.topLeft(); }));
  QTest::qWait(50);
  EXPECT_EQ(Preview().pos(), docked);
  Main().showNormal();
  ASSERT_TRUE(WaitUntil([&] { return !Main().isMaximized() && Main().geometry() == normal; }));
  QTest::qWait(50);
  EXPECT_EQ(Preview().pos(), docked);
  EXPECT_TRUE(Preview().PreviewDocked());

  // Moved, it follows.
  Main().move(Main().pos() + QPoint(10, 15));
  // The full offset from the first docked place shows that none of the steps before left the
  // preview displaced or undocked.
  ASSERT_TRUE(WaitUntil([&] { return Preview().pos() == docked + QPoint(10, 15); }));
}

}  // namespace
}  // namespace kavrel::testing
