// The toolbar's navigation taking over from the shown page: the engine's
// events handed to the takeover rule, and its answers carried out. The rule
// itself (framework/Takeover.h) decides; nothing is decided here.

#include <algorithm>
#include <chrono>

#include "framework/gtk/Callbacks.h"
#include "framework/gtk/GtkWebViewPeer.h"
#include "framework/gtk/NavigationActions.h"

namespace fw::gtk {

void GtkWebViewPeer::TakeOverFromPage(const ProgramNavigation& navigation) {
  const PageState page{
      .seenByUser = IsSeenByUser(View()),
      .responsive = webkit_web_view_get_is_web_process_responsive(View()) != FALSE,
      .refusingWindowsLately = gate_.RefusingLately(),
  };
  const TakeoverAnswer answer = takeover_.Asked(navigation, page, Clock::now());
  if (!takeover_.Pending()) {
    // A view nobody sees: the navigation is made with nothing to take over.
    if (answer.startNavigation) StartNavigation(navigation);
    return;
  }
  // A page that holds much memory gives it back before the next one loads.
  EndLargePageBeingLeft();
  Carry(answer);
}

void GtkWebViewPeer::StartNavigation(const ProgramNavigation& navigation) {
  switch (navigation.kind) {
    case ProgramNavigation::Kind::Load:
      webkit_web_view_load_uri(View(), navigation.url.c_str());
      break;
    case ProgramNavigation::Kind::Back:
      webkit_web_view_go_back(View());
      break;
    case ProgramNavigation::Kind::Forward:
      webkit_web_view_go_forward(View());
      break;
  }
}

void GtkWebViewPeer::Carry(const TakeoverAnswer& answer) {
  if (answer.cancelCrashReload) {
    reload_.Remove();
  }
  if (answer.closeDialog) {
    dialogs_.TakeDown();
  }
  if (answer.endWebProcess) {
    // Raises "web-process-terminated" with BY_API, which is no crash to
    // recover from: the rule has the navigation made again instead.
    webkit_web_view_terminate_web_process(View());
    Carry(takeover_.WebProcessEndedByProgram());
  }
  if (answer.startNavigation && takeover_.Navigation()) {
    // A copy: starting it may end the takeover from inside the engine.
    const ProgramNavigation navigation = *takeover_.Navigation();
    StartNavigation(navigation);
  }
  // The process is ended and navigations made again from the main loop,
  // never from inside the engine's own signal.
  if (answer.callSoon && !takeoverSoon_.Active()) {
    takeoverSoon_ = RunWhenIdle<&GtkWebViewPeer::takeoverSoon_, &GtkWebViewPeer::OnTakeoverSoon>(this);
  }
  if (answer.wakeAt) {
    using std::chrono::milliseconds;
    const auto wait = std::chrono::ceil<milliseconds>(*answer.wakeAt - Clock::now());
    takeoverWake_ = RunAfter<&GtkWebViewPeer::takeoverWake_, &GtkWebViewPeer::OnTakeoverWake>(
        static_cast<guint>(std::max<milliseconds::rep>(wait.count(), 0)), this);
  }
}

void GtkWebViewPeer::OnTakeoverSoon() { Carry(takeover_.Soon()); }

void GtkWebViewPeer::OnTakeoverWake() { Carry(takeover_.Wake(Clock::now())); }

bool GtkWebViewPeer::RefusedWhileTakingOver(WebKitPolicyDecision* decision) {
  if (!takeover_.Pending()) {
    return false;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const fw::NavigationRequest request{
      .url = NavigationAddress(decision),
      .isRedirect = webkit_navigation_action_is_redirect(action) != FALSE,
      .isBackForward =
          webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD,
  };
  const TakeoverAnswer answer = takeover_.NavigationDecided(request);
  if (answer.refuseNavigation) {
    webkit_policy_decision_ignore(decision);
  }
  Carry(answer);
  return answer.refuseNavigation;
}

void GtkWebViewPeer::WatchProgramResponses() {
  // Connected ahead of the view's policy entry, which may end the emission.
  responseSeen_ = Connect<&GtkWebViewPeer::OnResponseDecision>(View(), "decide-policy", this);
}

gboolean GtkWebViewPeer::OnResponseDecision(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_main_frame_main_resource(response)) {
    // What the engine would download rather than show.
    char* disposition = nullptr;
    SoupMessageHeaders* headers =
        webkit_uri_response_get_http_headers(webkit_response_policy_decision_get_response(response));
    const bool attachment = headers != nullptr &&
                            soup_message_headers_get_content_disposition(headers, &disposition,
                                                                         nullptr) &&
                            g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    takeover_.ResponseArrived(!attachment &&
                              webkit_response_policy_decision_is_mime_type_supported(response));
  }
  return FALSE;  // only watched; decided elsewhere
}

void GtkWebViewPeer::TakeoverLoadChanged(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) {
    const char* uri = webkit_web_view_get_uri(View());
    takeover_.LoadStarted(uri != nullptr ? uri : "");
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    // The user is on the page the toolbar asked for: its crash budget is its own.
    if (takeover_.LoadCommitted().programPageShown) {
      crashBudget_.NewPage();
    }
  }
}

void GtkWebViewPeer::TakeoverLoadFailed(const GError* error) {
  Takeover::LoadFailure failure = Takeover::LoadFailure::Failed;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    failure = Takeover::LoadFailure::Cancelled;
  } else if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                             WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    failure = Takeover::LoadFailure::Interrupted;
  }
  Carry(takeover_.LoadFailed(failure));
}

DialogAnswer GtkWebViewPeer::TakeoverDialog(DialogKind kind) {
  const TakeoverAnswer answer = takeover_.DialogRequested(kind);
  Carry(answer);
  return answer.dialog;
}

void GtkWebViewPeer::EndUnansweringPageSoon() { Carry(takeover_.WindowRequestRefused()); }

void GtkWebViewPeer::OnResponsiveChanged(GObject* view, GParamSpec*) {
  if (!webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view))) {
    Carry(takeover_.Unresponsive());
  }
}

// A web process that ended leaves the view without an address, and is no
// end of a load to tell of.
void GtkWebViewPeer::OnLoadingChanged(GObject*, GParamSpec*) {
  const char* uri = webkit_web_view_get_uri(View());
  if (!webkit_web_view_is_loading(View()) && uri != nullptr && *uri != '\0') {
    Carry(takeover_.LoadingStopped(Clock::now()));
  }
}

}  // namespace fw::gtk
