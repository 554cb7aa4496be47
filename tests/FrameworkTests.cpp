// The framework's object model on the in-memory backend: property lists, the
// window's event table and registry, the entry table, files and values.

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "framework/Errors.h"
#include "framework/Files.h"
#include "framework/PluginEntries.h"
#include "framework/PropertyList.h"
#include "framework/Report.h"
#include "framework/Values.h"
#include "resources/Pictures.h"
#include "tests/AddressCases.h"
#include "tests/TestSupport.h"

namespace tambourin::test {
namespace {

// Big-endian helpers for writing expected bytes by hand.
std::string I32(uint32_t v) {
  // Puts the most significant byte first, so I32(3) gives the four bytes 0, 0, 0, 3. The masks
  // keep each byte's low eight bits; the top byte needs no mask because a 32-bit value shifted
  // right by 24 has at most eight bits left.
  return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
          static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

using FrameworkTest = ProgramTest;

// --- The window's own property list ------------------------------------------

// Its bytes are compared with the other nine lists' in PropertyListsTests.cpp.

TEST_F(FrameworkTest, TheWindowListGivesTheWindowItsTitleLimitsAndBoxes) {
  // The title is checked on the window object and on its headless peer, so the list's value has to
  // reach both.
  auto window = OpenWindow();
  EXPECT_EQ(window->Title(), "Tambourin");
  EXPECT_EQ(fw::headless::PeerTitle(*window), "Tambourin");
  const fw::SizeLimits limits = window->Limits();
  EXPECT_EQ(limits.minWidth, 64);
  EXPECT_EQ(limits.minHeight, 64);
  EXPECT_EQ(limits.maxWidth, 32000);
  EXPECT_EQ(limits.maxHeight, 32000);
  const fw::WindowDecorations boxes = window->Decorations();
  EXPECT_TRUE(boxes.closeButton);
  EXPECT_TRUE(boxes.minimizeButton);
  EXPECT_TRUE(boxes.maximizeButton);
  EXPECT_TRUE(boxes.resizeable);
  EXPECT_FALSE(boxes.fullScreen);
  // std::get throws std::bad_variant_access if the property holds another alternative, so these
  // lines also check the stored types: int32_t for MacProcId and fw::Color for BackColor.
  EXPECT_EQ(std::get<int32_t>(window->Property("MacProcId")), 0);
  EXPECT_EQ(std::get<fw::Color>(window->Property("BackColor")), (fw::Color{191, 191, 191}));
}

// A window whose own building step marks its contents changed, as a control
// given its first value may.
class MarkedWhileBuilt : public Window1 {
 public:
  // Records what ContentsChanged answered right after the build step set it. This shows the mark
  // really took hold, so the later false can only come from construction clearing it afterwards.
  bool markedDuringBuild = false;
  void CreateControls() override {
    Window1::CreateControls();
    SetContentsChanged(true);
    markedDuringBuild = ContentsChanged();
  }
};

TEST_F(FrameworkTest, ConstructionEndsWithTheContentsMarkedUnchanged) {
  // The braces end the DispatchScope before anything is checked, so the checks see the window as
  // it stands once the scope is gone.
  auto window = std::make_shared<MarkedWhileBuilt>();
  {
    fw::DispatchScope scope;
    window->Constructor();
  }
  window_ = window;
  ASSERT_TRUE(window->markedDuringBuild);
  EXPECT_FALSE(window->ContentsChanged());
}

// --- Damaged lists -------------------------------------------------------------

TEST_F(FrameworkTest, ADamagedListIsRefusedWholeNamingTheKeyAndOffset) {
  // "Title " is 6 bytes, the length 4 and "Abc" 3, so the good entry ends at byte 13. Each bad
  // entry is appended right after it, which is why every case expects offset 13.
  const std::string good = "Title " + I32(3) + "Abc";  // 13 bytes
  struct Case {
    const char* name;
    std::string bytes;
    std::string key;
    std::size_t offset;
  };
  // For bytes left over, no key can be read from 01 02, so the expected key is empty. The other
  // cases name the key whose entry fails: unknown, cut short, out of range, or belonging to
  // another class.
  const Case cases[] = {
      {"unknown key", good + "Colour " + I32(1), "Colour", 13},
      {"key without its space", good + "Visible", "Visible", 13},
      {"integer cut short", good + "Width " + I32(5).substr(0, 3), "Width", 13},
      {"text cut short", good + "Title " + I32(10) + "short", "Title", 13},
      {"Boolean neither 0 nor 1", good + "Visible " + "\x02", "Visible", 13},
      {"bytes left over", good + "\x01\x02", "", 13},
      {"key of another class", good + "Caption " + I32(1) + "x", "Caption", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh window for each case, so a property found afterwards could only have come from this
    // case's list.
    auto window = std::make_shared<class Window1>();
    try {
      fw::SetProperties(*window, c.bytes);
      ADD_FAILURE() << "the list was accepted";
    } catch (const fw::PropertyListException& e) {
      EXPECT_EQ(e.Key(), c.key);
      EXPECT_EQ(e.Offset(), c.offset);
      // The message must name the offset as "byte N", e.g. "byte 13", not only carry it in
      // Offset().
      EXPECT_NE(std::string(e.what()).find("byte " + std::to_string(c.offset)), std::string::npos);
    }
    // Nothing of it was applied, not even the good first entry.
    EXPECT_FALSE(window->HasProperty("Title"));
  }
}

// --- Window events and the implicit window ---------------------------------------

// Records what the accessor answers from inside the window's own handlers,
// and the order in which the five bound events come. (Plain pointers: a
// window holding references to itself would never be freed.)
class WatchedWindow : public Window1 {
 public:
  // Each handler pushes what the global accessor answered while that handler ran. Open runs inside
  // Constructor, so this tests the accessor before construction has returned.
  std::vector<const fw::Window*> seen;
  std::vector<std::string> events;
  void Layout() override {
    events.push_back("Layout");
    Window1::Layout();
  }
  void CreateControls() override {
    events.push_back("CreateControls");
    Window1::CreateControls();
  }
  void Event_Open() override {
    events.push_back("Open");
    // The accessor is called by its qualified name, so it is the free function and not the Window1
    // base class this type derives from.
    seen.push_back(tambourin::Window1().get());
    Window1::Event_Open();
  }
  void Event_Resized() override {
    events.push_back("Resized");
    seen.push_back(tambourin::Window1().get());
    Window1::Event_Resized();
  }
  void Event_Close() override {
    events.push_back("Close");
    seen.push_back(tambourin::Window1().get());
    Window1::Event_Close();
  }
};

TEST_F(FrameworkTest, TheAccessorGivesTheOneWindowAlsoFromItsOwnHandlers) {
  auto window = std::make_shared<WatchedWindow>();
  {
    fw::DispatchScope scope;
    window->Constructor();
  }
  // Asked twice, the accessor must give the same shared window both times, not build a new one
  // each call.
  EXPECT_EQ(tambourin::Window1(), window);
  EXPECT_EQ(tambourin::Window1(), window);
  fw::headless::UserClose(*window);
  // At least three answers were recorded, one from each of Open, Resized and Close, and the loop
  // below requires every one to be this window.
  ASSERT_GE(window->seen.size(), 3u);  // Open, Resized at least once, Close
  for (const auto* seen : window->seen) EXPECT_EQ(seen, window.get());
  // Once the user has closed it, the window is no longer among the open windows.
  EXPECT_EQ(fw::OpenWindows().size(), 0u);
}

// Layout and CreateControls build the window before Open; Resized comes once
// for the opening size and once for each settled change after it, never
// before the controls exist; Close comes once.
TEST_F(FrameworkTest, TheFiveBoundEventsComeInTheirOrder) {
  auto window = std::make_shared<WatchedWindow>();
  {
    fw::DispatchScope scope;
    window->Constructor();
  }
  // Construction alone brings all four build-and-open events in this order, ending with the
  // Resized for the opening size.
  EXPECT_EQ(window->events,
            (std::vector<std::string>{"Layout", "CreateControls", "Open", "Resized"}));
  fw::headless::UserResize(*window, 800, 600);
  // The second resize asks for the size the window already has, so the expected list below holds
  // exactly two Resized.
  fw::headless::UserResize(*window, 800, 600);  // no change, no event
  fw::headless::UserClose(*window);
  EXPECT_EQ(window->events, (std::vector<std::string>{"Layout", "CreateControls", "Open",
                                                      "Resized", "Resized", "Close"}));
}

TEST_F(FrameworkTest, OnlyTheFiveBoundEventsRunCodeAndACloseIsNeverRefused) {
  auto window = OpenWindow();
  int bound = 0;
  // Walks every event index from 0 up to kWindowEventCount and casts each to WindowEvent. A bound
  // event is only counted; every other event must answer false from RaiseEvent, meaning no code
  // ran for it.
  for (std::size_t i = 0; i < fw::kWindowEventCount; ++i) {
    const auto event = static_cast<fw::WindowEvent>(i);
    if (window->IsBound(event)) {
      ++bound;
      continue;
    }
    SCOPED_TRACE(fw::WindowEventName(event));
    EXPECT_FALSE(window->RaiseEvent(event));
  }
  // Exactly five events are bound, and the loop below names which five they are.
  EXPECT_EQ(bound, 5);
  for (auto event : {fw::WindowEvent::Layout, fw::WindowEvent::CreateControls,
                     fw::WindowEvent::Open, fw::WindowEvent::Close, fw::WindowEvent::Resized}) {
    EXPECT_TRUE(window->IsBound(event)) << fw::WindowEventName(event);
  }
  // The close is carried out without any handler being able to stop it, and the window reports
  // itself closed.
  fw::headless::UserClose(*window);
  EXPECT_TRUE(window->IsClosed());
}

TEST_F(FrameworkTest, ClassRecordsComeParentsFirstAndTheProgramsTwoLast) {
  const auto& records = fw::ClassRecords();
  ASSERT_GE(records.size(), 3u);
  // The program's two records, App and then Window1.Window1, must be the last two in the list.
  EXPECT_EQ(records[records.size() - 2]->name, "App");
  EXPECT_EQ(records.back()->name, "Window1.Window1");
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i]->parent.empty()) continue;
    bool parentBefore = false;
    // For record i, looks only at the records before it for one named as its parent. Records with
    // an empty parent were skipped above, so a root needs no earlier record.
    for (std::size_t j = 0; j < i; ++j) parentBefore |= records[j]->name == records[i]->parent;
    EXPECT_TRUE(parentBefore) << records[i]->name;
  }
  // A record whose parent has not been registered is refused with a RuntimeException rather than
  // added.
  EXPECT_THROW(fw::RegisterClassRecord({"Orphan", "NoSuchParent", {}}), fw::RuntimeException);
}

TEST_F(FrameworkTest, AnExceptionOutOfAHandlerIsReportedAndTheProgramGoesOn) {
  auto window = OpenWindow();
  auto& button = Control<fw::BevelButton>("BevelButton3");
  // The handler throws on every Action. The click must not let the exception escape the test;
  // instead stderr names its class and message.
  fw::InstallInstanceEventHandler(button, "Action", fw::ActionHandler([](fw::RectControl&) {
                                    throw fw::NilObjectException("nothing there");
                                  }));
  testing::internal::CaptureStderr();
  fw::headless::Click(button);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("NilObjectException: nothing there"), std::string::npos) << err;
  // After the report the window is still open, so the exception did not end the window or the
  // program.
  EXPECT_TRUE(window->IsOpen());
}

