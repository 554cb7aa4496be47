#include "framework/Takeover.h"

#include <utility>

#include "framework/Origins.h"
#include "framework/Report.h"

namespace fw {

TakeoverAnswer Takeover::Asked(const ProgramNavigation& navigation, const PageState& page,
                               MonotonicTime now) {
  TakeoverAnswer answer;
  answer.startNavigation = true;
  // A view nobody sees shows no page the user could be held on.
  if (!page.seenByUser) {
    return answer;
  }
  Finish();
  navigation_ = navigation;
  answer.cancelCrashReload = true;
  answer.closeDialog = true;
  patienceEnds_ = now + kPatience;
  // A page that no longer answers, or that is inside a loop of refused window
  // requests, will not take the navigation soon; the engine would not call
  // it unresponsive for seconds, and the user should not wait for either.
  if (!page.responsive || page.refusingWindowsLately) {
    WantEnd(answer);
  }
  SetWake(answer);
  return answer;
}

bool Takeover::IsProgramNavigation(const NavigationRequest& request) const {
  // A redirect continues a navigation that was already let through.
  if (request.isRedirect) return true;
  switch (navigation_->kind) {
    case ProgramNavigation::Kind::Load:
      return SameAddress(request.url, navigation_->url);
    case ProgramNavigation::Kind::Back:
    case ProgramNavigation::Kind::Forward:
      return request.isBackForward;
  }
  return false;
}

TakeoverAnswer Takeover::NavigationDecided(const NavigationRequest& request) {
  TakeoverAnswer answer;
  if (!navigation_ || IsProgramNavigation(request)) {
    return answer;
  }
  // The page's own navigation while it is being left: refused, and since
  // asking for it may have stopped the program's navigation before it
  // started, that is made again.
  answer.refuseNavigation = true;
  if (!started_) {
    WantRemake(answer);
  }
  return answer;
}

void Takeover::LoadStarted(std::string_view url) {
  // The page's own navigation, let through just before the program asked,
  // may tell of its start late; only the program's own start counts.
  if (!navigation_ || (navigation_->kind == ProgramNavigation::Kind::Load &&
                       !SameAddress(url, navigation_->url))) {
    return;
  }
  started_ = true;
  remakeWanted_ = false;
  stoppedAt_.reset();
}

void Takeover::ResponseArrived(bool showable) {
  if (navigation_ && started_) unshowable_ = !showable;
}

TakeoverAnswer Takeover::LoadCommitted() {
  TakeoverAnswer answer;
  // Before the program's navigation has started, a commit is the page's own
  // earlier navigation telling of itself late: the takeover goes on.
  if (!navigation_ || !started_) return answer;
  // The page that was left is gone.
  answer.programPageShown = true;
  Finish();
  return answer;
}

TakeoverAnswer Takeover::LoadFailed(LoadFailure failure) {
  TakeoverAnswer answer;
  if (!navigation_) return answer;
  // Interrupted with a response that is no page to show, the navigation
  // became a download or was refused: it is settled. Otherwise the page
  // interrupted it, with a navigation let through before the program asked.
  const bool replaced = failure == LoadFailure::Cancelled ||
                        (failure == LoadFailure::Interrupted && !unshowable_);
  if (!replaced) {
    // The program's navigation ended in an error page, or became a download:
    // nothing is pending.
    Finish();
    return answer;
  }
  if (started_) {
    // Something stopped the program's navigation after it started (a new
    // request of the program resets `started_` first, so this is the page).
    started_ = false;
    WantRemake(answer);
  }
  return answer;
}

TakeoverAnswer Takeover::LoadingStopped(MonotonicTime now) {
  TakeoverAnswer answer;
  if (!navigation_ || started_ || remakeWanted_) return answer;
  stoppedAt_ = now;
  SetWake(answer);
  return answer;
}

TakeoverAnswer Takeover::DialogRequested(DialogKind kind) {
  TakeoverAnswer answer;
  if (!navigation_) {
    return answer;  // the page's own, shown to the user
  }
  if (kind == DialogKind::BeforeUnload) {
    // The user asked to leave the page.
    answer.dialog = DialogAnswer::ConfirmLeave;
    return answer;
  }
  if (kind == DialogKind::Login && started_) {
    // Once the program's navigation has started, a login is asked for the
    // page being loaded (its own address, or where its server redirected
    // it), not by the page being left: the new page is the one the user
    // asked for, and only the user can log in to it.
    return answer;
  }
  answer.dialog = DialogAnswer::Dismiss;
  if (!dialogReported_) {
    dialogReported_ = true;
    Report("dismissed the dialogs of the page being left");
  }
  // A page still asking for dialogs has not taken the navigation.
  WantEnd(answer);
  return answer;
}

TakeoverAnswer Takeover::Unresponsive() {
  TakeoverAnswer answer;
  WantEnd(answer);
  return answer;
}

TakeoverAnswer Takeover::WindowRequestRefused() {
  TakeoverAnswer answer;
  WantEnd(answer);
  return answer;
}

TakeoverAnswer Takeover::WebProcessCrashed() {
  TakeoverAnswer answer;
  if (!navigation_) return answer;
  // The page was being left anyway: what the program asked for is loaded,
  // not the old page again, and that is no reload to count.
  started_ = false;
  remakeWanted_ = true;
  AskSoon(answer);
  return answer;
}

TakeoverAnswer Takeover::WebProcessEndedByProgram() {
  TakeoverAnswer answer;
  if (!navigation_) return answer;
  // Ending the process may have ended the navigation's load with it; it is
  // made again in a new process.
  started_ = false;
  remakeWanted_ = false;
  stoppedAt_.reset();
  answer.startNavigation = true;
  return answer;
}

TakeoverAnswer Takeover::Soon() {
  TakeoverAnswer answer;
  soonAsked_ = false;
  const bool end = std::exchange(endWanted_, false);
  const bool remake = std::exchange(remakeWanted_, false);
  if (!navigation_ || started_) {
    return answer;
  }
  if (end && terminations_ < kMaxTerminations) {
    ++terminations_;
    Report("the page does not let go; ending its web process to load what was asked for");
    answer.closeDialog = true;
    answer.endWebProcess = true;
    return answer;
  }
  if (remake) {
    answer.startNavigation = true;
  }
  return answer;
}

TakeoverAnswer Takeover::Wake(MonotonicTime now) {
  TakeoverAnswer answer;
  if (!navigation_) return answer;
  if (!started_ && stoppedAt_ && now >= *stoppedAt_ + kSettle) {
    // Nothing of the page stopped it: the navigation ended by itself, within
    // the page or refused before it started, and the page stays with its
    // dialogs its own again.
    Finish();
    return answer;
  }
  if (patienceEnds_ && now >= *patienceEnds_) {
    patienceEnds_.reset();
    WantEnd(answer);
  }
  SetWake(answer);
  return answer;
}

void Takeover::WantEnd(TakeoverAnswer& answer) {
  if (navigation_ && !started_ && terminations_ < kMaxTerminations) {
    endWanted_ = true;
    AskSoon(answer);
  }
}

void Takeover::WantRemake(TakeoverAnswer& answer) {
  stoppedAt_.reset();
  // A page that keeps cancelling the navigation is left to the patience
  // rule, which ends its process.
  if (remakes_ >= kMaxRemakes) return;
  ++remakes_;
  remakeWanted_ = true;
  AskSoon(answer);
}

void Takeover::AskSoon(TakeoverAnswer& answer) {
  if (!soonAsked_) {
    soonAsked_ = true;
    answer.callSoon = true;
  }
}

void Takeover::SetWake(TakeoverAnswer& answer) const {
  std::optional<MonotonicTime> next = patienceEnds_;
  if (stoppedAt_ && !started_) {
    const MonotonicTime settled = *stoppedAt_ + kSettle;
    if (!next || settled < *next) next = settled;
  }
  answer.wakeAt = next;
}

void Takeover::Finish() {
  navigation_.reset();
  started_ = false;
  unshowable_ = false;
  dialogReported_ = false;
  terminations_ = 0;
  remakes_ = 0;
  endWanted_ = false;
  remakeWanted_ = false;
  patienceEnds_.reset();
  stoppedAt_.reset();
  // A Soon() already asked for still comes, and finds nothing to do.
}

}  // namespace fw
