#include "framework/gtk/WebEngine.h"

#include <string>

#include "framework/DesktopFolders.h"
#include "framework/Identity.h"
#include "framework/gtk/Downloads.h"
#include "framework/gtk/EngineSettings.h"
#include "framework/gtk/GObjectPtr.h"
#include "framework/gtk/GlProbe.h"

namespace fw::gtk {
namespace {

GObjectPtr<WebKitWebContext> MakeContext() {
  // The folders were made when the backend started; when the desktop's
  // cannot hold them they lie in a private folder that is not kept.
  const DesktopFolders* folders = SettledDesktopFolders();
  const std::string dataFolder =
      folders != nullptr ? folders->engineData
                         : std::string(g_get_user_data_dir()) + "/" + kProgramName;
  const std::string cacheFolder =
      folders != nullptr ? folders->engineCache
                         : std::string(g_get_user_cache_dir()) + "/" + kProgramName;

  // What a site may store and a web process may use is bounded (EngineSettings.h).
  const EngineSettings limits = ChooseEngineSettings(dataFolder);
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::Adopt(webkit_website_data_manager_new(
      "base-data-directory", dataFolder.c_str(), "base-cache-directory", cacheFolder.c_str(),
      "origin-storage-ratio", limits.siteStorageRatio, "total-storage-ratio",
      limits.allSitesStorageRatio, nullptr));
  // A certificate the engine cannot trust ends the load; nobody may click
  // through it.
  webkit_website_data_manager_set_tls_errors_policy(manager.get(),
                                                    WEBKIT_TLS_ERRORS_POLICY_FAIL);
  gchar* cookieFile = g_build_filename(dataFolder.c_str(), "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookieFile,
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(cookieFile);

  auto context = GObjectPtr<WebKitWebContext>::Adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                   "memory-pressure-settings", limits.memory.get(), nullptr)));
  // Pages run in a sandboxed process; it must be asked for before the first
  // web process starts.
  webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_WEB_BROWSER);
  WatchDownloads(context.get());
  return context;
}

}  // namespace

WebKitWebContext* SharedWebContext() {
  // Kept for the life of the process, never released at exit: the engine's
  // processes end with ours, and its teardown has nothing to save by then.
  static WebKitWebContext* const context = [] {
    SettleEnginePainting();
    GObjectPtr<WebKitWebContext> made = MakeContext();
    return WEBKIT_WEB_CONTEXT(g_object_ref(made.get()));
  }();
  return context;
}

}  // namespace fw::gtk