TEST_F(FrameworkTest, AHandlerMustFitItsEvent) {
  OpenWindow();
  auto& well = Control<fw::ImageWell>("buttonhome");
  // Both installs throw EventException: an Action handler on a well, and a MouseUp handler for
  // MouseDown even though both mouse handlers take the same two coordinates. The handler's kind
  // has to match the event's name.
  EXPECT_THROW(fw::InstallInstanceEventHandler(well, "Action", fw::ActionHandler([](auto&) {})),
               fw::EventException);
  EXPECT_THROW(fw::InstallInstanceEventHandler(
                   well, "MouseDown", fw::MouseUpHandler([](auto&, int32_t, int32_t) {})),
               fw::EventException);
}

// The refusal names the handler the event takes and the one it was given.
TEST_F(FrameworkTest, AMisfittingHandlerIsNamedInTheError) {
  OpenWindow();
  auto& view = Control<fw::HTMLViewer>("HTMLViewer2");
  try {
    fw::InstallInstanceEventHandler(
        view, "CancelLoad", fw::DocumentCompleteHandler([](auto&, const std::string&) {}));
    FAIL() << "a DocumentComplete handler was taken for CancelLoad";
  } catch (const fw::EventException& e) {
    // The exact text names the signature the event takes, CancelLoad(url) as Boolean, and the kind
    // of handler that was offered.
    EXPECT_STREQ(e.what(), "the handler for \"CancelLoad\" must be CancelLoad(url) as Boolean, "
                           "not DocumentComplete(url)");
  }
  EXPECT_TRUE(view.InstalledEvents() == std::vector<std::string>({"CancelLoad"}))
      << "the handler bound before stays bound";
}

