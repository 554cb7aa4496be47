// The rules a page meets, driven without an engine: the toolbar's takeover,
// the crash-reload budget, reports once per page, and which site a frame
// belongs to. Time is passed in; events come in the order each case gives.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "framework/CrashBudget.h"
#include "framework/DialogText.h"
#include "framework/Origins.h"
#include "framework/PageReports.h"
#include "framework/Report.h"
#include "framework/Takeover.h"

namespace {

using namespace std::chrono_literals;
using fw::DialogKind;
using fw::MonotonicTime;
using fw::Takeover;
using fw::TakeoverAnswer;
using Failure = fw::Takeover::LoadFailure;

// The clock starts one hour past the default time, so cases that place events before kStart, such
// as a click 57s earlier, still have room.
const MonotonicTime kStart = MonotonicTime() + 1h;
// The address every Ask in the Driver asks the view to load.
const std::string kProduct = "http://maker.test/software/hollyhock/tambourin";

// An answer as a short text, the steps in the order the view carries them out.
std::string Steps(const TakeoverAnswer& answer) {
  std::string text;
  // Steps are joined with single spaces. The order of the checks below fixes the order in every
  // expected string, e.g. "keep-no-reload close-dialog navigate soon" or "soon dismiss".
  auto add = [&text](const char* step) { text += text.empty() ? step : std::string(" ") + step; };
  if (answer.cancelCrashReload) add("keep-no-reload");
  if (answer.closeDialog) add("close-dialog");
  if (answer.endWebProcess) add("end-process");
  if (answer.startNavigation) add("navigate");
  if (answer.refuseNavigation) add("refuse");
  if (answer.callSoon) add("soon");
  // The dialog answer is one enum value, so at most one of dismiss and leave can appear.
  if (answer.dialog == fw::DialogAnswer::Dismiss) add("dismiss");
  if (answer.dialog == fw::DialogAnswer::ConfirmLeave) add("leave");
  if (answer.programPageShown) add("shown");
  return text;
}

// One event of a view, as the backend hands it to the rule.
enum class Event {
  Ask,                // Xtra on a page that answers
  AskUnseen,          // the same on a view nobody sees
  AskUnresponsive,    // the same on a page whose process does not answer
  AskWhileRefusing,   // the same while its window requests were refused
  AskBack,            // the back button
  PageNavigation,     // the page's own navigation (reload, location=)
  ProgramDecided,     // the program's own navigation reaches the policy
  Redirect,           // a redirect of a navigation that was let through
  BackForward,        // a history step
  // The program's own load of kProduct has started.
  Started,
  PageStarted,        // the page's own load, let through before the program asked
  Responded,          // the server's answer to the main document arrived
  RespondedFile,      // ... and it is a file to download
  Committed,
  // Cancelled, Interrupted and Failed map one to one onto the rule's LoadFailure values.
  Cancelled,
  Interrupted,
  Failed,
  Stopped,            // the view stopped loading, nothing started
  // Alert, BeforeUnload and Login map onto the dialog kinds the page may ask for.
  Alert,
  BeforeUnload,
  Login,
  Unresponsive,
  WindowRefused,
  Crashed,
  // The delayed call that an answer with callSoon asked for has now arrived.
  Soon,
  EndedByProgram,
  Settle,             // the time for a stop to settle has passed
};

// Holds one rule and a clock that starts at kStart; only Settle moves the clock, so every other
// event happens at the same instant.
struct Driver {
  Takeover rule;
  MonotonicTime now = kStart;

