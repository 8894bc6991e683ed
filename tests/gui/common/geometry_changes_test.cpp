// The window system's reports of one change, handed over as one step: which steps are the
// user moving the window, and which belong to a resize, also when its reports come apart.
#include "gui/common/geometry_changes.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrel {
namespace {

// One report of the window system: a move by `offset`, a resize by `grown` (wider, higher),
// or both.
struct Report {
  QPoint offset;
  QPoint grown;
  bool state = false;
};

// The reports of each pass of the event loop, in order; the moves-only the steps show.
struct ChangeCase {
  const char* name;
  std::vector<std::vector<Report>> passes;
  std::vector<bool> movedOnly;  // per step
};

void PrintTo(const ChangeCase& row, std::ostream* out) { *out << row.name; }

class GeometryChangesTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(GeometryChangesTest, TellsTheUsersMovesFromResizesAndStateChanges) {
  QObject window;
  std::vector<bool> movedOnly;
  GeometryChanges changes(
      &window, [&](const GeometryChanges::Step& step) { movedOnly.push_back(step.MovedOnly()); });
  QSize size(512, 392);
  for (const std::vector<Report>& pass : GetParam().passes) {
    for (const Report& report : pass) {
      if (!report.grown.isNull()) {
        const QSize grown(report.grown.x(), report.grown.y());
        changes.Resized(size, size + grown);
        size += grown;
      }
      if (!report.offset.isNull()) changes.Moved(report.offset);
      if (report.state) changes.StateChanged();
    }
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(movedOnly, GetParam().movedOnly);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, GeometryChangesTest,
    ::testing::Values(
        ChangeCase{"AMove", {{{{10, 5}, {}}}}, {true}},
        ChangeCase{"AResizeByTheLeftEdgeInOnePass", {{{{-50, 0}, {50, 0}}}}, {false}},
        ChangeCase{"AMaximise", {{{{-100, -100}, {300, 200}, true}}}, {false}},
        // The new size with part of the move, the rest of the move in the next pass.
        ChangeCase{"AResizeByTheLeftEdgeComeApart",
                   {{{{-10, 0}, {50, 0}}}, {{{-40, 0}, {}}}},
                   {false, false}},
        ChangeCase{"AResizeByTheTopLeftCornerComeApart",
                   {{{{-5, -5}, {20, 30}}}, {{{-15, -25}, {}}}},
                   {false, false}},
        ChangeCase{"AShrinkByTheLeftEdgeComeApart",
                   {{{{10, 0}, {-30, 0}}}, {{{20, 0}, {}}}},
                   {false, false}},
        // Past where the far edge stood, or the other way: the user moving the window.
        ChangeCase{"AMoveAfterAResizeByTheLeftEdge",
                   {{{{-50, 0}, {50, 0}}}, {{{-5, 0}, {}}}},
                   {false, true}},
        ChangeCase{"AMoveBackAfterAResizeByTheLeftEdge",
                   {{{{-10, 0}, {50, 0}}}, {{{30, 0}, {}}}},
                   {false, true}},
        ChangeCase{"AShortMoveAfterAResizeByTheLeftEdge",
                   {{{{-10, 0}, {50, 0}}}, {{{-20, 0}, {}}}},
                   {false, true}},
        // Restored from maximised: moved down and right, and smaller; then the user's move.
        ChangeCase{"AMoveAfterARestore",
                   {{{{}, {}, true}}, {{{40, 30}, {-400, -300}}}, {{{10, 15}, {}}}},
                   {false, false, true}},
        ChangeCase{"AMoveDownAfterAResizeByTheLeftEdge",
                   {{{{-10, 0}, {50, 0}}}, {{{-10, 20}, {}}}},
                   {false, true}},
        // A resize by the right edge does not move the window: every move after it is the
        // user's.
        ChangeCase{"AMoveLeftAfterAResizeByTheRightEdge",
                   {{{{}, {50, 0}}}, {{{-20, 0}, {}}}},
                   {false, true}},
        ChangeCase{"AMoveAfterAMaximise",
                   {{{{-100, -100}, {300, 200}, true}}, {{{-20, 0}, {}}}},
                   {false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavrel
