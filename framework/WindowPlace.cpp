#include "framework/WindowPlace.h"

namespace fw {

void WindowPlace::Placed(const Rect& bounds) {
  if (fullScreen_) return;
  current_ = bounds;
  currentAt_.reset();
  currentNormal_ = true;
  steady_ = bounds;
}

void WindowPlace::Settled(const Rect& bounds, MonotonicTime now) {
  // The place being left behind stood still long enough to be the window's
  // own, unless it was taken while the window was fullscreen.
  if (!fullScreen_ && currentNormal_ && (!currentAt_ || now - *currentAt_ >= kQuiet)) {
    steady_ = current_;
  }
  current_ = bounds;
  currentAt_ = now;
  currentNormal_ = !fullScreen_;
}

void WindowPlace::FullScreenChanged(bool fullScreen, MonotonicTime now) {
  if (fullScreen == fullScreen_) return;
  fullScreen_ = fullScreen;
  if (fullScreen) {
    const bool currentStood = !currentAt_ || now - *currentAt_ >= kQuiet;
    own_ = currentNormal_ && currentStood ? current_ : steady_;
  } else {
    // The window goes back to where it was; nothing newer has stood still.
    steady_ = own_;
  }
}

void PlaceAskAgain::Mapped(bool hasWindowManager, MonotonicTime now) {
  if (WasMapped()) return;
  hasWindowManager_ = hasWindowManager;
  left_ = hasWindowManager ? kTimes : 1;
  until_ = now + kWhile;
}

void PlaceAskAgain::Asked() {
  if (left_ > 0) --left_;
}

}  // namespace fw
