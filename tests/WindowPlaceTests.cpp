// Which place is a window's own while it fills its screen: the rule, handed
// the toolkit's reports and their times in the orders that real window
// managers send them.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "framework/WindowPlace.h"

namespace fw {
namespace {

using std::chrono::milliseconds;

constexpr Rect kStart{210, 100, 1020, 700};
constexpr Rect kUsers{-250, 40, 800, 500};
constexpr Rect kScreen{0, 0, 1440, 900};

// One report of the toolkit (or a place the program set), at a time in
// milliseconds from the start of the case.
struct Step {
  enum Kind { Settle, Place, On, Off } kind;
  int atMs = 0;
  Rect bounds{};
};

struct PlaceCase {
  std::string name;
  std::vector<Step> steps;
  bool fullScreen;
  Rect own;
};

std::ostream& operator<<(std::ostream& out, const PlaceCase& c) { return out << c.name; }

class WindowPlaceTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(WindowPlaceTest, KeepsThePlaceFromBeforeFullscreen) {
  const PlaceCase& c = GetParam();
  const MonotonicTime start{std::chrono::hours(1)};
  WindowPlace place(kStart);
  for (const Step& s : c.steps) {
    const MonotonicTime now = start + milliseconds(s.atMs);
    switch (s.kind) {
      case Step::Settle: place.Settled(s.bounds, now); break;
      case Step::Place: place.Placed(s.bounds); break;
      case Step::On: place.FullScreenChanged(true, now); break;
      case Step::Off: place.FullScreenChanged(false, now); break;
    }
  }
  EXPECT_EQ(place.FullScreen(), c.fullScreen);
  EXPECT_EQ(place.Own(), c.own);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, WindowPlaceTest,
    testing::Values(
        PlaceCase{"NothingButTheStart", {}, false, kStart},
        PlaceCase{"AWindowOutsideFullscreenOwnsWhereItStands",
                  {{Step::Settle, 0, kUsers}, {Step::Settle, 5, kScreen}}, false, kScreen},
        // Openbox and metacity: the state first, then the screen's geometry.
        PlaceCase{"StateBeforeGeometry",
                  {{Step::Settle, 0, kUsers}, {Step::On, 5000}, {Step::Settle, 5001, kScreen}},
                  true, kUsers},
        // Fluxbox: a move to the corner, the screen's size, then the state.
        PlaceCase{"GeometryInStepsBeforeState",
                  {{Step::Settle, 0, kUsers},
                   {Step::Settle, 5000, {0, 0, 800, 500}},
                   {Step::Settle, 5001, kScreen},
                   {Step::On, 5002}},
                  true, kUsers},
        // A report of the state that comes late is still matched with the
        // geometry of the same change.
        PlaceCase{"StateJustWithinTheQuietTime",
                  {{Step::Settle, 0, kUsers}, {Step::Settle, 5000, kScreen}, {Step::On, 5249}},
                  true, kUsers},
        PlaceCase{"AGeometryThatStoodStillBeforeTheStateIsTheOwnPlace",
                  {{Step::Settle, 0, kStart}, {Step::Settle, 5000, kUsers}, {Step::On, 5250}},
                  true, kUsers},
        // A drag that ends right as the window goes fullscreen: its last
        // steps had no time to stand still, and the place before the drag is
        // the own one.
        PlaceCase{"TheEndOfADragRightBeforeFullscreen",
                  {{Step::Settle, 0, kUsers},
                   {Step::Settle, 5000, {10, 10, 800, 500}},
                   {Step::Settle, 5100, {20, 20, 800, 500}},
                   {Step::Settle, 5200, kScreen},
                   {Step::On, 5200}},
                  true, kUsers},
        // A place the program set is its own at once, reported or not.
        PlaceCase{"APlaceTheProgramSetJustBefore",
                  {{Step::Place, 0, kUsers}, {Step::Settle, 1, kScreen}, {Step::On, 2}},
                  true, kUsers},
        // Nothing while fullscreen moves the own place: the toolkit's steps,
        // a size the program sets (its resize rule), a second report.
        PlaceCase{"NothingWhileFullscreenChangesIt",
                  {{Step::Settle, 0, kUsers},
                   {Step::On, 5000},
                   {Step::Settle, 5001, kScreen},
                   {Step::Place, 5002, {0, 0, 220, 900}},
                   {Step::On, 6000},
                   {Step::Settle, 9000, {0, 0, 1440, 870}}},
                  true, kUsers},
        PlaceCase{"LeavingOwnsWhereTheWindowGoesBack",
                  {{Step::Settle, 0, kUsers},
                   {Step::On, 5000},
                   {Step::Settle, 5001, kScreen},
                   {Step::Off, 8000},
                   {Step::Settle, 8001, kUsers}},
                  false, kUsers},
        // Fluxbox leaves in the same order it came: the geometry back first,
        // then the state. Going fullscreen again at once keeps the place.
        PlaceCase{"LeavingAndComingBackAtOnce",
                  {{Step::Settle, 0, kUsers},
                   {Step::Settle, 5000, kScreen},
                   {Step::On, 5001},
                   {Step::Settle, 8000, kUsers},
                   {Step::Off, 8001},
                   {Step::Settle, 8100, kScreen},
                   {Step::On, 8101}},
                  true, kUsers},
        PlaceCase{"AMoveAfterLeavingIsTheNextOwnPlace",
                  {{Step::Settle, 0, kUsers},
                   {Step::On, 5000},
                   {Step::Settle, 5001, kScreen},
                   {Step::Off, 8000},
                   {Step::Settle, 8001, kUsers},
                   {Step::Settle, 12000, {5, 6, 700, 400}},
                   {Step::On, 20000},
                   {Step::Settle, 20001, kScreen}},
                  true, {5, 6, 700, 400}}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return info.param.name; });

// Asking a window manager again for the place last set: how often and for
// how long after the first map.
TEST(PlaceAskAgainTest, NothingIsAskedBeforeTheMap) {
  PlaceAskAgain rule;
  EXPECT_FALSE(rule.WasMapped());
  EXPECT_FALSE(rule.MayAsk(MonotonicTime{}));
}

TEST(PlaceAskAgainTest, UnderAWindowManagerTwiceWithinTheTimeAfterTheMap) {
  const MonotonicTime map = MonotonicTime{} + milliseconds(10000);
  PlaceAskAgain rule;
  rule.Mapped(true, map);
  EXPECT_TRUE(rule.HasWindowManager());
  EXPECT_TRUE(rule.MayAsk(map));
  rule.Asked();
  EXPECT_TRUE(rule.MayAsk(map + milliseconds(1499)));
  rule.Asked();
  EXPECT_FALSE(rule.MayAsk(map + milliseconds(100)))
      << "a refusing window manager has the last word";
}

TEST(PlaceAskAgainTest, NotPastTheTimeAfterTheMap) {
  const MonotonicTime map = MonotonicTime{} + milliseconds(10000);
  PlaceAskAgain rule;
  rule.Mapped(true, map);
  EXPECT_TRUE(rule.MayAsk(map + PlaceAskAgain::kWhile - milliseconds(1)));
  EXPECT_FALSE(rule.MayAsk(map + PlaceAskAgain::kWhile)) << "a user's drag later is left alone";
}

TEST(PlaceAskAgainTest, WithNoWindowManagerOnceAtMost) {
  const MonotonicTime map = MonotonicTime{} + milliseconds(10000);
  PlaceAskAgain rule;
  rule.Mapped(false, map);
  EXPECT_FALSE(rule.HasWindowManager());
  EXPECT_TRUE(rule.MayAsk(map));
  rule.Asked();
  EXPECT_FALSE(rule.MayAsk(map));
}

TEST(PlaceAskAgainTest, ALaterMapStartsNothingAnew) {
  const MonotonicTime map = MonotonicTime{} + milliseconds(10000);
  PlaceAskAgain rule;
  rule.Mapped(true, map);
  rule.Asked();
  rule.Asked();
  const MonotonicTime again = map + milliseconds(5000);
  rule.Mapped(true, again);
  EXPECT_FALSE(rule.MayAsk(again));
  rule.Asked();  // past its count: still nothing left
  EXPECT_FALSE(rule.MayAsk(again));
}

}  // namespace
}  // namespace fw
