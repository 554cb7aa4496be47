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

}  // namespace fw
