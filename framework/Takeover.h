#pragma once

// The toolbar's navigation taking over from the page a view shows. A page
// may sit in a script dialog, show one after another, run a script that never
// returns, or start navigations of its own; none of that may keep the user
// on it. This rule is handed each event of the view and the time, and
// answers what the view must do; it reads no clock and starts no timer.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "framework/Clock.h"

namespace fw {

// A navigation the program asks a view for (a toolbar button's).
struct ProgramNavigation {
  enum class Kind { Load, Back, Forward };
  Kind kind = Kind::Load;
  std::string url;  // for Load
};

// What the view's page is like when the program asks.
struct PageState {
  // Shown inside a window; a view nobody sees holds nobody on its page.
  bool seenByUser = true;
  // The engine still hears from the page's web process.
  bool responsive = true;
  // The page's requests for new windows were being refused a moment ago:
  // such a page keeps its process too busy to take the navigation.
  bool refusingWindowsLately = false;
};

// A navigation of the view's main document that the engine asks about.
struct NavigationRequest {
  std::string url;
  bool isRedirect = false;
  bool isBackForward = false;
};

enum class DialogKind { Alert, Confirm, Prompt, BeforeUnload, Login };

enum class DialogAnswer {
  Show,          // the page's own: the user answers it
  Dismiss,       // answered as if the user had dismissed it
  ConfirmLeave,  // "leave this page?" answered yes
};

// What the view must do, in the order the fields are listed.
struct TakeoverAnswer {
  // A crash reload of the old page must not replace what was asked for.
  bool cancelCrashReload = false;
  // Take down the dialog the page has open.
  bool closeDialog = false;
  // End the page's web process; then tell the rule WebProcessEndedByProgram.
  bool endWebProcess = false;
  // Make the program's navigation (again).
  bool startNavigation = false;
  // Refuse the navigation that was asked about.
  bool refuseNavigation = false;
  // Call Soon() from the main loop, outside the engine's own signal.
  bool callSoon = false;
  // Call Wake() once this time has come (replaces any earlier request).
  std::optional<MonotonicTime> wakeAt;
  // The answer to a dialog request.
  DialogAnswer dialog = DialogAnswer::Show;
  // The program's navigation has been committed: the user is on a new page.
  bool programPageShown = false;
};

class Takeover {
 public:
  // How long a page may take to start the program's navigation before its
  // web process is ended for it. The engine tells of a web process that
  // does not answer after about as long, but not of one looping in a page's
  // beforeunload handler.
  static constexpr Duration kPatience = std::chrono::milliseconds(3000);
  // How often the web process is ended for one navigation; the new page's
  // process is fresh.
  static constexpr int kMaxTerminations = 2;
  // How often one navigation is made again after the page cancelled it.
  static constexpr int kMaxRemakes = 5;
  // How long after the view stopped loading, with nothing started, the rule
  // waits for a sign that the page cancelled the program's navigation. With
  // none, the navigation ended by itself (a step within one document, or a
  // refusal by the program's own handler) and the page stays.
  static constexpr Duration kSettle = std::chrono::milliseconds(250);

  // The program asks for a navigation.
  TakeoverAnswer Asked(const ProgramNavigation& navigation, const PageState& page,
                       MonotonicTime now);

  // The engine asks whether a navigation of the view may go on.
  TakeoverAnswer NavigationDecided(const NavigationRequest& request);
  // A load of `url` started.
  void LoadStarted(std::string_view url);
  // The response to the view's main document arrived; `showable` when it is
  // a page the view shows, not a file to download.
  void ResponseArrived(bool showable);
  // A new document was committed in the view.
  TakeoverAnswer LoadCommitted();
  // A load was given up.
  enum class LoadFailure {
    Cancelled,    // another navigation or the page stopped it
    Interrupted,  // its response is no page to show (a download)
    Failed,       // the engine shows an error page
  };
  TakeoverAnswer LoadFailed(LoadFailure failure);
  // The view stopped loading while it shows an address.
  TakeoverAnswer LoadingStopped(MonotonicTime now);

  // The page asks for a dialog. A login is asked by whichever page the view
  // is loading: once the program's navigation has started, that is its own.
  TakeoverAnswer DialogRequested(DialogKind kind);
  // The engine no longer hears from the page's web process.
  TakeoverAnswer Unresponsive();
  // A request of the page for a new window was refused.
  TakeoverAnswer WindowRequestRefused();
  // The web process ended by itself, or the engine ended it for the page's
  // own doing. The caller tells the user; while a takeover is pending, this
  // is no crash of the page to count.
  TakeoverAnswer WebProcessCrashed();
  // The web process was ended as this rule asked.
  TakeoverAnswer WebProcessEndedByProgram();

  // The calls this rule asked for.
  TakeoverAnswer Soon();
  TakeoverAnswer Wake(MonotonicTime now);

  // A program navigation that the page has not let go yet.
  bool Pending() const { return navigation_.has_value(); }
  const std::optional<ProgramNavigation>& Navigation() const { return navigation_; }

 private:
  bool IsProgramNavigation(const NavigationRequest& request) const;
  // Asks for the page's process to be ended, when that is still allowed.
  void WantEnd(TakeoverAnswer& answer);
  void WantRemake(TakeoverAnswer& answer);
  void AskSoon(TakeoverAnswer& answer);
  void SetWake(TakeoverAnswer& answer) const;
  void Finish();

  std::optional<ProgramNavigation> navigation_;
  // The program's navigation has started in the web process: it answers.
  bool started_ = false;
  // Its response has arrived, and is no page to show.
  bool unshowable_ = false;
  bool dialogReported_ = false;
  int terminations_ = 0;
  int remakes_ = 0;
  // Work asked of Soon(), and whether that call is already on its way.
  bool endWanted_ = false;
  bool remakeWanted_ = false;
  bool soonAsked_ = false;
  std::optional<MonotonicTime> patienceEnds_;
  std::optional<MonotonicTime> stoppedAt_;
};

}  // namespace fw