  // Calls that return no answer (LoadStarted, ResponseArrived) give an empty TakeoverAnswer, so
  // Steps of such an event is "".
  TakeoverAnswer Apply(Event event) {
    switch (event) {
      case Event::Ask:
        // Each Ask variant below changes one field of the view state from its default; this one
        // keeps all defaults.
        return rule.Asked({fw::ProgramNavigation::Kind::Load, kProduct}, {}, now);
      case Event::AskUnseen:
        return rule.Asked({fw::ProgramNavigation::Kind::Load, kProduct},
                          {.seenByUser = false}, now);
      case Event::AskUnresponsive:
        return rule.Asked({fw::ProgramNavigation::Kind::Load, kProduct},
                          {.responsive = false}, now);
      case Event::AskWhileRefusing:
        return rule.Asked({fw::ProgramNavigation::Kind::Load, kProduct},
                          {.refusingWindowsLately = true}, now);
      case Event::AskBack:
        // A back takeover carries no address; the history step it leads to is the BackForward
        // event.
        return rule.Asked({fw::ProgramNavigation::Kind::Back, {}}, {}, now);
      case Event::PageNavigation:
        // The fields, as these calls use them, are the address, whether the navigation is a
        // redirect, and whether it is a history step.
        return rule.NavigationDecided({"http://home.test/again", false, false});
      case Event::ProgramDecided:
        // As the engine writes it: the host's case and the port may differ.
        return rule.NavigationDecided(
            {"http://MAKER.test:80/software/hollyhock/tambourin", false, false});
      case Event::Redirect:
        return rule.NavigationDecided({"http://elsewhere.test/", true, false});
      case Event::BackForward:
        return rule.NavigationDecided({"http://home.test/before", false, true});
      case Event::Started:
        rule.LoadStarted(kProduct);
        return {};
      case Event::PageStarted:
        rule.LoadStarted("http://home.test/again");
        return {};
      case Event::Responded:
        // true means the main document arrived; false means the answer is a file to download.
        rule.ResponseArrived(true);
        return {};
      case Event::RespondedFile:
        rule.ResponseArrived(false);
        return {};
      case Event::Committed:
        return rule.LoadCommitted();
      case Event::Cancelled:
        return rule.LoadFailed(Failure::Cancelled);
      case Event::Interrupted:
        return rule.LoadFailed(Failure::Interrupted);
      case Event::Failed:
        return rule.LoadFailed(Failure::Failed);
      case Event::Stopped:
        return rule.LoadingStopped(now);
      case Event::Alert:
        return rule.DialogRequested(DialogKind::Alert);
      case Event::BeforeUnload:
        return rule.DialogRequested(DialogKind::BeforeUnload);
      case Event::Login:
        return rule.DialogRequested(DialogKind::Login);
      case Event::Unresponsive:
        return rule.Unresponsive();
      case Event::WindowRefused:
        return rule.WindowRequestRefused();
      case Event::Crashed:
        return rule.WebProcessCrashed();
      case Event::Soon:
        return rule.Soon();
      case Event::EndedByProgram:
        return rule.WebProcessEndedByProgram();
      case Event::Settle:
        // The clock moves exactly kSettle past any earlier stop, which is just enough for that
        // stop to settle, and the rule is woken at the new time.
        now += Takeover::kSettle;
        return rule.Wake(now);
    }
    // Reached only for a value outside the enumerators; it gives every path a return value.
    return {};
  }
};

struct OrderCase {
  const char* name;
  std::vector<Event> events;
  std::string lastSteps;  // what the last event answers
  bool pending;           // whether the takeover is still under way after it
};

TEST(Takeover, AnswersEachEventInOrder) {
  using E = Event;
  // Only the last event's answer and whether the takeover is pending afterwards are checked. For
  // example, Ask then PageNavigation expects "refuse soon": the page's own reload is refused, and
  // a Soon call is asked for so the program's navigation can be made again.
  const OrderCase cases[] = {
      {"asked: the dialog goes, the navigation starts", {E::Ask},
       "keep-no-reload close-dialog navigate", true},
      {"a view nobody sees just navigates", {E::AskUnseen}, "navigate", false},
      {"an unanswering page is ended soon", {E::AskUnresponsive},
       "keep-no-reload close-dialog navigate soon", true},
      {"a page refused windows lately is ended soon", {E::AskWhileRefusing},
       "keep-no-reload close-dialog navigate soon", true},
      {"then ended: dialog, process", {E::AskUnresponsive, E::Soon},
       "close-dialog end-process", true},
      {"and the navigation made again in the new process",
       {E::AskUnresponsive, E::Soon, E::EndedByProgram}, "navigate", true},
      {"a page that took the navigation is not ended", {E::AskUnresponsive, E::Started, E::Soon},
       "", true},
      {"the program's own navigation goes through", {E::Ask, E::ProgramDecided}, "", true},
      {"so does its redirect", {E::Ask, E::ProgramDecided, E::Started, E::Redirect}, "", true},
      // A reload loop: the page's reload is refused and, since asking for it
      // may have dropped the program's navigation, that is made again.
      {"the page's own navigation is refused", {E::Ask, E::PageNavigation}, "refuse soon", true},
      {"and the program's navigation made again", {E::Ask, E::PageNavigation, E::Soon},
       "navigate", true},
      {"a refusal after the start makes nothing again",
       {E::Ask, E::Started, E::PageNavigation}, "refuse", true},
      {"the page stopping the started navigation has it made again",
       {E::Ask, E::Started, E::Cancelled, E::Soon}, "navigate", true},
      {"a stop noticed before the refusal still remakes",
       {E::Ask, E::Stopped, E::PageNavigation, E::Settle, E::Soon}, "navigate", true},
      {"a stop with no sign of the page lets the page stay", {E::Ask, E::Stopped, E::Settle}, "",
       false},
      {"a history step passes on a back takeover", {E::AskBack, E::BackForward}, "", true},
      {"a history step is refused on a load takeover", {E::Ask, E::BackForward}, "refuse soon",
       true},
      {"commit ends the takeover and shows the program's page",
       {E::Ask, E::Started, E::Committed}, "shown", false},
      // The page's navigation of just before telling of itself late.
      {"a commit before the start is the page's, late", {E::Ask, E::Committed}, "", true},
      {"so is a start of another address", {E::Ask, E::PageStarted, E::Committed}, "", true},
      {"and its reload after that is refused", {E::Ask, E::PageStarted, E::Committed,
                                                E::PageNavigation}, "refuse soon", true},
      {"a back takeover takes any start as its own", {E::AskBack, E::PageStarted, E::Committed},
       "shown", false},
      {"after the commit the page navigates freely",
       {E::Ask, E::Started, E::Committed, E::PageNavigation}, "", false},
      {"an error page ends the takeover", {E::Ask, E::Started, E::Failed}, "", false},
      {"a download ends it", {E::Ask, E::Started, E::RespondedFile, E::Interrupted}, "", false},
      {"a page interrupted after its answer is made again",
       {E::Ask, E::Started, E::Responded, E::Interrupted, E::Soon}, "navigate", true},
      // The page's navigation let through just before replaces the program's.
      {"interrupted before any answer is made again",
       {E::Ask, E::Started, E::Interrupted, E::Soon}, "navigate", true},
      {"dialogs are the page's own before", {E::Alert}, "", false},
      {"an alert while leaving is dismissed and the page ended soon", {E::Ask, E::Alert},
       "soon dismiss", true},
      {"a login while leaving is dismissed", {E::Ask, E::Login}, "soon dismiss", true},
      // The toolbar's own page asks for a login: the user answers it.
      {"a login of the page being loaded is the user's", {E::Ask, E::Started, E::Login}, "",
       true},
      {"so is one after its redirect", {E::Ask, E::Started, E::Redirect, E::Login}, "", true},
      {"and after a back step started", {E::AskBack, E::PageStarted, E::Login}, "", true},
      {"but not once the page stopped it", {E::Ask, E::Started, E::Cancelled, E::Login},
       "dismiss", true},
      {"leave this page? yes", {E::Ask, E::BeforeUnload}, "leave", true},
      {"unresponsive while leaving", {E::Ask, E::Unresponsive}, "soon", true},
      {"a refused window while leaving", {E::Ask, E::WindowRefused}, "soon", true},
      {"one Soon() on its way at a time", {E::Ask, E::Alert, E::Unresponsive}, "", true},
      {"a crash while leaving loads what was asked for", {E::Ask, E::Crashed, E::Soon},
       "navigate", true},
      {"a crash with no takeover is the crash rule's", {E::Crashed}, "", false},
      {"a new request starts afresh", {E::Ask, E::Started, E::Ask, E::Cancelled}, "", true},
  };
  for (const OrderCase& c : cases) {
    // A fresh Driver for each case, so no count or pending state leaks from one case into the
    // next.
    Driver driver;
    TakeoverAnswer last;
    // The answers to earlier events are dropped; they only bring the rule into the state the last
    // event meets.
    for (Event event : c.events) last = driver.Apply(event);
    EXPECT_EQ(Steps(last), c.lastSteps) << c.name;
    EXPECT_EQ(driver.rule.Pending(), c.pending) << c.name;
  }
}

TEST(Takeover, EndsThePageWhenPatienceRunsOut) {
  struct ExpiryCase {
    const char* name;
    fw::Duration waited;
    bool started;
    bool ended;
  };
  const ExpiryCase cases[] = {
      {"just before", Takeover::kPatience - 1ms, false, false},
      {"exactly then", Takeover::kPatience, false, true},
      {"long after", Takeover::kPatience + 10s, false, true},
      {"started in time", Takeover::kPatience, true, false},
  };
  // Each case asks at kStart, optionally starts the load, then wakes the rule directly at kStart
  // plus the wait, bypassing Driver.now.
  for (const ExpiryCase& c : cases) {
    Driver driver;
    const TakeoverAnswer asked = driver.Apply(Event::Ask);
    // The Ask answer asks to be woken exactly kPatience after kStart.
    ASSERT_TRUE(asked.wakeAt) << c.name;
    EXPECT_EQ(*asked.wakeAt, kStart + Takeover::kPatience) << c.name;
    if (c.started) driver.Apply(Event::Started);
    const TakeoverAnswer woke = driver.rule.Wake(kStart + c.waited);
    // The deadline is inclusive: a wake at kPatience - 1ms asks for nothing, one at kPatience or
    // later asks for Soon, and a started load cancels the deadline.
    EXPECT_EQ(woke.callSoon, c.ended) << c.name;
    // Soon ends the page only if the wake asked for it; otherwise it answers nothing.
    EXPECT_EQ(Steps(driver.rule.Soon()), c.ended ? "close-dialog end-process" : "") << c.name;
    // An early wake must ask again for the same deadline, or the page would never be ended.
    if (!c.ended && !c.started) {
      // Woken early, it asks to be woken again when the time comes.
      ASSERT_TRUE(woke.wakeAt) << c.name;
      EXPECT_EQ(*woke.wakeAt, kStart + Takeover::kPatience) << c.name;
    }
  }
}

TEST(Takeover, EndsThePageAtMostTwiceForOneNavigation) {
  Driver driver;
  driver.Apply(Event::Ask);
  int ended = 0;
  // Five rounds is more than kMaxTerminations, so later rounds must find Soon no longer ending the
  // process. Each end is followed by the program's end callback, which makes the navigation again.
  for (int round = 0; round < 5; ++round) {
    driver.Apply(Event::Alert);
    if (driver.rule.Soon().endWebProcess) {
      ++ended;
      EXPECT_EQ(Steps(driver.rule.WebProcessEndedByProgram()), "navigate");
    }
  }
  EXPECT_EQ(ended, Takeover::kMaxTerminations);
  // The next navigation may end the page afresh.
  driver.Apply(Event::Ask);
  driver.Apply(Event::Alert);
  EXPECT_TRUE(driver.rule.Soon().endWebProcess);
}

TEST(Takeover, MakesACancelledNavigationAgainOnlyAFewTimes) {
  Driver driver;
  driver.Apply(Event::Ask);
  int remade = 0;
  // Each round the page's navigation is refused and Soon makes the program's navigation again, but
  // only kMaxRemakes times in twenty rounds.
  for (int round = 0; round < 20; ++round) {
    driver.Apply(Event::PageNavigation);
    remade += driver.rule.Soon().startNavigation ? 1 : 0;
  }
  EXPECT_EQ(remade, Takeover::kMaxRemakes);
  // Past that, the page's process is ended once patience runs out.
  driver.rule.Wake(kStart + Takeover::kPatience);
  EXPECT_TRUE(driver.rule.Soon().endWebProcess);
}

TEST(Takeover, ReportsTheDismissedDialogsOnceForEachNavigation) {
  // Reports are shared by the whole program, so they are cleared before the test and again at its
  // end.
  fw::ClearReports();
  Driver driver;
  driver.Apply(Event::Ask);
  // Ten dismissed alerts within one navigation give one report; the second Ask allows one more.
  for (int i = 0; i < 10; ++i) driver.Apply(Event::Alert);
  driver.Apply(Event::Ask);
  driver.Apply(Event::Alert);
  EXPECT_EQ(fw::Reports(), (std::vector<std::string>{
                               "dismissed the dialogs of the page being left",
                               "dismissed the dialogs of the page being left"}));
  fw::ClearReports();
}

// --- The crash-reload budget ---------------------------------------------------

TEST(CrashBudget, ReloadsThreeTimesAMinute) {
  struct Case {
    const char* name;
    std::vector<fw::Duration> crashes;  // after the start
    fw::CrashBudget::Answer last;
  };
  using A = fw::CrashBudget::Answer;
  // At most three reloads within a minute of the first crash counted. With crashes at 0, 10, 20
  // and 30s, the fourth gives up. With the fourth at 60s it still gives up, since exactly a minute
  // is inside the window, but at 60s + 1ms the crash at 0s has aged out and it reloads.
  const Case cases[] = {
      {"the first crash", {0s}, A::Reload},
      {"the third within a minute", {0s, 10s, 20s}, A::Reload},
      {"the fourth within a minute", {0s, 10s, 20s, 30s}, A::GiveUp},
      {"the fourth once the first is a minute old", {0s, 10s, 20s, 60s + 1ms}, A::Reload},
      {"exactly a minute is still within it", {0s, 10s, 20s, 60s}, A::GiveUp},
      {"given up stays given up within the minute", {0s, 1s, 2s, 3s, 4s}, A::GiveUp},
  };
  for (const Case& c : cases) {
    fw::CrashBudget budget;
    // Every case has at least one crash, so this starting value is always overwritten.
    A last = A::Reload;
    for (fw::Duration at : c.crashes) last = budget.Crashed(kStart + at);
    EXPECT_EQ(last, c.last) << c.name;
  }
}

TEST(CrashBudget, APageTheUserGoesToHasItsOwnBudget) {
  fw::CrashBudget budget;
  // Crashes at 0, 1, 2 and 4s exhaust the budget; after NewPage, crashes at 5, 6 and 7s reload
  // again and the one at 9s gives up.
  for (int i = 0; i < 3; ++i) budget.Crashed(kStart + i * 1s);
  ASSERT_EQ(budget.Crashed(kStart + 4s), fw::CrashBudget::Answer::GiveUp);
  budget.NewPage();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(budget.Crashed(kStart + 5s + i * 1s), fw::CrashBudget::Answer::Reload);
  }
  EXPECT_EQ(budget.Crashed(kStart + 9s), fw::CrashBudget::Answer::GiveUp);
}

