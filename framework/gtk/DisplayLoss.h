#pragma once

namespace fw::gtk {

// From now on, losing the X display (the X server ended, the connection cut)
// ends the program with one line that says so, and status 1. Call once the
// toolkit has opened the display. `cleanUp` runs before the program ends so,
// to remove what the run made for itself.
void WatchDisplayLoss(void (*cleanUp)());

}  // namespace fw::gtk
