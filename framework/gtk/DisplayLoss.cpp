#include "framework/gtk/DisplayLoss.h"

#include <gdk/gdkx.h>
#include <unistd.h>

#include <string>

#include "framework/Report.h"
#include "framework/gtk/Callbacks.h"

namespace fw::gtk {
namespace {

// What the program asked to be done before it ends this way.
void (*theCleanUp)() = nullptr;

// Nothing of the window can be read or closed any more: its place from this
// run is lost, and no file is touched, so the place saved at the last close
// is the one the next start comes back to.
int ReportDisplayLost(Display* display) {
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  Report("lost the display" + (name != nullptr ? " " + std::string(name) : std::string()) +
         "; ending without saving the window's place (the place saved before is kept)");
  return 0;
}

// The engine may be starting a process just as the display goes (a web
// process that ended with it, started again), and its launcher then makes a
// folder after the first pass: a few passes a moment apart take that too.
int CallCleanUp() {
  constexpr int kPasses = 4;
  for (int pass = 0; pass < kPasses; ++pass) {
    if (pass > 0) g_usleep(100 * 1000);
    theCleanUp();
  }
  return 0;
}

// Xlib's handler of a lost connection, which must not return to Xlib. The
// toolkit's own ends the program with status 1 and no word of why; this one
// says why first.
int OnDisplayLost(Display* display) {
  Guarded<&ReportDisplayLost>(display);
  // Folders this run made for itself (a private stand-in for an unusable
  // desktop folder, the sandbox's) go as at a normal end: the window is gone,
  // but the file system is still there.
  if (theCleanUp != nullptr) Guarded<&CallCleanUp>();
  _exit(1);
}

}  // namespace

void WatchDisplayLoss(void (*cleanUp)()) {
  theCleanUp = cleanUp;
  // Only on X11: the program asks the toolkit for that backend alone.
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    XSetIOErrorHandler(&OnDisplayLost);
  }
}

}  // namespace fw::gtk
