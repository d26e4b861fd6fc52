#include <gtest/gtest.h>

#include <string>

#include "panel/WindowPlacement.h"

namespace zarrikon::testing {
namespace {

// An operator window's frame of 300 x 250: its title bar, the row of
// frequency fields across it and the entry field in its middle, relative to
// the frame.
const QList<QRect> operatorParts{{0, 0, 300, 20}, {0, 40, 300, 20}, {100, 120, 60, 20}};
const QSize operatorSize{300, 250};
const QSize monitorSize{320, 340};

struct PlaceCase {
  const char* name;
  QRect available;
  QPoint anchorAt;
  QSize monitor;
  bool anchorMayMove;
  PairPlace expected;
};

// Worked out by hand. A 1280 x 1024 screen at scale 2 is 640 x 512.
// clang-format off
const PlaceCase placeCases[] = {
    {"RightWhereItIs", {0, 0, 1280, 1024}, {0, 0}, monitorSize, true, {{0, 0}, {300, 0}}},
    {"NoRoomRightSoLeft", {0, 0, 1280, 1024}, {900, 100}, monitorSize, true, {{900, 100}, {580, 100}}},
    {"TopPanelKeptClear", {0, 30, 1280, 994}, {0, 30}, monitorSize, true, {{0, 30}, {300, 30}}},
    {"SecondScreenOnTheLeft", {-1280, 0, 1280, 1024}, {-1280, 0}, monitorSize, true, {{-1280, 0}, {-980, 0}}},
    {"NarrowScreenBelow", {0, 0, 500, 900}, {100, 300}, monitorSize, true, {{100, 300}, {100, 550}}},
    {"NarrowScreenAbove", {0, 0, 500, 900}, {100, 600}, monitorSize, true, {{100, 600}, {100, 260}}},
    {"NarrowScreenAnchorMovedUp", {0, 0, 500, 900}, {100, 300}, {320, 360}, true, {{100, 290}, {100, 540}}},
    {"Scale2CentredAnchorMovedLeft", {0, 0, 640, 512}, {170, 131}, monitorSize, true, {{20, 131}, {320, 131}}},
    {"Scale2AnchorNearTheLeftMovedLeft", {0, 0, 640, 512}, {100, 0}, monitorSize, true, {{20, 0}, {320, 0}}},
    {"Scale2UserPlacedAnchorOverlappedLeast", {0, 0, 640, 512}, {100, 0}, monitorSize, false, {{100, 0}, {320, 172}}},
    {"NoFitTheFieldsStayVisible", {0, 0, 500, 400}, {0, 0}, monitorSize, true, {{0, 0}, {180, 60}}},
    {"BiggerThanTheScreenTitleBarOnIt", {0, 0, 640, 512}, {0, 0}, {700, 600}, false, {{0, 0}, {0, 0}}},
};
// clang-format on

class PlaceTogether : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTogether, AsWorkedOutByHand) {
  const PlaceCase& c = GetParam();
  PairLayout layout;
  layout.available = c.available;
  layout.anchor = QRect(c.anchorAt, operatorSize);
  layout.monitor = c.monitor;
  layout.keepClear = operatorParts;
  layout.anchorMayMove = c.anchorMayMove;
  const PairPlace got = placeTogether(layout);
  EXPECT_EQ(got.anchor, c.expected.anchor);
  EXPECT_EQ(got.monitor, c.expected.monitor);
  EXPECT_TRUE(c.available.contains(got.monitor));
}

INSTANTIATE_TEST_SUITE_P(Screens, PlaceTogether, ::testing::ValuesIn(placeCases),
                         [](const ::testing::TestParamInfo<PlaceCase>& param) {
                           return std::string(param.param.name);
                         });

// Wherever the window system put the operator window, on a screen with room
// for both side by side, they end side by side: touching, not overlapping,
// both wholly on the screen, and the operator window moved only along the
// line that makes room.
TEST(PlaceTogether, SideBySideFromEveryStartingPlace) {
  const QRect screen(0, 0, 640, 512);
  for (int x = 0; x + operatorSize.width() <= screen.width(); x += 17) {
    for (int y = 0; y + operatorSize.height() <= screen.height(); y += 23) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      PairLayout layout{screen, QRect({x, y}, operatorSize), monitorSize, operatorParts, true};
      const PairPlace got = placeTogether(layout);
      const QRect anchor(got.anchor, operatorSize);
      const QRect monitor(got.monitor, monitorSize);
      EXPECT_TRUE(screen.contains(anchor));
      EXPECT_TRUE(screen.contains(monitor));
      EXPECT_FALSE(anchor.intersects(monitor));
      EXPECT_TRUE(monitor.left() == anchor.right() + 1 || monitor.right() + 1 == anchor.left());
      EXPECT_EQ(got.anchor.y(), y);
    }
  }
}

// A user's operator window stays where it is, whatever the room.
TEST(PlaceTogether, AUserPlacedAnchorNeverMoves) {
  const QRect screen(0, 0, 640, 512);
  for (const QPoint at : {QPoint(0, 0), QPoint(170, 131), QPoint(340, 262), QPoint(-50, 400)}) {
    PairLayout layout{screen, QRect(at, operatorSize), monitorSize, operatorParts, false};
    EXPECT_EQ(placeTogether(layout).anchor, at);
  }
}

}  // namespace
}  // namespace zarrikon::testing
