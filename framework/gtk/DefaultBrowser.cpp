#include "framework/gtk/DefaultBrowser.h"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

#include "framework/Values.h"
#include "framework/gtk/Callbacks.h"
#include "framework/gtk/GObjectPtr.h"
#include "framework/gtk/SandboxBuses.h"

namespace fw::gtk {
namespace {

// What is needed to tell of a browser's end: kept from its start until then.
struct StartedBrowser {
  std::string browser;
  BrowserTroubleHandler trouble;
};

void BrowserEnded(GPid pid, gint status, gpointer data) {
  g_spawn_close_pid(pid);
  const auto* started = static_cast<const StartedBrowser*>(data);
  if (std::optional<std::string> how = ProcessEndTrouble(status)) {
    started->trouble({BrowserTrouble::Kind::Ended, started->browser, *how});
  }
}

// Called by GIO for each process it starts, before the launch returns. The
// process is the program's own child and is not reaped by GIO: the watch
// reaps it when it ends and hears its status.
void BrowserStarted(GDesktopAppInfo*, GPid pid, gpointer data) {
  const auto* launch = static_cast<const StartedBrowser*>(data);
  auto* watched = new StartedBrowser(*launch);
  g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, Guarded<&BrowserEnded>, watched,
                         [](gpointer owned) noexcept { delete static_cast<StartedBrowser*>(owned); });
}

std::string TakeMessage(GError* error) {
  std::string message = error != nullptr ? error->message : "the launch failed";
  g_clear_error(&error);
  return message;
}

}  // namespace

void LaunchDefaultBrowser(const std::string& url, BrowserTroubleHandler trouble) {
  char* parsed = g_uri_parse_scheme(url.c_str());
  const std::string scheme = parsed != nullptr ? parsed : "";
  g_free(parsed);
  auto app = GObjectPtr<GAppInfo>::Adopt(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  if (!app) {
    trouble({BrowserTrouble::Kind::NoBrowser, {}, scheme});
    return;
  }
  const char* displayName = g_app_info_get_display_name(app.get());
  const StartedBrowser launch{displayName != nullptr ? displayName : "", trouble};

  // The display's own launch context tells the new window where to appear
  // and lets the desktop show that a program is starting.
  GdkDisplay* display = gdk_display_get_default();
  auto context = GObjectPtr<GAppLaunchContext>::Adopt(
      display != nullptr ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display))
                         : g_app_launch_context_new());
  // The browser is given the desktop's own buses, not this run's stand-ins.
  RestoreDesktopBuses(context.get());
  GList uris{};
  uris.data = const_cast<char*>(url.c_str());
  GError* error = nullptr;
  bool launched;
  if (G_IS_DESKTOP_APP_INFO(app.get())) {
    // Started as a child of ours, so that its exit status can be heard. A
    // browser that the desktop starts over D-Bus is no child of ours; its
    // trouble, if any, stays its own.
    launched = g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(app.get()), &uris, context.get(),
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
        nullptr, Guarded<&BrowserStarted>, const_cast<StartedBrowser*>(&launch), &error);
  } else {
    launched = g_app_info_launch_uris(app.get(), &uris, context.get(), &error);
  }
  if (!launched) {
    trouble({BrowserTrouble::Kind::NotStarted, launch.browser, TakeMessage(error)});
  }
}

}  // namespace fw::gtk
