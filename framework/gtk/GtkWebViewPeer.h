#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "framework/CrashBudget.h"
#include "framework/NewWindowRequests.h"
#include "framework/Takeover.h"
#include "framework/gtk/GtkClickGate.h"
#include "framework/gtk/GtkControlPeer.h"
#include "framework/gtk/PageDialogs.h"

namespace fw::gtk {

class GtkWindowPeer;

// An HTMLViewer shown by a WebKitWebView of the shared engine context.
class GtkWebViewPeer : public GtkControlPeerBase<WebViewPeer> {
 public:
  // `gate` is the program's one gate for new-window requests; it outlives
  // every peer.
  GtkWebViewPeer(HTMLViewer& viewer, GtkWidget* placer, GtkClickGate& gate);
  ~GtkWebViewPeer() override;

  void LoadURL(const std::string& url) override;
  void GoBack() override;
  void GoForward() override;
  bool DoEditCommand(const std::string& command) override;

  WebKitWebView* View() const { return WEBKIT_WEB_VIEW(Widget()); }
 private:
  // The real-window tests read what the peer holds; it is defined in their
  // code alone.
  friend struct GtkWebViewPeerProbe;
  class RequestView;

  // Every policy decision comes here and goes to the short function of its
  // kind; each answers TRUE when it has decided.
  gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type);
  gboolean DecideNavigation(WebKitWebView* view, WebKitNavigationPolicyDecision* decision);
  gboolean DecideNewWindow(WebKitNavigationPolicyDecision* decision);
  gboolean DecideResponse(WebKitResponsePolicyDecision* decision);
  // The view's context menu: its download items become the program's own.
  gboolean OnContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit);
  void OnMenuDownload(GSimpleAction* action, GVariant* address);
  void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event);
  gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error);
  GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action);
  void OnUserInput(WebKitUserContentManager* manager, JSCValue* value);
  void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason);
  void OnResponsiveChanged(GObject* view, GParamSpec*);
  void OnLoadingChanged(GObject* view, GParamSpec*);

  // A navigation the program asked for (a toolbar button's) wins over
  // whatever the shown page is doing; the takeover rule says how.
  void TakeOverFromPage(const ProgramNavigation& navigation);
  void StartNavigation(const ProgramNavigation& navigation);
  // Carries out what the takeover rule answered.
  void Carry(const TakeoverAnswer& answer);
  void OnTakeoverSoon();
  void OnTakeoverWake();
  // What the takeover rule hears of the view's loads and navigations. The
  // navigation hook answers whether the navigation was refused.
  bool RefusedWhileTakingOver(WebKitPolicyDecision* decision);
  void TakeoverLoadChanged(WebKitLoadEvent event);
  void TakeoverLoadFailed(const GError* error);
  DialogAnswer TakeoverDialog(DialogKind kind);
  void WatchProgramResponses();
  gboolean OnResponseDecision(WebKitWebView* view, WebKitPolicyDecision* decision,
                              WebKitPolicyDecisionType type);
  // A page still asking for windows has not taken the program's navigation.
  // Ends the page's web process when it holds so much memory that the next
  // page should start in a fresh one (GtkWebViewMemory.cpp).
  void EndLargePageBeingLeft();
  void EndUnansweringPageSoon();

  // Makes the engine view that takes a page's new-window request on this
  // viewer's behalf; `requester` is the view whose page asked, `declared`
  // the address the request names from the start (empty for a blank one).
  GtkWidget* TakeNewWindowRequest(WebKitWebView* requester, const std::string& declared);
  void ReleaseRequestView(RequestView* request);
  // Opens the address a request view settled on: CancelLoad first, and only
  // an address it allows reaches this viewer's engine view.
  void OpenRequestedAddress(const std::string& address);
  // The page's web process ended by its own doing; `what` begins the one
  // line the user reads ("the page's web process ended"). While the program's
  // navigation is pending that is made again; otherwise the page is reloaded
  // within its crash budget.
  void RecoverFromCrash(const std::string& what);
  void ReloadPage();
  // Has the page's web process report each press of a mouse button or key.
  void WatchUserInput();

  HTMLViewer& viewer_;
  std::list<std::unique_ptr<RequestView>> requests_;
  // Which of those still wait for their address, and what each may do.
  NewWindowRequests newWindowRequests_;
  GtkClickGate& gate_;
  // How often the page may still be reloaded after crashes.
  CrashBudget crashBudget_;
  // A load the engine gave up on because its navigation was refused or
  // replaced does not count as a completed document.
  bool loadAbandoned_ = false;
  // An address CancelLoad has already allowed, so that its navigation is not
  // put to CancelLoad a second time.
  std::string approved_;
  SourceId reload_;
  // The program's navigation that the page has not let go yet, and the
  // calls the rule asked for.
  Takeover takeover_;
  SourceId takeoverSoon_;
  SourceId takeoverWake_;
  // The page's dialogs, logins and print requests.
  PageDialogs dialogs_;
  SignalConnection responseSeen_;
  SignalConnection decidePolicy_;
  SignalConnection loadChanged_;
  SignalConnection loadFailed_;
  SignalConnection create_;
  SignalConnection terminated_;
  SignalConnection responsive_;
  SignalConnection loading_;
  SignalConnection userInput_;
  SignalConnection contextMenu_;
  // The program's own download item of the context menu; its target is the
  // address to save.
  GObjectPtr<GSimpleAction> menuDownload_;
  SignalConnection menuDownloadActivate_;
};

}  // namespace fw::gtk