// A well's MouseUp is raised only for a press that its MouseDown claimed by
// answering True; a press nobody claimed ends without a release event.
TEST_F(FrameworkTest, AReleaseReachesAWellOnlyAfterAPressItClaimed) {
  OpenWindow();
  struct Case {
    const char* name;
    int mouseDown;  // -1: no MouseDown handler; 0 or 1: its answer
    int releases;   // MouseUps delivered for one press and two releases
  };
  const Case cases[] = {
      {"claimed", 1, 1},
      {"refused", 0, 0},
      {"no MouseDown handler", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new well for each case, added under a name built from the case name, so no two wells share
    // a name.
    auto well = window_->New<fw::ImageWell>();
    well->Constructor();
    window_->AddControl(std::string("well ") + c.name, well);
    int downs = 0;
    int ups = 0;
    // With mouseDown at -1 no MouseDown handler is installed, so the press has nothing to claim
    // it.
    if (c.mouseDown >= 0) {
      const bool answer = c.mouseDown == 1;
      fw::InstallInstanceEventHandler(*well, "MouseDown",
                                      fw::MouseDownHandler([&downs, answer](auto&, int32_t, int32_t) {
                                        ++downs;
                                        return answer;
                                      }));
    }
    fw::InstallInstanceEventHandler(*well, "MouseUp",
                                    fw::MouseUpHandler([&ups](auto&, int32_t, int32_t) { ++ups; }));
    // headless::MouseDown gives back whether the press was claimed, which only the claimed case
    // expects.
    EXPECT_EQ(fw::headless::MouseDown(*well, 3, 3), c.mouseDown == 1);
    fw::headless::MouseUp(*well, 3, 3);
    // A second release without a new press was never claimed.
    fw::headless::MouseUp(*well, 3, 3);
    // MouseDown runs once per press when installed. The second release reaches MouseUp in no case,
    // so releases is at most 1.
    EXPECT_EQ(downs, c.mouseDown >= 0 ? 1 : 0);
    EXPECT_EQ(ups, c.releases);
  }
  // A press claimed by one well is no claim on another.
  auto& back = Control<fw::ImageWell>("buttonback");
  auto& home = Control<fw::ImageWell>("buttonhome");
  auto& view = Control<fw::HTMLViewer>("HTMLViewer1");
  // Earlier loads are finished and the viewer's recorded requests cleared, so the empty check
  // below sees only what this press and release caused.
  fw::headless::FinishLoads();
  fw::headless::ClearRequests(view);
  // back claims the press. The release then goes to home, which never claimed it, so home does not
  // act: it requests no page and keeps its picture.
  EXPECT_TRUE(fw::headless::MouseDown(back, 1, 1));
  fw::headless::MouseUp(home, 1, 1);
  EXPECT_TRUE(fw::headless::Requests(view).empty());
  EXPECT_EQ(fw::headless::PeerImage(home), ToolbarHomepageButton());
}

// --- The entry table ------------------------------------------------------------

TEST_F(FrameworkTest, AnEntryNotResolvedIsNeverCalled) {
  auto window = OpenWindow();
  auto& view = Control<fw::HTMLViewer>("HTMLViewer1");
  fw::headless::ClearRequests(view);
  // The withdrawn entry stays unresolved after the table is initialised again, while others such
  // as GoBackExt resolve. Calling LoadURL then throws and sends no request.
  fw::WithdrawPluginEntry("_HTMLViewerPlugin.LoadURL(url as String)");
  fw::InitPluginEntrypoints();
  EXPECT_FALSE(fw::IsPluginEntryResolved(fw::PluginEntry::HTMLViewerLoadURL));
  EXPECT_TRUE(fw::IsPluginEntryResolved(fw::PluginEntry::GoBackExt));
  EXPECT_THROW(view.LoadURL("http://127.0.0.1/"), fw::PluginEntryException);
  EXPECT_TRUE(fw::headless::Requests(view).empty());
  // Offering the component entries again and re-initialising brings the withdrawn entry back for
  // whatever runs after this test.
  fw::OfferComponentEntries();
  fw::InitPluginEntrypoints();
}

// --- Values -----------------------------------------------------------------------

TEST(Values, StrAndCDblRoundTripEveryInteger) {
  // The smallest value is written as -2147483647 - 1 because 2147483648 does not fit in an int, so
  // -2147483648 would be the negation of a wider literal.
  for (int32_t v : {0, 1, -1, 1020, -250, 2147483647, -2147483647 - 1}) {
    EXPECT_EQ(fw::DoubleToInt32(fw::CDbl(fw::Str(v))), v) << v;
  }
  EXPECT_EQ(fw::Str(-250), "-250");
  EXPECT_EQ(fw::CDbl("12.5"), 12.5);
  EXPECT_EQ(fw::CDbl("words"), 0.0);
  // Fractions are cut toward zero (209.5 gives 209, -110.5 gives -110), and values out of range
  // stop at the int32 bounds instead of wrapping.
  EXPECT_EQ(fw::DoubleToInt32(209.5), 209);
  EXPECT_EQ(fw::DoubleToInt32(-110.5), -110);
  EXPECT_EQ(fw::DoubleToInt32(1e12), 2147483647);
  EXPECT_EQ(fw::DoubleToInt32(-1e12), -2147483647 - 1);
}

TEST(Values, OnlyHttpAndHttpsAddressesMayLeaveTheProgram) {
  // Headless records are cleared before the loop, so BrowserLaunches holds only this test's
  // launches, and cleared again at the end.
  fw::headless::Reset();
  std::vector<std::string> leaving;
  for (const AddressCase& c : kAddressCases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(fw::IsAddressForDefaultBrowser(c.url), c.leaves);
    testing::internal::CaptureStderr();
    fw::ShowURL(c.url);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.leaves) {
      leaving.push_back(c.url);
      EXPECT_EQ(err, "");
    } else {
      // Refused with one line, even for an address with a line break in it,
      // that names the address.
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_EQ(err.back(), '\n');
      const std::string url = c.url;
      // An address holding control bytes would not appear in the line as given, so only printable
      // ones are searched for between quotes.
      const bool printable = std::none_of(url.begin(), url.end(), [](unsigned char ch) {
        return ch < 0x20 || ch == 0x7F;
      });
      if (printable) {
        EXPECT_NE(err.find("\"" + url + "\""), std::string::npos) << err;
      }
    }
    // What leaves, leaves exactly as given.
    EXPECT_EQ(fw::headless::BrowserLaunches(), leaving);
  }
  fw::headless::Reset();
}

