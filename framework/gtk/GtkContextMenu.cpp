// The view's context menu. The engine's own download items would start a
// download that no click on the page asked for, which the download rule
// refuses; they are the user's own requests all the same. So each becomes the
// program's own item, which grants its address and starts the download from
// this process. A page cannot reach these items: only the user's pick from
// the menu activates them.

#include <iterator>

#include "framework/Values.h"
#include "framework/gtk/Callbacks.h"
#include "framework/gtk/Downloads.h"
#include "framework/gtk/GtkWebViewPeer.h"

namespace fw::gtk {
namespace {

struct DownloadItem {
  WebKitContextMenuAction action;
  const char* label;
  const gchar* (*address)(WebKitHitTestResult*);
};

const DownloadItem kDownloadItems[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, "Download Linked File",
     &webkit_hit_test_result_get_link_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, "Save Image As",
     &webkit_hit_test_result_get_image_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, "Download Video",
     &webkit_hit_test_result_get_media_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, "Download Audio",
     &webkit_hit_test_result_get_media_uri},
};

const DownloadItem* DownloadItemOf(WebKitContextMenuItem* item) {
  const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
  for (const DownloadItem& known : kDownloadItems) {
    if (known.action == action) return &known;
  }
  return nullptr;
}

}  // namespace

gboolean GtkWebViewPeer::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                       WebKitHitTestResult* hit) {
  if (!menuDownload_) {
    menuDownload_ = GObjectPtr<GSimpleAction>::Adopt(
        g_simple_action_new("fw-download", G_VARIANT_TYPE_STRING));
    menuDownloadActivate_ =
        Connect<&GtkWebViewPeer::OnMenuDownload>(menuDownload_.get(), "activate", this);
  }
  guint position = 0;
  for (GList* link = webkit_context_menu_get_items(menu); link != nullptr; ++position) {
    auto* item = static_cast<WebKitContextMenuItem*>(link->data);
    link = link->next;  // the item may be removed below
    const DownloadItem* download = DownloadItemOf(item);
    if (download == nullptr) continue;
    const gchar* address = download->address(hit);
    webkit_context_menu_remove(menu, item);
    // Only a web address is fetched; what a page made itself (data:, blob:)
    // is not offered.
    if (address == nullptr || !IsAddressForDefaultBrowser(address)) {
      --position;
      continue;
    }
    webkit_context_menu_insert(
        menu,
        webkit_context_menu_item_new_from_gaction(G_ACTION(menuDownload_.get()), download->label,
                                                  g_variant_new_string(address)),
        static_cast<gint>(position));
  }
  return FALSE;  // the engine shows the menu
}

void GtkWebViewPeer::OnMenuDownload(GSimpleAction*, GVariant* address) {
  if (address == nullptr || !g_variant_is_of_type(address, G_VARIANT_TYPE_STRING)) return;
  DownloadForUser(View(), g_variant_get_string(address, nullptr));
}

}  // namespace fw::gtk