TEST(CrashBudget, APageTheUserClickedToHasItsOwnBudgetOnce) {
  struct Case {
    const char* name;
    std::string clicked;     // where the user's click went ("" for no click)
    fw::Duration clickedAt;  // after kStart
    std::string committed;   // the page the view committed at kStart + 4s
    bool renewed;
  };
  const std::string page = "http://home.test/next";
  // The first three crashes at 0, 1 and 2s use up the budget before the click. Renewal needs a
  // user click to the same address, compared as the engine writes it, followed by its commit
  // within a minute. The click at -57s is 61s before the commit at 4s, so it renews nothing.
  const Case cases[] = {
      {"a page the user clicked to", page, 3s, page, true},
      {"as the engine writes its address", "HTTP://HOME.test:80/next", 3s, page, true},
      {"a page the page went to by itself", "", 3s, page, false},
      {"another page than the one clicked", page, 3s, "http://home.test/other", false},
      {"a click of over a minute ago", page, -57s, page, false},
  };
  for (const Case& c : cases) {
    fw::CrashBudget budget;
    for (int i = 0; i < 3; ++i) budget.Crashed(kStart + i * 1s);
    // With no click, only the commit is reported.
    if (!c.clicked.empty()) budget.UserNavigation(c.clicked, kStart + c.clickedAt);
    budget.Committed(c.committed, kStart + 4s);
    EXPECT_EQ(budget.Crashed(kStart + 5s), c.renewed ? fw::CrashBudget::Answer::Reload
                                                     : fw::CrashBudget::Answer::GiveUp)
        << c.name;
  }
}

