#include "framework/gtk/GtkWebViewPeer.h"

#include <cstdio>

#include "framework/Runtime.h"
#include "framework/gtk/Callbacks.h"
#include "framework/gtk/Downloads.h"
#include "framework/gtk/GtkRequestView.h"
#include "framework/gtk/NavigationActions.h"
#include "framework/gtk/PageRules.h"
#include "framework/gtk/WebEngine.h"

namespace fw::gtk {
namespace {

// The engine's own command for an Edit command; nil for one it has not.
const char* EngineEditingCommand(const std::string& command) {
  if (command == "EditCut") return WEBKIT_EDITING_COMMAND_CUT;
  if (command == "EditCopy") return WEBKIT_EDITING_COMMAND_COPY;
  if (command == "EditPaste") return WEBKIT_EDITING_COMMAND_PASTE;
  if (command == "EditSelectAll") return WEBKIT_EDITING_COMMAND_SELECT_ALL;
  return nullptr;
}

}  // namespace

// --- The viewer's own engine view --------------------------------------------

GtkWebViewPeer::GtkWebViewPeer(HTMLViewer& viewer, GtkWidget* placer, ClickGate& gate)
    : GtkControlPeerBase<WebViewPeer>(viewer, placer,
                                      webkit_web_view_new_with_context(SharedWebContext())),
      viewer_(viewer),
      gate_(gate) {
  GtkWidget* view = Widget();
  decidePolicy_ = Connect<&GtkWebViewPeer::OnDecidePolicy>(view, "decide-policy", this);
  loadChanged_ = Connect<&GtkWebViewPeer::OnLoadChanged>(view, "load-changed", this);
  loadFailed_ = Connect<&GtkWebViewPeer::OnLoadFailed>(view, "load-failed", this);
  create_ = Connect<&GtkWebViewPeer::OnCreate>(view, "create", this);
  terminated_ = Connect<&GtkWebViewPeer::OnWebProcessTerminated>(view, "web-process-terminated", this);
  // A dialog the page asks for while its handler fails is dismissed.
  scriptDialog_ = Connect<&GtkWebViewPeer::OnScriptDialog, TRUE>(view, "script-dialog", this);
  responsive_ = Connect<&GtkWebViewPeer::OnResponsiveChanged>(
      view, "notify::is-web-process-responsive", this);
  loading_ = Connect<&GtkWebViewPeer::OnLoadingChanged>(view, "notify::is-loading", this);
  WatchUserInput();
}

GtkWebViewPeer::~GtkWebViewPeer() {
  // The request views first: each may still point back at this viewer.
  requests_.clear();
  if (openDialog_ != nullptr) {
    webkit_script_dialog_unref(openDialog_);
  }
}

void GtkWebViewPeer::LoadURL(const std::string& url) {
  TakeOverFromPage({ProgramNavigation::Kind::Load, url});
}

void GtkWebViewPeer::GoBack() {
  if (webkit_web_view_can_go_back(View())) {
    TakeOverFromPage({ProgramNavigation::Kind::Back, {}});
  }
}

void GtkWebViewPeer::GoForward() {
  if (webkit_web_view_can_go_forward(View())) {
    TakeOverFromPage({ProgramNavigation::Kind::Forward, {}});
  }
}

gboolean GtkWebViewPeer::OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type) {
  // A target=_blank link asks for a new window here first; letting it go on
  // brings the "create" signal, where the request takes its road.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  const std::string uri = NavigationAddress(decision);
  // Only a navigation the user's own click (or key) started may become a
  // download; a redirect of it carries the gesture on.
  if (webkit_navigation_action_is_user_gesture(webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision)))) {
    GrantDownloadFromClick(view, uri);
  }
  const bool approved = !approved_.empty() && uri == approved_;
  approved_.clear();
  if (approved) {
    return FALSE;
  }
  // The handler may close the window and this peer with it; nothing of the
  // peer is touched after it.
  if (viewer_.PeerCancelLoad(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void GtkWebViewPeer::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) {
    loadAbandoned_ = false;
    takeoverStarted_ = true;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    // The page that was left is gone.
    takeover_.reset();
  } else if (event == WEBKIT_LOAD_FINISHED && !loadAbandoned_) {
    const char* uri = webkit_web_view_get_uri(view);
    viewer_.PeerDocumentComplete(uri != nullptr ? uri : "");
  }
}

gboolean GtkWebViewPeer::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error) {
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    loadAbandoned_ = true;
  } else {
    // The program's navigation ended in an error page: nothing is pending.
    takeover_.reset();
  }
  // The engine shows its own error page for every other failure.
  return FALSE;
}

bool GtkWebViewPeer::DoEditCommand(const std::string& command) {
  const char* engineCommand = EngineEditingCommand(command);
  if (engineCommand == nullptr) {
    return false;
  }
  webkit_web_view_execute_editing_command(View(), engineCommand);
  return true;
}

}  // namespace fw::gtk
