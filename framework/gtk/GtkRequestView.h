#pragma once

#include <cstdio>
#include <string>

#include "framework/gtk/GtkWebViewPeer.h"
#include "framework/gtk/NavigationActions.h"
#include "framework/gtk/PageDialogs.h"

namespace fw::gtk {

// A page's request for a new window gets an engine view of its own, made for
// the request and never shown. It is related to the page's view, so it lives
// in that page's web process and costs no process of its own. The first real
// address that view is asked to open is handed to the viewer that took the
// request, which puts it to its own CancelLoad like any other address; then
// the view is released. A blank request (window.open() whose address the page
// sets later) waits for as long as the page that opened it is shown, since
// only that page can still name the address. Every request that ends without
// an address says so on stderr.
class GtkWebViewPeer::RequestView {
 public:
  RequestView(GtkWebViewPeer& owner, WebKitWebView* requester, std::string declared)
      : owner_(owner),
        view_(GObjectPtr<GtkWidget>::Adopt(webkit_web_view_new_with_related_view(requester))),
        declared_(std::move(declared)) {
    GtkWidget* view = view_.get();
    decide_ = Connect<&RequestView::OnDecidePolicy>(view, "decide-policy", this);
    create_ = Connect<&RequestView::OnCreate>(view, "create", this);
    close_ = Connect<&RequestView::OnClose>(view, "close", this);
    terminated_ = Connect<&RequestView::OnWebProcessTerminated>(view, "web-process-terminated", this);
    openerLoad_ = Connect<&RequestView::OnOpenerLoad>(requester, "load-changed", this);
  }
  ~RequestView() {
    if (!Settled()) {
      Lost("the window closed before the page named an address");
    }
    decide_.Disconnect();
    create_.Disconnect();
    close_.Disconnect();
    terminated_.Disconnect();
    openerLoad_.Disconnect();
    gtk_widget_destroy(view_.get());
  }
  RequestView(const RequestView&) = delete;
  RequestView& operator=(const RequestView&) = delete;

  GtkWidget* Widget() const { return view_.get(); }
  // Settled: it has its address or has been let go, and is released soon.
  bool Settled() const { return settled_; }

  // Lets a request go that is still waiting for its address.
  void Drop(const char* why) {
    if (Settled()) return;
    Lost(why);
    Settle();
  }

 private:
  gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      const std::string uri = NavigationAddress(decision);
      // window.open() without an address shows a blank page first and is
      // given its address afterwards; the blank page is no request.
      if (IsBlankPage(uri) && !Settled()) {
        return FALSE;
      }
      webkit_policy_decision_ignore(decision);
      if (Settled()) {
        return TRUE;
      }
      // The browser is given an address only; it would ask for the form's
      // address without the data the user sent, as a different request.
      if (IsPost(decision)) {
        Drop("a form that sends data cannot be handed to the browser");
        return TRUE;
      }
      address_ = uri;
      Settle();
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  // A page in a request view cannot open windows of its own; what it asks
  // for counts against the click that opened it.
  GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*) {
    owner_.gate_.Refuse();
    return nullptr;
  }

  void OnClose(WebKitWebView*) { Drop("the page closed the window before it named an address"); }

  void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason) {
    Drop("the page's web process ended before it named an address");
  }

  // The opening page is gone once another page is committed in its view; no
  // one is left who could name the address.
  void OnOpenerLoad(WebKitWebView*, WebKitLoadEvent event) {
    if (event != WEBKIT_LOAD_COMMITTED || Settled()) return;
    if (!IsBlankPage(declared_)) {
      // The request named its address from the start; that one stands.
      address_ = declared_;
      Settle();
      return;
    }
    Drop("the page that opened it was left before it named an address");
  }

  static void Lost(const char* why) {
    std::fprintf(stderr, "tambourin: a new-window request handed no address on: %s\n", why);
  }

  // The engine is still inside the call that settled the request, so the
  // view is let go from the main loop, never from its own signal.
  void Settle() {
    settled_ = true;
    if (!release_.Active()) {
      release_ = RunWhenIdle<&RequestView::release_, &RequestView::OnSettled>(this);
    }
  }

  void OnSettled() {
    GtkWebViewPeer& owner = owner_;
    const std::string address = address_;
    owner.ReleaseRequestView(this);  // deletes the request
    if (!address.empty()) {
      owner.OpenRequestedAddress(address);
    }
  }

  GtkWebViewPeer& owner_;
  GObjectPtr<GtkWidget> view_;
  // What the request named when the page made it; empty for window.open().
  std::string declared_;
  std::string address_;
  bool settled_ = false;
  SignalConnection decide_;
  SignalConnection create_;
  SignalConnection close_;
  SignalConnection terminated_;
  SignalConnection openerLoad_;
  SourceId release_;
  // Never shown: its page's dialogs are dismissed and its print refused.
  PageDialogs dialogs_{WEBKIT_WEB_VIEW(view_.get())};
};

}  // namespace fw::gtk
