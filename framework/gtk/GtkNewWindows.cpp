// A page's requests for new windows: the engine view each one gets, and the
// address it hands on.

#include "framework/NavigationSchemes.h"
#include "framework/Report.h"
#include "framework/gtk/GtkRequestView.h"
#include "framework/gtk/NavigationActions.h"

namespace fw::gtk {

GtkWidget* GtkWebViewPeer::OnCreate(WebKitWebView* view, WebKitNavigationAction* action) {
  // Refused here, the request costs no engine view and reaches no handler:
  // the page's window.open answers null, as under the engine's popup rule.
  if (!gate_.Admit()) {
    // A page still asking for windows has not taken the program's navigation.
    EndUnansweringPageSoon();
    return nullptr;
  }
  std::shared_ptr<HTMLViewer> target = viewer_.PeerNewWindow();
  auto* targetPeer = target ? dynamic_cast<GtkWebViewPeer*>(target->WebPeer()) : nullptr;
  if (targetPeer == nullptr) {
    Report("a new-window request handed no address on: no view takes new windows");
    return nullptr;  // the request is dropped and nothing opens
  }
  return targetPeer->TakeNewWindowRequest(view, ActionAddress(action));
}

GtkWidget* GtkWebViewPeer::TakeNewWindowRequest(WebKitWebView* requester,
                                                const std::string& declared) {
  const NewWindowRequests::Taken taken = newWindowRequests_.Take(declared);
  // The views of the requests let go to make room are released soon.
  for (const auto& request : requests_) {
    for (const NewWindowRequests::Id id : taken.letGo) {
      if (request->Id() == id) request->Carry({NewWindowRequests::Step::LetGo, {}});
    }
  }
  requests_.push_back(std::make_unique<RequestView>(*this, requester, taken.id));
  return requests_.back()->Widget();
}

void GtkWebViewPeer::OpenRequestedAddress(const std::string& address) {
  // The handler may close the window and this peer with it.
  std::shared_ptr<RectControl> keep = viewer_.shared_from_this();
  if (viewer_.PeerCancelLoad(address) || keep->Peer() != this) {
    return;
  }
  // What the viewer's handler allowed is still only a web page's address.
  if (const auto refusal = RefusedNavigation(address, NavigationTarget::MainDocument)) {
    Report(*refusal);
    return;
  }
  approved_ = address;
  webkit_web_view_load_uri(View(), address.c_str());
}

void GtkWebViewPeer::ReleaseRequestView(RequestView* request) {
  requests_.remove_if([request](const auto& held) { return held.get() == request; });
}
}  // namespace fw::gtk
