// The rules a page meets, handed the time and the events as a test wants
// them: one click one window, the new-window requests that wait for their
// address, download grants, and where a view may be sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ClickGate.h"
#include "framework/DownloadGrants.h"
#include "framework/NavigationSchemes.h"
#include "framework/NewWindowRequests.h"
#include "framework/Report.h"

namespace {

using namespace std::chrono_literals;
using fw::MonotonicTime;

// Every test measures its times from this fixed point, so only the offsets added to it matter,
// including the one that goes 1 ms before it.
const MonotonicTime kStart{1000s};

class PageRulesTest : public ::testing::Test {
 protected:
  // Reports are cleared before each test, so Lines() holds only the lines written by that test.
  void SetUp() override { fw::ClearReports(); }
  std::vector<std::string> Lines() const { return fw::Reports(); }
};

// --- One click, one window ---------------------------------------------------

using ClickGateTest = PageRulesTest;

TEST_F(ClickGateTest, EachPressAdmitsOneRequestAndNoneBeforeTheFirst) {
  fw::ClickGate gate;
  EXPECT_FALSE(gate.Admit(kStart)) << "no press yet";
  gate.UserInput();
  EXPECT_TRUE(gate.Admit(kStart));
  // A second request after the same press is refused, however late it comes.
  EXPECT_FALSE(gate.Admit(kStart));
  EXPECT_FALSE(gate.Admit(kStart + 10s)) << "however late, still the same click";
  gate.UserInput();
  EXPECT_TRUE(gate.Admit(kStart + 10s)) << "the next click, however soon, gets the next window";
  // Two presses before any request are still one window.
  gate.UserInput();
  gate.UserInput();
  EXPECT_TRUE(gate.Admit(kStart + 11s));
  EXPECT_FALSE(gate.Admit(kStart + 11s));
}

TEST_F(ClickGateTest, RefusalsAreReportedInOneLineOnceThePageStopsAsking) {
  struct Case {
    const char* name;
    int refusals;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"none", 0, {}},
      {"one", 1, {"refused 1 new-window request: one click hands on one address"}},
      {"a burst", 999, {"refused 999 new-window requests: one click hands on one address"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fw::ClearReports();
    fw::ClickGate gate;
    gate.UserInput();
    ASSERT_TRUE(gate.Admit(kStart));
    MonotonicTime last = kStart;
    for (int i = 0; i < c.refusals; ++i) {
      // Refusals are 1 ms apart: with 999 of them, the last falls at kStart + 998 ms, and the
      // report is due at that time plus kReportDelay.
      last = kStart + i * 1ms;
      gate.Refuse(last);
    }
    if (c.refusals == 0) {
      EXPECT_FALSE(gate.ReportDue());
    } else {
      // Due half a second after the last refusal, not the first.
      EXPECT_EQ(gate.ReportDue(), last + fw::ClickGate::kReportDelay);
      // Just before the delay runs out nothing is written; at 500 ms the line appears, so the
      // delay is half a second after the last refusal.
      gate.ReportIfDue(last + 499ms);
      EXPECT_EQ(Lines(), std::vector<std::string>{});
    }
    // With no refusals this call must write nothing, which keeps the expected lines empty.
    gate.ReportIfDue(last + 500ms);
    EXPECT_EQ(Lines(), c.lines);
    // A later call writes no second line, and nothing stays due.
    gate.ReportIfDue(last + 10s);
    EXPECT_EQ(Lines(), c.lines) << "reported once";
    EXPECT_FALSE(gate.ReportDue());
  }
}

TEST_F(ClickGateTest, TheNextPressOrTheEndReportsTheClickBeforeAtOnce) {
  fw::ClickGate gate;
  gate.UserInput();
  // One press lets the first of these three requests through; Admit counts the other two as
  // refusals.
  gate.Admit(kStart);
  gate.Admit(kStart);
  gate.Admit(kStart);
  // The next press writes the pending count at once, without waiting for the delay.
  gate.UserInput();
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "refused 2 new-window requests: one click hands on one address"}));
  EXPECT_FALSE(gate.ReportDue());
  gate.Admit(kStart + 1s);
  // Refuse counts one refusal without any Admit, and ReportNow writes it straight away as a second
  // line.
  gate.Refuse(kStart + 1s);  // a request view's own request
  gate.ReportNow();
  EXPECT_EQ(Lines().size(), 2u);
  EXPECT_EQ(Lines().back(), "refused 1 new-window request: one click hands on one address");
}