TEST(Values, OnlyAsciiCapitalsAreMadeSmall) {
  // Only A to Z are lowered. In the fourth case the two leading bytes stay as they are while
  // "STANBUL" becomes "stanbul"; the fifth case has no ASCII capital at all and comes back
  // unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"HTTP", "http"},
      {"LLVMpipe (LLVM 15)", "llvmpipe (llvm 15)"},
      {"Mixed.Example.TEST:8080", "mixed.example.test:8080"},
      // Bytes of other scripts stay as they are, whatever the locale.
      {"\xc4\xb0STANBUL", "\xc4\xb0stanbul"},
      {"\xc3\x9c", "\xc3\x9c"},
      {"", ""},
  };
  for (const auto& [text, lower] : cases) EXPECT_EQ(fw::AsciiLower(text), lower) << text;
}

TEST(Values, AReportShowsAPagesTextOnOneLine) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // Each byte below 0x20, and 0x7F, becomes \x and two lowercase hex digits, e.g. newline 0x0A
  // becomes "\x0a". Bytes of 0x80 and up pass through. The nul case is built with an explicit
  // length of 7, since a plain literal would end at the nul.
  const Case cases[] = {
      {"http://a.test/plain?q=1#x", "http://a.test/plain?q=1#x"},
      {"a\nb", "a\\x0ab"},
      {"a\r\ntambourin: forged", "a\\x0d\\x0atambourin: forged"},
      {"\x1b[2Kgone", "\\x1b[2Kgone"},
      {"tab\there", "tab\\x09here"},
      {"del\x7f", "del\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"caf\xc3\xa9 space", "caf\xc3\xa9 space"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fw::OnOneLine(c.text), c.shown) << c.text;
  }
}