TEST(CrashBudget, AReloadOfTheClickedPageRenewsNothing) {
  fw::CrashBudget budget;
  const std::string page = "http://home.test/next";
  budget.UserNavigation(page, kStart);
  // The commit of the clicked page renews the budget once; the commits of its reloads at the same
  // address do not renew it again.
  budget.Committed(page, kStart + 1s);
  // The page crashes at every load; its reloads commit the same address.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(budget.Crashed(kStart + 2s + i * 1s), fw::CrashBudget::Answer::Reload);
    budget.Committed(page, kStart + 2s + i * 1s + 500ms);
  }
  // Crashes at 2, 3 and 4s used the three reloads, so the one at 6s gives up.
  EXPECT_EQ(budget.Crashed(kStart + 6s), fw::CrashBudget::Answer::GiveUp);
}

// --- Once per page --------------------------------------------------------------

TEST(OncePerPage, TellsOfEachPageOnce) {
  fw::OncePerPage once;
  const std::vector<std::pair<std::string, bool>> steps = {
      {"http://a.test/", true}, {"http://a.test/", false}, {"http://b.test/", true},
      {"http://b.test/", false}, {"http://a.test/", true}, {"", true}, {"", false},
  };
  for (const auto& [page, first] : steps) EXPECT_EQ(once.First(page), first) << page;
}

