/*
 * Reads the request behind a WebKit navigation decision or new-window action, giving its address
 * or HTTP method and turning a missing one into "" or false.
 */
#include "framework/gtk/NavigationActions.h"

namespace fw::gtk {

WebKitURIRequest* NavigationRequest(WebKitPolicyDecision* decision) {
  return webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
}

std::string NavigationAddress(WebKitPolicyDecision* decision) {
  const char* uri = webkit_uri_request_get_uri(NavigationRequest(decision));
  return uri != nullptr ? uri : "";
}

bool IsPost(WebKitPolicyDecision* decision) {
  const char* method = webkit_uri_request_get_http_method(NavigationRequest(decision));
  // The method is compared without regard to ASCII case, so "post" counts as POST; a request with
  // no method is not a post.
  return method != nullptr && g_ascii_strcasecmp(method, "POST") == 0;
}

std::string ActionAddress(WebKitNavigationAction* action) {
  if (action == nullptr) return "";
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  // Unlike NavigationRequest, this checks each step, so a null action or request yields "".
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

}  // namespace fw::gtk