TEST_F(FrameworkTest, AReportIsOneLineOnStderrAndIsKeptForTheTests) {
  // Each report is written with a "tambourin: " prefix and a newline, while Reports keeps the bare
  // text in order. Reset empties that list.
  testing::internal::CaptureStderr();
  fw::Report("the first thing");
  fw::Report("the second thing");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tambourin: the first thing\ntambourin: the second thing\n");
  EXPECT_EQ(fw::Reports(), (std::vector<std::string>{"the first thing", "the second thing"}));
  fw::headless::Reset();
  EXPECT_TRUE(fw::Reports().empty());
}

TEST_F(FrameworkTest, ALineReportedOnceIsNotWrittenAgainInTheRun) {
  testing::internal::CaptureStderr();
  // The third call repeats the first text and writes nothing; the plain Report after it writes
  // again, giving three lines in all.
  fw::ReportOnce("picture a is not used");
  fw::ReportOnce("picture b is not used");
  fw::ReportOnce("picture a is not used");
  fw::Report("picture a is not used");  // a plain report is always written
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tambourin: picture a is not used\ntambourin: picture b is not used\n"
            "tambourin: picture a is not used\n");
  // A new run (here: the reports cleared) tells it again.
  fw::ClearReports();
  fw::ReportOnce("picture a is not used");
  // After ClearReports the same text counts as new again, and the list holds just that one entry.
  EXPECT_EQ(fw::Reports(), std::vector<std::string>{"picture a is not used"});
}

