// A page's requests for new windows: the engine view each one gets, and the
// address it hands on.

#include <cstdio>

#include "framework/gtk/GtkRequestView.h"
#include "framework/gtk/NavigationActions.h"

namespace fw::gtk {
namespace {

// How many new-window requests may wait for their address at one time. A
// page can open blank windows one click after another and keep each waiting;
// past this the oldest is let go, so their engine views stay few.
constexpr std::size_t kMaxWaitingRequests = 4;

}  // namespace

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
    std::fprintf(stderr, "tambourin: a new-window request handed no address on: "
                         "no view takes new windows\n");
    return nullptr;  // the request is dropped and nothing opens
  }
  return targetPeer->TakeNewWindowRequest(view, ActionAddress(action));
}

GtkWidget* GtkWebViewPeer::TakeNewWindowRequest(WebKitWebView* requester,
                                                const std::string& declared) {
  std::size_t waiting = 0;
  for (const auto& request : requests_) {
    waiting += request->Settled() ? 0 : 1;
  }
  for (const auto& request : requests_) {
    if (waiting < kMaxWaitingRequests) break;
    if (!request->Settled()) {
      request->Drop("too many new-window requests were waiting; the oldest was let go");
      --waiting;
    }
  }
  requests_.push_back(std::make_unique<RequestView>(*this, requester, declared));
  return requests_.back()->Widget();
}

void GtkWebViewPeer::OpenRequestedAddress(const std::string& address) {
  // The handler may close the window and this peer with it.
  std::shared_ptr<RectControl> keep = viewer_.shared_from_this();
  if (viewer_.PeerCancelLoad(address) || keep->Peer() != this) {
    return;
  }
  approved_ = address;
  webkit_web_view_load_uri(View(), address.c_str());
}

void GtkWebViewPeer::ReleaseRequestView(RequestView* request) {
  requests_.remove_if([request](const auto& held) { return held.get() == request; });
}
}  // namespace fw::gtk