// --- Which site an address belongs to --------------------------------------------

TEST(DialogWords, APagesWordsAreCutToTheirCharactersAndLines) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t maxChars;
    std::size_t maxLines;
    std::string shown;
  };
  // Twelve lines joined by eleven line breaks.
  const std::string lines12 = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12";
  // Ten characters, each taking more than one byte, so the byte count exceeds the character limit
  // while the character count does not.
  const std::string e10 = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
  // Four characters, each made of several bytes, which a cut must never split.
  const std::string smiles4 = "\U0001F600\U0001F600\U0001F600\U0001F600";
  const Case cases[] = {
      {"short words stay", "Saved.", 1000, 12, "Saved."},
      {"twelve lines stay", lines12, 1000, 12, lines12},
      {"the thirteenth line goes", lines12 + "\n13\n14", 1000, 12, lines12 + "\u2026"},
      {"a last line break is cut too", lines12 + "\n", 1000, 12, lines12 + "\u2026"},
      {"CR LF is one break", "a\r\nb\r\nc", 1000, 2, "a\r\nb\u2026"},
      {"so is each of the layout's other breaks", "a\rb\vc\fd", 1000, 2, "a\rb\u2026"},
      {"and the Unicode separators", "a\u2028b\u2029c\u0085d", 1000, 2, "a\u2028b\u2026"},
      {"NEL too", "a\u0085b\u0085c", 1000, 2, "a\u0085b\u2026"},
      {"ten characters", "0123456789", 10, 12, "0123456789"},
      {"the eleventh goes", "0123456789X", 10, 12, "0123456789\u2026"},
      {"characters, not bytes", e10 + "\u00e9", 10, 12, e10 + "\u2026"},
      {"a character is never split", smiles4 + "\U0001F600", 4, 12, smiles4 + "\u2026"},
      {"a flood of empty lines", std::string(100000, '\n'), 1000, 3, "\n\n\u2026"},
      {"a flood of characters", std::string(100000, 'A'), 1000, 12,
       std::string(1000, 'A') + "\u2026"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fw::DialogWords(c.text, c.maxChars, c.maxLines), c.shown) << c.name;
  }
}

