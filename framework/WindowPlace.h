#pragma once

#include <optional>

#include "framework/Backend.h"
#include "framework/Clock.h"

namespace fw {

// Which place is a window's own. It is where the window stands, except while
// it fills its screen: a page's fullscreen (or the window manager's) is no
// place the user gave the window, and the place from before it stays the
// window's own until it leaves fullscreen again.
//
// The toolkit does not say in one order that a window went fullscreen: some
// window managers report the new state and then the screen-sized geometry,
// others first move and resize the window (in more than one step) and only
// then report the state. So a geometry that settled less than kQuiet before
// the window was reported fullscreen counts as part of the change, and the
// own place is the last one that had stood still for longer.
class WindowPlace {
 public:
  static constexpr Duration kQuiet = std::chrono::milliseconds(250);

  explicit WindowPlace(const Rect& start) : current_(start), steady_(start) {}

  // The program put the window at `bounds` (before the toolkit reports it).
  // Ignored while the window is fullscreen: its own place stays as it was.
  void Placed(const Rect& bounds);
  // The toolkit reports the window settled at `bounds` at `now`.
  void Settled(const Rect& bounds, MonotonicTime now);
  // The toolkit reports that the window now fills its screen, or no longer.
  void FullScreenChanged(bool fullScreen, MonotonicTime now);

  bool FullScreen() const { return fullScreen_; }
  // The place outside fullscreen.
  Rect Own() const { return fullScreen_ ? own_ : current_; }

 private:
  Rect current_;
  // When current_ settled; unset for a place the program gave, which is
  // steady from the start.
  std::optional<MonotonicTime> currentAt_;
  // Whether current_ settled outside fullscreen.
  bool currentNormal_ = true;
  // The latest place that stood still outside fullscreen for kQuiet or more.
  Rect steady_;
  bool fullScreen_ = false;
  Rect own_;
};

// Whether a window asks the window manager once more for the place last set.
// Some window managers place a new window by their own rules however it is
// hinted (fluxbox puts one whose left or top edge is off the screen in the
// corner, metacity makes one as tall as the screen shorter by its title bar),
// yet grant the same place when it is asked for once the window is mapped.
// Their placement may come before or after the map is reported, so for a
// short while after it the place is asked for again whenever the window
// stands elsewhere, kTimes at most: a window manager that still refuses has
// the last word, and a user's drag soon after is left alone. With no window
// manager the window stands where it was asked to be, and any later move is
// someone else's: the place is asked for once at most, right after the map.
class PlaceAskAgain {
 public:
  static constexpr int kTimes = 2;
  static constexpr Duration kWhile = std::chrono::milliseconds(1500);

  // The window was first mapped at `now`; a later map changes nothing.
  void Mapped(bool hasWindowManager, MonotonicTime now);
  // Whether the window was ever mapped.
  bool WasMapped() const { return left_ >= 0; }
  // Whether a window manager placed the window when it was mapped.
  bool HasWindowManager() const { return hasWindowManager_; }
  // Whether the place may be asked for again at `now`.
  bool MayAsk(MonotonicTime now) const { return left_ > 0 && now < until_; }
  // The place was asked for again.
  void Asked();

 private:
  // Unmapped until the first map.
  int left_ = -1;
  bool hasWindowManager_ = false;
  MonotonicTime until_{};
};

}  // namespace fw