// --- The default browser's trouble ---------------------------------------------------

TEST(Values, TheDefaultBrowsersTroubleIsToldInOneLineNamingTheAddress) {
  using Kind = fw::BrowserTrouble::Kind;
  struct Case {
    fw::BrowserTrouble trouble;
    const char* line;
  };
  // The fields are kind, program name and detail. For NoBrowser the detail is the address scheme,
  // for the others the reason. The name appears in parentheses only when it is not empty, and it
  // goes through the one-line escaping, as the last case shows.
  const Case cases[] = {
      {{Kind::NoBrowser, "", "https"},
       "could not open https://a.test/x: no default web browser is set up for https addresses"},
      {{Kind::NotStarted, "Recorder", "Failed to execute child process \"/gone\""},
       "could not open https://a.test/x: the default web browser (Recorder) could not be "
       "started: Failed to execute child process \"/gone\""},
      {{Kind::NotStarted, "", "no reason"},
       "could not open https://a.test/x: the default web browser could not be started: "
       "no reason"},
      {{Kind::Ended, "Recorder", "exit status 3"},
       "the default web browser (Recorder) ended with an error (exit status 3) after it was "
       "given https://a.test/x"},
      // A desktop entry's name is the user's text, but shown on one line all the same.
      {{Kind::Ended, "Evil\ntambourin: forged", "killed by signal 9"},
       "the default web browser (Evil\\x0atambourin: forged) ended with an error (killed by "
       "signal 9) after it was given https://a.test/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fw::BrowserTroubleLine("https://a.test/x", c.trouble), c.line);
  }
}

TEST(Values, AProcessEndIsTroubleUnlessItExitedWithZero) {
  // Wait statuses as the kernel packs them: the exit code in the second
  // byte, a killing signal in the low seven bits.
  struct Case {
    int status;
    std::optional<std::string> trouble;
  };
  // 1 << 8 is 256: exit code 1 in the second byte. 9 and 15 sit in the low seven bits and so are
  // read as killing signals. Only status 0 gives no trouble.
  const Case cases[] = {
      {0, std::nullopt},
      {1 << 8, "exit status 1"},
      {255 << 8, "exit status 255"},
      {9, "killed by signal 9"},
      {15, "killed by signal 15"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fw::ProcessEndTrouble(c.status), c.trouble) << c.status;
  }
}

TEST(Values, ShowURLTellsEachTroubleOfTheBrowserInItsOwnLine) {
  using Kind = fw::BrowserTrouble::Kind;
  // One trouble of each kind; each run must leave exactly one report, equal to the line
  // BrowserTroubleLine builds for that address.
  const fw::BrowserTrouble troubles[] = {{Kind::NoBrowser, "", "http"},
                                         {Kind::NotStarted, "Recorder", "gone"},
                                         {Kind::Ended, "Recorder", "exit status 2"}};
  for (const fw::BrowserTrouble& trouble : troubles) {
    fw::headless::Reset();
    fw::headless::SetBrowserTrouble(trouble);
    fw::ShowURL("http://a.test/page");
    EXPECT_EQ(fw::Reports(), std::vector<std::string>{
                                 fw::BrowserTroubleLine("http://a.test/page", trouble)});
  }
  fw::headless::Reset();
  fw::ShowURL("http://a.test/page");
  EXPECT_TRUE(fw::Reports().empty()) << "a browser that works is not talked about";
  fw::headless::Reset();
}

// --- Files --------------------------------------------------------------------------

TEST_F(FrameworkTest, AFileIsReplacedOnlyWhenItsStreamCloses) {
  // The Preferences folder resolves to the fixture's prefs_ folder, so the file checks below read
  // the same place the framework writes.
  auto prefs = fw::SpecialFolder::Preferences();
  ASSERT_TRUE(prefs);
  EXPECT_EQ(prefs->NativePath(), prefs_.string());
  auto item = prefs->Child("value.txt");
  WriteFile(prefs_ / "value.txt", "old");
  {
    auto out = item->CreateTextFile();
    ASSERT_TRUE(out);
    out->Write("new");
    // While the stream is open, the file on disk still holds the old text.
    EXPECT_EQ(ReadFile(prefs_ / "value.txt"), "old");
    // Dropped without Close: nothing replaces the old file.
  }
  EXPECT_EQ(ReadFile(prefs_ / "value.txt"), "old");
  auto out = item->CreateTextFile();
  out->Write("new");
  out->Close();
  EXPECT_TRUE(out->Succeeded());
  EXPECT_EQ(ReadFile(prefs_ / "value.txt"), "new");
  // Counts every entry in the folder. A count of one means the replacement left no temporary file
  // beside value.txt.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(prefs_)) ++files;
  EXPECT_EQ(files, 1);  // no temporary file left behind
}

// A saved file gets the permissions the user's file-creation mask gives any
// new file, not ones of the program's choosing.
TEST_F(FrameworkTest, ASavedFileFollowsTheUsersMask) {
  auto item = fw::SpecialFolder::Preferences()->Child("masked.txt");
  const struct {
    mode_t mask;
    mode_t expected;
  } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}};
  // umask returns the mask it replaces. It is set to 022 here and the saved one put back at the
  // end, so later tests keep the process's mask.
  const mode_t before = ::umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    ::umask(c.mask);
    auto out = item->CreateTextFile();
    ASSERT_TRUE(out);
    out->Write("x");
    out->Close();
    EXPECT_TRUE(out->Succeeded());
    struct stat st {};
    ASSERT_EQ(::stat((prefs_ / "masked.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expected);
  }
  ::umask(before);
}

TEST_F(FrameworkTest, ABatchReplacesNothingUntilItIsCommitted) {
  auto prefs = fw::SpecialFolder::Preferences();
  const char* names[] = {"a.txt", "b.txt", "c.txt"};
  auto entries = [&] {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(prefs_)) ++n;
    return n;
  };
  for (const char* name : names) WriteFile(prefs_ / name, "old");
  {
    // A save that never reaches its commit (the program ends first).
    fw::FileBatch batch;
    for (const char* name : names) {
      // In a batch, Close alone does not put the file in place, so Succeeded stays false. Each new
      // file waits beside its old one, giving six entries.
      auto out = prefs->Child(name)->CreateTextFile(batch);
      ASSERT_TRUE(out);
      out->Write("new");
      out->Close();
      EXPECT_FALSE(out->Succeeded());
    }
    for (const char* name : names) EXPECT_EQ(ReadFile(prefs_ / name), "old");
    EXPECT_EQ(entries(), 6) << "the three new files wait beside the old";
  }
  for (const char* name : names) EXPECT_EQ(ReadFile(prefs_ / name), "old");
  // The batch was dropped without a commit, so the three waiting files are gone and the old
  // contents stay.
  EXPECT_EQ(entries(), 3);

  fw::FileBatch batch;
  std::vector<std::shared_ptr<fw::TextOutputStream>> streams;
  for (const char* name : names) {
    streams.push_back(prefs->Child(name)->CreateTextFile(batch));
    streams.back()->Write(std::string("new ") + name);
  }
  // Only the first and third streams are closed. Commit answers false, yet still puts the closed
  // ones in place while b.txt keeps its old text, and no waiting file is left.
  streams[0]->Close();
  streams[2]->Close();
  // The second was never closed: it is incomplete, and not put in place.
  EXPECT_FALSE(batch.Commit());
  EXPECT_EQ(ReadFile(prefs_ / "a.txt"), "new a.txt");
  EXPECT_EQ(ReadFile(prefs_ / "b.txt"), "old");
  EXPECT_EQ(ReadFile(prefs_ / "c.txt"), "new c.txt");
  EXPECT_TRUE(streams[0]->Succeeded());
  EXPECT_FALSE(streams[1]->Succeeded());
  EXPECT_EQ(entries(), 3);
}

