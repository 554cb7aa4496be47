#include "framework/gtk/GtkWebViewPeer.h"

#include "framework/NavigationSchemes.h"
#include "framework/Report.h"
#include "framework/Runtime.h"
#include "framework/gtk/Callbacks.h"
#include "framework/gtk/Downloads.h"
#include "framework/gtk/GtkRequestView.h"
#include "framework/gtk/NavigationActions.h"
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

GtkWebViewPeer::GtkWebViewPeer(HTMLViewer& viewer, GtkWidget* placer, GtkClickGate& gate)
    : GtkControlPeerBase<WebViewPeer>(viewer, placer,
                                      webkit_web_view_new_with_context(SharedWebContext())),
      viewer_(viewer),
      gate_(gate),
      dialogs_(View(), [this](DialogKind kind) { return TakeoverDialog(kind); }) {
  GtkWidget* view = Widget();
  WatchProgramResponses();
  decidePolicy_ = Connect<&GtkWebViewPeer::OnDecidePolicy>(view, "decide-policy", this);
  loadChanged_ = Connect<&GtkWebViewPeer::OnLoadChanged>(view, "load-changed", this);
  loadFailed_ = Connect<&GtkWebViewPeer::OnLoadFailed>(view, "load-failed", this);
  create_ = Connect<&GtkWebViewPeer::OnCreate>(view, "create", this);
  terminated_ = Connect<&GtkWebViewPeer::OnWebProcessTerminated>(view, "web-process-terminated", this);
  responsive_ = Connect<&GtkWebViewPeer::OnResponsiveChanged>(
      view, "notify::is-web-process-responsive", this);
  loading_ = Connect<&GtkWebViewPeer::OnLoadingChanged>(view, "notify::is-loading", this);
  contextMenu_ = Connect<&GtkWebViewPeer::OnContextMenu>(view, "context-menu", this);
  WatchUserInput();
}

GtkWebViewPeer::~GtkWebViewPeer() {
  // The request views first: each may still point back at this viewer.
  requests_.clear();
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

// --- Policy decisions ----------------------------------------------------------

gboolean GtkWebViewPeer::OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return DecideNavigation(view, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return DecideNewWindow(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return DecideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  return FALSE;
}

// A navigation of any of the view's frames: a link, a script, a form, a
// history step, or a server's redirect of one of these. Server redirects to
// most schemes come here as navigations of their own; a redirect to a file:
// address does not (the engine ends the web process before asking), and
// that is left to the engine.
gboolean GtkWebViewPeer::DecideNavigation(WebKitWebView* view,
                                          WebKitNavigationPolicyDecision* decision) {
  WebKitPolicyDecision* policy = WEBKIT_POLICY_DECISION(decision);
  // The toolbar's takeover is told of each navigation first: while it waits
  // for its own page, the shown page's navigations are refused.
  if (RefusedWhileTakingOver(policy)) {
    return TRUE;
  }
  const std::string uri = NavigationAddress(policy);
  // Only a navigation the user's own click (or key) started may become a
  // download, or bring a page with a crash budget of its own; a redirect of
  // it carries the gesture on.
  if (webkit_navigation_action_is_user_gesture(
          webkit_navigation_policy_decision_get_navigation_action(decision))) {
    GrantDownload(view, uri);
    crashBudget_.UserNavigation(uri, Clock::now());
  }
  const bool approved = !approved_.empty() && uri == approved_;
  approved_.clear();
  if (!approved) {
    // The handler may close the window and this peer with it; nothing of the
    // peer is touched after it.
    if (viewer_.PeerCancelLoad(uri)) {
      webkit_policy_decision_ignore(policy);
      return TRUE;
    }
  }
  // Whatever the window allowed, the view itself goes to web pages only.
  if (const auto refusal = RefusedNavigation(uri, NavigationTarget::AnyFrame)) {
    Report(*refusal);
    webkit_policy_decision_ignore(policy);
    return TRUE;
  }
  return FALSE;
}

// A target=_blank link asks for a new window here first; letting it go on
// brings the "create" signal, where the request takes its road.
gboolean GtkWebViewPeer::DecideNewWindow(WebKitNavigationPolicyDecision*) { return FALSE; }

// The engine cannot say which frame a navigation is for, but it can for a
// response: what the page made itself (data:, blob:) may fill its frames,
// never the view. Downloads are decided where they start (Downloads.cpp).
gboolean GtkWebViewPeer::DecideResponse(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    return FALSE;
  }
  const char* uri =
      webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  if (const auto refusal =
          RefusedNavigation(uri != nullptr ? uri : "", NavigationTarget::MainDocument)) {
    Report(*refusal);
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
  }
  return FALSE;
}

void GtkWebViewPeer::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event) {
  TakeoverLoadChanged(event);
  if (event == WEBKIT_LOAD_STARTED) {
    loadAbandoned_ = false;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    crashBudget_.Committed(uri != nullptr ? uri : "", Clock::now());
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
  }
  TakeoverLoadFailed(error);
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
