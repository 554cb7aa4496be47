#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/PageReports.h"
#include "framework/Takeover.h"
#include "framework/gtk/GObjectPtr.h"

namespace fw::gtk {

// Whether the view and its parents are shown inside a window.
bool IsSeenByUser(WebKitWebView* view);

// The one owner of what a view's page asks of the user: its script dialogs,
// its logins and its print requests. Every engine view the program makes has
// one, the main view, the hidden one and the short-lived views of new-window
// requests alike.
// - A script dialog or login is drawn by the program, in a box over the top
//   of the view that names the site whose page speaks and shows the page's
//   own text apart from the program's. It is no modal window: the toolbar
//   stays in reach, and takes it down. It goes with its page, when the view
//   commits another one or its web process ends.
// - A dialog of a view nobody can see is answered at once, as if the user
//   had dismissed it, with one line per page.
// - A login request of another site than the page's own (a frame from
//   elsewhere, a request of the page to another server) is refused, with one
//   line per page.
// - A print request is refused (the program does not print), with one line
//   per page, so that no modal print window can hold the main window.
class PageDialogs {
 public:
  // Decides first what becomes of a dialog the page asks for; the program's
  // navigation taking over from the page answers here.
  using Gate = std::function<DialogAnswer(DialogKind)>;

  explicit PageDialogs(WebKitWebView* view, Gate gate = {});
  ~PageDialogs();
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;

  // Takes down the dialog drawn for the page, if any: a script dialog is
  // answered as dismissed, a login refused.
  void TakeDown();
  // The box drawn for the page's open dialog; nil when none is open.
  GtkWidget* Shown() const;

 private:
  class Drawn;

  gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog);
  gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*);
  gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request);
  void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event);
  void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason);
  // The drawn dialog was answered by the user.
  void Answered();
  std::string PageAddress() const;

  WebKitWebView* view_;
  Gate gate_;
  std::unique_ptr<Drawn> drawn_;
  OncePerPage printReported_;
  OncePerPage unseenReported_;
  OncePerPage loginReported_;
  SignalConnection scriptDialog_;
  SignalConnection print_;
  SignalConnection authenticate_;
  SignalConnection loadChanged_;
  SignalConnection terminated_;
};

}  // namespace fw::gtk
