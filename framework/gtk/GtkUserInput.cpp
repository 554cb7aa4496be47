// The user's presses on a page, as its own web process reports them.

#include "framework/gtk/Callbacks.h"
#include "framework/gtk/GtkWebViewPeer.h"

namespace fw::gtk {
namespace {

// The script world and message through which a page's web process tells of
// the user's presses.
#define INPUT_MESSAGE "fwUserInput"
constexpr char kInputMessage[] = INPUT_MESSAGE;
constexpr char kInputWorld[] = "fw-user-input";

}  // namespace

void GtkWebViewPeer::WatchUserInput() {
  // The press is reported by the page's own web process, in a script world
  // of ours that the page cannot see, so that it reaches this process in
  // order with the page's requests that follow it. A press seen in GTK could
  // be counted long before a busy page gets to it. Only the engine's trusted
  // events count; a page cannot make those up.
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(View());
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kInputMessage,
                                                                       kInputWorld);
  static const char kWatch[] =
      "(function () {"
      "  var report = function (e) {"
      "    if (e.isTrusted && !e.repeat) window.webkit.messageHandlers." INPUT_MESSAGE
      ".postMessage(0);"
      "  };"
      "  window.addEventListener('pointerdown', report, true);"
      "  window.addEventListener('keydown', report, true);"
      "})();";
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kWatch, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kInputWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  userInput_ = Connect<&GtkWebViewPeer::OnUserInput>(
      manager, "script-message-received::" INPUT_MESSAGE, this);
}

void GtkWebViewPeer::OnUserInput(WebKitUserContentManager*, JSCValue*) {
  gate_.UserInput();
}

}  // namespace fw::gtk