TEST_F(FrameworkTest, OpeningWhatIsNotAReadableFileGivesNil) {
  auto prefs = fw::SpecialFolder::Preferences();
  EXPECT_FALSE(prefs->Child("missing.txt")->OpenAsTextFile());
  EXPECT_FALSE(prefs->Child("missing.txt")->Exists());
  fs::create_directories(prefs_ / "folder.txt");
  EXPECT_FALSE(prefs->Child("folder.txt")->OpenAsTextFile());
  // A name that climbs out of the folder, and an empty name, give no item at all.
  EXPECT_FALSE(prefs->Child("../escape"));
  EXPECT_FALSE(prefs->Child(""));
  WriteFile(prefs_ / "whole.txt", "12\n34");
  EXPECT_EQ(prefs->Child("whole.txt")->OpenAsTextFile()->ReadAll(), "12\n34");
  EXPECT_FALSE(prefs->Child("whole.txt")->OpenAsTextFile()->Truncated());
  // Read up to a bound: the first bytes, and word that there was more.
  auto part = prefs->Child("whole.txt")->OpenAsTextFile(3);
  EXPECT_EQ(part->ReadAll(), "12\n");
  EXPECT_TRUE(part->Truncated());
  auto exact = prefs->Child("whole.txt")->OpenAsTextFile(5);
  EXPECT_EQ(exact->ReadAll(), "12\n34");
  EXPECT_FALSE(exact->Truncated());
  // A link to /dev/zero is refused because the file at the end of the link is not a regular file.
  // The link to whole.txt below is followed and read.
  fs::create_symlink("/dev/zero", prefs_ / "zero.txt");
  EXPECT_FALSE(prefs->Child("zero.txt")->OpenAsTextFile());
  fs::create_symlink(prefs_ / "whole.txt", prefs_ / "link.txt");
  EXPECT_EQ(prefs->Child("link.txt")->OpenAsTextFile()->ReadAll(), "12\n34");
}

}  // namespace
}  // namespace tambourin::test
