// A web view's page that holds much memory when the toolbar takes the view
// away from it.

#include <string>

#include "framework/EngineLimits.h"
#include "framework/Report.h"
#include "framework/gtk/EngineSettings.h"
#include "framework/gtk/GtkWebViewPeer.h"

namespace fw::gtk {

void GtkWebViewPeer::EndLargePageBeingLeft() {
  // The view's page is the only one with a web process of its own: the
  // hidden viewer never starts one, and request views share the page's.
  // (The name is cut to fifteen characters by the system.)
  const std::uint64_t held = DescendantsMemory("WebKitWebProces");
  if (!LeaveInFreshProcess(held, ChosenWebProcessMemoryMiB())) {
    return;
  }
  Report("the page being left held " + std::to_string(held / kMiB) +
         " MiB; its web process was ended to give them back");
  // Raises "web-process-terminated" with BY_API, which is no crash to
  // recover from; the navigation that follows starts a fresh process.
  webkit_web_view_terminate_web_process(View());
}

}  // namespace fw::gtk
