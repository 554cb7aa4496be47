// The toolbar's navigation taking over from the shown page: its dialogs,
// its unanswering web process.

#include <cstdio>

#include "framework/gtk/Callbacks.h"
#include "framework/gtk/GtkWebViewPeer.h"
#include "framework/gtk/PageRules.h"

namespace fw::gtk {
namespace {

// How often a page that keeps the program's navigation from starting has its
// web process ended for one navigation; the new page's process is fresh.
constexpr int kMaxTakeoverTerminations = 2;
// How long a page may take to start the program's navigation before its web
// process is ended for it. The engine tells of a web process that does not
// answer after about as long, but not of one looping in a page's
// beforeunload handler.
constexpr guint kTakeoverPatienceMs = 3000;

}  // namespace

// --- What the program asks for wins over the page ------------------------------

// A page may sit in a script dialog, show one after another, or run a script
// that never returns; none of that may keep the user on it. The page's open
// dialog is answered, its further dialogs until the new page commits are
// answered at once, and when its web process does not take the navigation
// (it stops answering, or keeps asking for dialogs instead) the process is
// ended and the navigation made again in a new one.
void GtkWebViewPeer::TakeOverFromPage(const ProgramNavigation& navigation) {
  // A view nobody sees shows no page the user could be held on.
  if (!IsSeenByUser(View())) {
    StartNavigation(navigation);
    return;
  }
  // A reload of the old page after a crash must not replace what was asked for.
  reload_.Remove();
  takeover_ = navigation;
  takeoverStarted_ = false;
  takeoverDialogReported_ = false;
  takeoverTerminations_ = 0;
  CloseOpenDialog();
  EndLargePageBeingLeft();
  StartNavigation(navigation);
  // A page inside a loop of refused window requests will not take the
  // navigation before the loop ends; the engine would not call it
  // unresponsive for seconds, and the user should not wait for either.
  if (!webkit_web_view_get_is_web_process_responsive(View()) ||
      gate_.RefusingLately()) {
    EndUnansweringPageSoon();
  }
  takeoverPatience_ = RunAfter<&GtkWebViewPeer::takeoverPatience_,
                               &GtkWebViewPeer::EndUnansweringPageSoon>(kTakeoverPatienceMs, this);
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

void GtkWebViewPeer::CloseOpenDialog() {
  if (openDialog_ != nullptr) {
    // Answering an already answered dialog does nothing.
    webkit_script_dialog_close(openDialog_);
    webkit_script_dialog_unref(openDialog_);
    openDialog_ = nullptr;
  }
  // The engine takes its drawn dialog down only when the dialog's own
  // buttons answer it.
  RemoveDrawnScriptDialogs(View());
}

// The process is ended from the main loop, never from inside the engine's
// own signal.
void GtkWebViewPeer::EndUnansweringPageSoon() {
  if (takeover_ && !takeoverStarted_ && takeoverTerminations_ < kMaxTakeoverTerminations &&
      !endPage_.Active()) {
    endPage_ = RunWhenIdle<&GtkWebViewPeer::endPage_, &GtkWebViewPeer::EndUnansweringPage>(this);
  }
}

void GtkWebViewPeer::EndUnansweringPage() {
  if (!takeover_ || takeoverStarted_) {
    return;
  }
  const ProgramNavigation navigation = *takeover_;
  ++takeoverTerminations_;
  std::fprintf(stderr,
               "tambourin: the page does not let go; ending its web process to load what was "
               "asked for\n");
  CloseOpenDialog();
  // Raises "web-process-terminated" with BY_API, which is no crash to
  // recover from: the navigation is made again here instead.
  webkit_web_view_terminate_web_process(View());
  takeover_ = navigation;
  takeoverStarted_ = false;
  StartNavigation(navigation);
}

gboolean GtkWebViewPeer::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog) {
  if (!takeover_) {
    // Shown by the engine; kept so that the program can answer it.
    if (openDialog_ != nullptr) {
      webkit_script_dialog_unref(openDialog_);
    }
    openDialog_ = webkit_script_dialog_ref(dialog);
    return FALSE;
  }
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    // The user asked to leave the page.
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  if (!takeoverDialogReported_) {
    takeoverDialogReported_ = true;
    std::fprintf(stderr, "tambourin: dismissed the dialogs of the page being left\n");
  }
  // A page still asking for dialogs has not taken the navigation.
  EndUnansweringPageSoon();
  // Not confirmed, no text: what a dismissed dialog answers.
  return TRUE;
}

void GtkWebViewPeer::OnResponsiveChanged(GObject* view, GParamSpec*) {
  if (!webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view))) {
    EndUnansweringPageSoon();
  }
}

// A step back or forward within one document (a page's pushState entries)
// and a navigation refused before it started load no new document: the view
// stops loading with no load started. Nothing is left to take over then; the
// page stays, and its dialogs are its own again. A web process that ended
// leaves the view without an address, and is no such end.
void GtkWebViewPeer::OnLoadingChanged(GObject*, GParamSpec*) {
  const char* uri = webkit_web_view_get_uri(View());
  if (takeover_ && !takeoverStarted_ && !webkit_web_view_is_loading(View()) && uri != nullptr &&
      *uri != '\0') {
    takeover_.reset();
  }
}

}  // namespace fw::gtk
