// A web view's page whose web process ended by itself.

#include <cstdio>
#include <string>

#include "framework/Report.h"
#include "framework/gtk/Callbacks.h"
#include "framework/gtk/EngineSettings.h"
#include "framework/gtk/GtkWebViewPeer.h"

namespace fw::gtk {
namespace {

// How often the web process may die by itself within a minute before the view
// stops reloading its page.
constexpr std::size_t kCrashReloadsPerMinute = 3;
constexpr gint64 kMinute = 60 * G_USEC_PER_SEC;

}  // namespace

void GtkWebViewPeer::OnWebProcessTerminated(WebKitWebView*,
                                            WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    return;  // the program ended it on purpose
  }
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) {
    // The engine ended a page that took more than its share; that is the
    // page's crash, recovered and counted like any other.
    Report("the page used more than " + std::to_string(ChosenWebProcessMemoryMiB()) +
           " MiB of memory; its web process was ended");
  }
  RecoverFromCrash();
}

void GtkWebViewPeer::RecoverFromCrash() {
  if (takeover_) {
    // The page was being left anyway: what the program asked for is loaded,
    // not the old page again, and that is no reload to count.
    std::fprintf(stderr, "tambourin: the page's web process ended; loading what was asked for\n");
    takeoverStarted_ = false;
    reload_ = RunWhenIdle<&GtkWebViewPeer::reload_, &GtkWebViewPeer::ResumeTakeover>(this);
    return;
  }
  const gint64 now = g_get_monotonic_time();
  while (!crashTimes_.empty() && now - crashTimes_.front() > kMinute) {
    crashTimes_.pop_front();
  }
  if (crashTimes_.size() >= kCrashReloadsPerMinute) {
    std::fprintf(stderr,
                 "tambourin: the page's web process ended again; not reloading it any more\n");
    return;
  }
  crashTimes_.push_back(now);
  std::fprintf(stderr, "tambourin: the page's web process ended; reloading the page\n");
  reload_ = RunWhenIdle<&GtkWebViewPeer::reload_, &GtkWebViewPeer::ReloadPage>(this);
}

void GtkWebViewPeer::ResumeTakeover() {
  if (takeover_) {
    StartNavigation(*takeover_);
  }
}

void GtkWebViewPeer::ReloadPage() { webkit_web_view_reload(View()); }

}  // namespace fw::gtk
