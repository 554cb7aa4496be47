// A web view's page whose web process ended by itself: the engine's event
// handed to the crash budget (framework/CrashBudget.h), its answer carried out.

#include <string>

#include "framework/Report.h"
#include "framework/gtk/Callbacks.h"
#include "framework/gtk/EngineSettings.h"
#include "framework/gtk/GtkWebViewPeer.h"

namespace fw::gtk {

void GtkWebViewPeer::OnWebProcessTerminated(WebKitWebView*,
                                            WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    return;  // the program ended it on purpose
  }
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) {
    // The engine ended a page that took more than its share; that is the
    // page's crash, recovered and counted like any other.
    RecoverFromCrash("the page used more than " + std::to_string(ChosenWebProcessMemoryMiB()) +
                     " MiB of memory; its web process was ended");
    return;
  }
  RecoverFromCrash("the page's web process ended");
}

void GtkWebViewPeer::RecoverFromCrash(const std::string& what) {
  if (takeover_.Pending()) {
    // The page was being left anyway: what the program asked for is loaded,
    // and that is no reload to count.
    Report(what + "; loading what was asked for");
    Carry(takeover_.WebProcessCrashed());
    return;
  }
  switch (crashBudget_.Crashed(Clock::now())) {
    case CrashBudget::Answer::Reload:
      Report(what + "; reloading the page");
      reload_ = RunWhenIdle<&GtkWebViewPeer::reload_, &GtkWebViewPeer::ReloadPage>(this);
      break;
    case CrashBudget::Answer::GiveUp:
      Report(what + "; not reloading it any more");
      break;
  }
}

void GtkWebViewPeer::ReloadPage() { webkit_web_view_reload(View()); }

}  // namespace fw::gtk
