#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace fw::gtk {

// What the engine tells of a navigation, read the same way by every view.
WebKitURIRequest* NavigationRequest(WebKitPolicyDecision* decision);
// The address a navigation decision is about; "" when the engine gives none.
std::string NavigationAddress(WebKitPolicyDecision* decision);
// Whether the navigation sends a form's data.
bool IsPost(WebKitPolicyDecision* decision);
// The address a page's new-window request names; "" for window.open().
std::string ActionAddress(WebKitNavigationAction* action);

}  // namespace fw::gtk