TEST_F(ClickGateTest, APageIsBusyAskingForWindowsFor300MsAfterItsLastRefusal) {
  fw::ClickGate gate;
  EXPECT_FALSE(gate.RefusingLately(kStart));
  gate.UserInput();
  gate.Admit(kStart);
  EXPECT_FALSE(gate.RefusingLately(kStart)) << "an admitted request is no refusal";
  gate.Refuse(kStart + 1s);
  const struct {
    std::chrono::milliseconds after;
    bool busy;
  } cases[] = {{0ms, true}, {299ms, true}, {300ms, false}, {5000ms, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(gate.RefusingLately(kStart + 1s + c.after), c.busy) << c.after.count() << " ms";
  }
}

// --- The requests that wait for their address --------------------------------

using NewWindowRequestsTest = PageRulesTest;
using Step = fw::NewWindowRequests::Step;
using Answer = fw::NewWindowRequests::Answer;

TEST_F(NewWindowRequestsTest, ARequestHandsOnTheFirstRealAddressItIsSentTo) {
  struct Case {
    const char* name;
    std::string declared;
    std::vector<std::string> navigations;
    std::vector<Answer> answers;
  };
  const std::string url = "http://example.test/a";
  const Case cases[] = {
      {"named from the start", url, {url}, {{Step::HandOn, url}}},
      {"window.open() then an address", "", {"about:blank", url},
       {{Step::Show, {}}, {Step::HandOn, url}}},
      {"nothing after the address", url, {url, "http://example.test/b", "about:blank"},
       {{Step::HandOn, url}, {Step::Ignore, {}}, {Step::Ignore, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fw::NewWindowRequests requests;
    // Take returns the new id and the ids it had to drop, which stay empty while few requests
    // wait.
    const auto taken = requests.Take(c.declared);
    EXPECT_TRUE(taken.letGo.empty());
    for (std::size_t i = 0; i < c.navigations.size(); ++i) {
      // The third argument marks a navigation that sends form data; the blank page first gets
      // Show, and only a real address gets HandOn, once, after which everything is ignored.
      EXPECT_EQ(requests.Navigation(taken.id, c.navigations[i], false), c.answers[i]) << i;
    }
    EXPECT_FALSE(requests.Waiting(taken.id));
  }
  EXPECT_EQ(Lines(), std::vector<std::string>{}) << "a request with an address says nothing";
}

TEST_F(NewWindowRequestsTest, EveryRequestEndingWithoutAnAddressSaysWhyOnce) {
  const std::string prefix = "a new-window request handed no address on: ";
  struct Case {
    const char* name;
    // What happens to a waiting blank request.
    void (*end)(fw::NewWindowRequests&, fw::NewWindowRequests::Id);
    Answer answer;  // of the ending event, when it answers
    std::string why;
  };
  const Case cases[] = {
      {"a form that sends data",
       [](fw::NewWindowRequests& r, fw::NewWindowRequests::Id id) {
         EXPECT_EQ(r.Navigation(id, "http://example.test/post", true), (Answer{Step::LetGo, {}}));
       },
       {}, "a form that sends data cannot be handed to the browser"},
      {"the opener left",
       [](fw::NewWindowRequests& r, fw::NewWindowRequests::Id id) {
         EXPECT_EQ(r.OpenerLeft(id), (Answer{Step::LetGo, {}}));
       },
       {}, "the page that opened it was left before it named an address"},
      {"the page closed it",
       [](fw::NewWindowRequests& r, fw::NewWindowRequests::Id id) {
         r.LetGo(id, "the page closed the window before it named an address");
       },
       {}, "the page closed the window before it named an address"},
      {"the window closed",
       [](fw::NewWindowRequests& r, fw::NewWindowRequests::Id id) {
         r.Forget(id, "the window closed before the page named an address");
       },
       {}, "the window closed before the page named an address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fw::ClearReports();
    fw::NewWindowRequests requests;
    const auto id = requests.Take("").id;
    EXPECT_EQ(requests.Navigation(id, "about:blank", false), (Answer{Step::Show, {}}));
    c.end(requests, id);
    EXPECT_FALSE(requests.Waiting(id));
    // Whatever comes later changes nothing and says nothing more.
    requests.LetGo(id, "again");
    EXPECT_EQ(requests.OpenerLeft(id), (Answer{Step::Ignore, {}}));
    EXPECT_EQ(requests.Navigation(id, "http://example.test/late", false), (Answer{Step::Ignore, {}}));
    requests.Forget(id, "again");
    EXPECT_EQ(Lines(), std::vector<std::string>{prefix + c.why});
  }
}

TEST_F(NewWindowRequestsTest, ANamedRequestWhoseOpenerLeftKeepsItsAddress) {
  fw::NewWindowRequests requests;
  const auto id = requests.Take("http://example.test/named").id;
  // A request that named its address when it was taken hands that address on even after its opener
  // leaves, and writes no line.
  EXPECT_EQ(requests.OpenerLeft(id), (Answer{Step::HandOn, "http://example.test/named"}));
  requests.Forget(id, "gone");
  EXPECT_EQ(Lines(), std::vector<std::string>{});
}

TEST_F(NewWindowRequestsTest, AtMostFourWaitAndTheOldestWaitingIsLetGo) {
  fw::NewWindowRequests requests;
  std::vector<fw::NewWindowRequests::Id> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(requests.Take("").id);
  // One of them gets its address and stops counting.
  EXPECT_EQ(requests.Navigation(ids[0], "http://example.test/0", false).step, Step::HandOn);
  EXPECT_TRUE(requests.Take("").letGo.empty()) << "only three were waiting";
  EXPECT_EQ(requests.WaitingCount(), 4u);
  // The fifth would make five waiting, so the oldest still waiting, ids[1], is dropped; ids[0] was
  // already handed on.
  const auto fifth = requests.Take("");
  EXPECT_EQ(fifth.letGo, std::vector<fw::NewWindowRequests::Id>{ids[1]});
  EXPECT_FALSE(requests.Waiting(ids[1]));
  EXPECT_TRUE(requests.Waiting(ids[2]));
  EXPECT_TRUE(requests.Waiting(fifth.id));
  EXPECT_EQ(requests.WaitingCount(), 4u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "a new-window request handed no address on: too many new-window "
                         "requests were waiting; the oldest was let go"}));
}

// --- Download grants -----------------------------------------------------------

using DownloadGrantsTest = PageRulesTest;

TEST_F(DownloadGrantsTest, AGrantAllowsItsOwnAddressOnceWithinAMinute) {
  const std::string url = "http://example.test/file";
  struct Case {
    const char* name;
    std::string asked;
    std::chrono::milliseconds after;
    bool allowed;
  };
  const Case cases[] = {
      {"at once", url, 0ms, true},
      {"at the last moment", url, 60000ms, true},
      {"too late", url, 60001ms, false},
      {"another address", "http://example.test/other", 0ms, false},
      {"before the click", url, -1ms, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fw::DownloadGrants grants;
    grants.Grant(url, kStart);
    EXPECT_EQ(grants.Take(c.asked, kStart + c.after), c.allowed);
    if (c.allowed) {
      // A grant allows one download, so asking again with the same address and time is refused.
      EXPECT_FALSE(grants.Take(c.asked, kStart + c.after)) << "spent";
    }
  }
}

TEST_F(DownloadGrantsTest, OnlyTheLatestEightGrantsCount) {
  fw::DownloadGrants grants;
  for (int i = 0; i < 9; ++i) grants.Grant("http://example.test/" + std::to_string(i), kStart);
  // The ninth grant pushes out the first, so only addresses 1 to 8 are still allowed.
  EXPECT_FALSE(grants.Take("http://example.test/0", kStart));
  for (int i = 1; i < 9; ++i) {
    EXPECT_TRUE(grants.Take("http://example.test/" + std::to_string(i), kStart)) << i;
  }
  // Two clicks on one address allow two downloads of it.
  grants.Grant("http://example.test/twice", kStart);
  grants.Grant("http://example.test/twice", kStart + 1s);
  EXPECT_TRUE(grants.Take("http://example.test/twice", kStart + 2s));
  EXPECT_TRUE(grants.Take("http://example.test/twice", kStart + 2s));
  EXPECT_FALSE(grants.Take("http://example.test/twice", kStart + 2s));
}

// --- Where a view may go ---------------------------------------------------------

TEST(NavigationSchemesTest, WebPagesEverywhereAndWhatThePageMadeOnlyInItsFrames) {
  using fw::NavigationTarget;
  struct Case {
    std::string url;
    bool inFrames;
    bool asTheView;
  };
  const Case cases[] = {
      {"http://example.test/", true, true},
      {"https://example.test/a?b#c", true, true},
      {"HTTPS://Example.test/", true, true},
      {"about:blank", true, true},
      {"about:srcdoc", true, false},
      {"data:text/html,hi", true, false},
      {"blob:http://example.test/0b7d", true, false},
      {"resource:///org/webkit/inspector/UserInterface/Main.html", false, false},
      {"file:///etc/passwd", false, false},
      {"ftp://example.test/", false, false},
      {"javascript:alert(1)", false, false},
      {"about:config", false, false},
      {"webkit-pdfjs-viewer://pdfjs/web/viewer.html", false, false},
      {"httpx://example.test/", false, false},
      {"no scheme", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // RefusedNavigation returns a reason only when it refuses, so its negation means allowed;
    // AnyFrame covers frames and MainDocument covers the view itself.
    EXPECT_EQ(!fw::RefusedNavigation(c.url, NavigationTarget::AnyFrame), c.inFrames);
    EXPECT_EQ(!fw::RefusedNavigation(c.url, NavigationTarget::MainDocument), c.asTheView);
  }
}

TEST(NavigationSchemesTest, TheRefusalNamesTheAddressOnOneLine) {
  EXPECT_EQ(fw::RefusedNavigation("file:///etc/passwd", fw::NavigationTarget::AnyFrame),
            "refused to open file:///etc/passwd in the window: only web pages open there");
  const auto forged = fw::RefusedNavigation("x:a\nb", fw::NavigationTarget::AnyFrame);
  ASSERT_TRUE(forged);
  // The newline is written as the escape \x0a, so a crafted address cannot split the report into a
  // second line.
  EXPECT_EQ(forged->find('\n'), std::string::npos);
  EXPECT_NE(forged->find("x:a\\x0ab"), std::string::npos);
}

}  // namespace