TEST(Origins, FramesOfAnotherOriginAreAnotherSite) {
  struct Case {
    const char* frame;
    const char* top;
    bool same;
  };
  // Scheme, host (in any letter case) and port must match, a default port written out equals the
  // one left out, and user info is ignored. Addresses with no origin (about:, file:, data:, an
  // out-of-range port, no host, or empty) never match, not even themselves.
  const Case cases[] = {
      {"http://palavera.test/", "http://palavera.test/home?x=1", true},
      {"http://PALAVERA.test/a", "http://palavera.test/b", true},
      {"http://palavera.test:80/", "http://palavera.test/", true},
      {"https://palavera.test:443/", "https://palavera.test/", true},
      {"http://user:pw@palavera.test/", "http://palavera.test/", true},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/page", true},
      {"http://[::1]:8080/", "http://[::1]:8080/", true},
      // Same host, another port: another origin.
      {"http://127.0.0.1:8081/", "http://127.0.0.1:8080/", false},
      // A subdomain is another origin, whatever the registrable domain.
      {"http://login.palavera.test/", "http://palavera.test/", false},
      {"http://palavera.test.evil.test/", "http://palavera.test/", false},
      {"https://palavera.test/", "http://palavera.test/", false},
      {"http://127.0.0.1/", "http://localhost/", false},
      {"http://evil.test/#http://palavera.test/", "http://palavera.test/", false},
      {"http://evil.test\\@palavera.test/", "http://palavera.test/", false},
      // No origin to compare.
      {"about:blank", "about:blank", false},
      {"file:///etc/passwd", "file:///etc/passwd", false},
      {"data:text/html,x", "http://palavera.test/", false},
      {"http://palavera.test:99999/", "http://palavera.test:99999/", false},
      {"http:///path", "http:///path", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fw::SameOrigin(c.frame, c.top), c.same) << c.frame << " in " << c.top;
  }
}

