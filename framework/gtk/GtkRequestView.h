#pragma once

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
// the view is released. What the request may do while it waits, and when it
// is let go, is the viewer's NewWindowRequests rule; this view only tells it
// what the engine does and carries out its answers.
class GtkWebViewPeer::RequestView {
 public:
  using Step = NewWindowRequests::Step;

  RequestView(GtkWebViewPeer& owner, WebKitWebView* requester, NewWindowRequests::Id id)
      : owner_(owner),
        view_(GObjectPtr<GtkWidget>::Adopt(webkit_web_view_new_with_related_view(requester))),
        id_(id) {
    GtkWidget* view = view_.get();
    decide_ = Connect<&RequestView::OnDecidePolicy>(view, "decide-policy", this);
    create_ = Connect<&RequestView::OnCreate>(view, "create", this);
    close_ = Connect<&RequestView::OnClose>(view, "close", this);
    terminated_ = Connect<&RequestView::OnWebProcessTerminated>(view, "web-process-terminated", this);
    openerLoad_ = Connect<&RequestView::OnOpenerLoad>(requester, "load-changed", this);
  }
  ~RequestView() {
    Rules().Forget(id_, "the window closed before the page named an address");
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
  NewWindowRequests::Id Id() const { return id_; }

  // The rule let the request go or gave it its address: the view is
  // released soon, and the address opened.
  void Carry(const NewWindowRequests::Answer& answer) {
    if (answer.step == Step::HandOn) address_ = answer.address;
    if (answer.step == Step::HandOn || answer.step == Step::LetGo) Settle();
  }

 private:
  NewWindowRequests& Rules() { return owner_.newWindowRequests_; }

  gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      const NewWindowRequests::Answer answer =
          Rules().Navigation(id_, NavigationAddress(decision), IsPost(decision));
      if (answer.step == Step::Show) {
        return FALSE;
      }
      webkit_policy_decision_ignore(decision);
      Carry(answer);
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

  void OnClose(WebKitWebView*) {
    LetGo("the page closed the window before it named an address");
  }

  void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason) {
    LetGo("the page's web process ended before it named an address");
  }

  // The opening page is gone once another page is committed in its view; no
  // one is left who could name the address.
  void OnOpenerLoad(WebKitWebView*, WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_COMMITTED) {
      Carry(Rules().OpenerLeft(id_));
    }
  }

  void LetGo(const char* why) {
    if (!Rules().Waiting(id_)) return;
    Rules().LetGo(id_, why);
    Settle();
  }

  // The engine is still inside the call that settled the request, so the
  // view is let go from the main loop, never from its own signal.
  void Settle() {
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
  NewWindowRequests::Id id_;
  std::string address_;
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