TEST(Origins, AddressesCompareAsTheEngineWritesThem) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The empty path and "/" compare equal, and the scheme's and host's case and the default port do
  // not matter. The path's case and the query do matter, and about: addresses compare as written.
  const Case cases[] = {
      {"http://127.0.0.1:47311", "http://127.0.0.1:47311/", true},
      {"HTTP://Maker.Test/software", "http://maker.test:80/software", true},
      {"http://maker.test?q=1", "http://maker.test/?q=1", true},
      {"http://maker.test/a", "http://maker.test/b", false},
      {"http://maker.test/a?x", "http://maker.test/a?y", false},
      {"http://maker.test/A", "http://maker.test/a", false},
      {"about:blank", "about:blank", true},
      {"about:blank", "about:srcdoc", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fw::SameAddress(c.a, c.b), c.same) << c.a << " vs " << c.b;
  }
}

TEST(Origins, TheUserReadsHostAndAnyPortThatIsNotTheDefault) {
  // OriginOf returns an optional that is dereferenced here, since every address given has an
  // origin. The port is shown only when it is not the scheme's default, so 80 under https is kept.
  EXPECT_EQ(fw::OriginText(*fw::OriginOf("http://palavera.test/x")), "palavera.test");
  EXPECT_EQ(fw::OriginText(*fw::OriginOf("https://palavera.test:443/")), "palavera.test");
  EXPECT_EQ(fw::OriginText(*fw::OriginOf("http://127.0.0.1:47311/")), "127.0.0.1:47311");
  EXPECT_EQ(fw::OriginText(*fw::OriginOf("https://palavera.test:80/")), "palavera.test:80");
}

}  // namespace
