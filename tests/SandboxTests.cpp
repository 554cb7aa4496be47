// What the program does about the engine's sandbox: which bus addresses it
// spells again or silences before the sandbox launcher reads them, and which
// of the launcher's leftover folders are this run's to remove.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/SandboxBuses.h"
#include "framework/SandboxLeftovers.h"

namespace {

// Folders that exist in these cases; every other path is missing.
fw::FolderTest Folders(std::set<std::string> present) {
  // The returned test keeps its own copy of the set and matches whole strings only, so a path
  // counts as present just when it is spelled exactly as listed, with no trailing slash and no
  // normalising.
  return [present](const std::string& path) { return present.count(path) != 0; };
}

// Each address goes through PlanBusAddress against one fixed folder set. The case's verdict is
// always checked, the respelled address only for Respell, and a reason only for Unreachable, so a
// Keep case says nothing about plan.address.
TEST(SandboxBuses, EachAddressAsTheLauncherWillReadIt) {
  // Both "/tmp/run%2bx" and "/tmp/run+x" are present on purpose: the "escaped spelling also a
  // folder" case expects a respelling even though the escaped spelling would also name a real
  // folder.
  const fw::FolderTest folders =
      Folders({"/run/user/1000", "/run/user/a+b", "/run/user/a+b/at-spi", "/tmp/run%2bx",
               "/tmp/run+x", "/run/user/1000/at-spi"});
  // respelled is left empty and unread in every case whose verdict is not Respell.
  struct Case {
    const char* name;
    const char* address;
    fw::BusVerdict verdict;
    const char* respelled;
  };
  // In the list case only the first entry of a ';'-separated address survives the respelling. Keys
  // after the path, such as guid, are carried over unchanged. An address whose unescaped path
  // lacks its folder (1001, c+d, or a comma) is expected Unreachable. Abstract, tcp and empty
  // addresses are kept as they are.
  const Case cases[] = {
      {"plain path", "unix:path=/run/user/1000/bus", fw::BusVerdict::Keep, ""},
      {"plain path with a guid", "unix:path=/run/user/1000/at-spi/bus_0,guid=abc",
       fw::BusVerdict::Keep, ""},
      {"escaped plus", "unix:path=/run/user/a%2bb/bus", fw::BusVerdict::Respell,
       "unix:path=/run/user/a+b/bus"},
      {"escaped plus, upper-case hex, keys kept", "unix:path=/run/user/a%2Bb/at-spi/bus_0,guid=1f",
       fw::BusVerdict::Respell, "unix:path=/run/user/a+b/at-spi/bus_0,guid=1f"},
      // Both spellings name folders: the launcher binds the wrong one.
      {"escaped spelling also a folder", "unix:path=/tmp/run%2bx/bus", fw::BusVerdict::Respell,
       "unix:path=/tmp/run+x/bus"},
      {"the second entry of a list is dropped", "unix:path=/run/user/a%2bb/bus;unix:path=/x/y",
       fw::BusVerdict::Respell, "unix:path=/run/user/a+b/bus"},
      {"folder gone", "unix:path=/run/user/1001/at-spi/bus_0,guid=abc",
       fw::BusVerdict::Unreachable, ""},
      {"escaped and gone", "unix:path=/run/user/c%2bd/bus", fw::BusVerdict::Unreachable, ""},
      {"a comma once unescaped", "unix:path=/run/user/1000/a%2cb", fw::BusVerdict::Unreachable,
       ""},
      {"a broken escape", "unix:path=/run/user/1000/x%zz/bus", fw::BusVerdict::Unreachable, ""},
      {"a truncated escape", "unix:path=/run/user/1000/bus%2", fw::BusVerdict::Keep, ""},
      {"abstract socket", "unix:abstract=/tmp/dbus-abc,guid=1", fw::BusVerdict::Keep, ""},
      {"network address", "tcp:host=127.0.0.1,port=1", fw::BusVerdict::Keep, ""},
      {"empty", "", fw::BusVerdict::Keep, ""},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE tags any failure with the case's name, since every case shares the same EXPECT
    // lines.
    SCOPED_TRACE(c.name);
    const fw::BusPlan plan = fw::PlanBusAddress(c.address, folders);
    EXPECT_EQ(plan.verdict, c.verdict);
    // Only a respelling has a new address to compare; the other verdicts may leave plan.address as
    // they like.
    if (c.verdict == fw::BusVerdict::Respell) {
      EXPECT_EQ(plan.address, c.respelled);
    }
    // An unreachable bus must carry a reason, which PlanSandboxBuses later turns into a notice for
    // the user.
    if (c.verdict == fw::BusVerdict::Unreachable) {
      EXPECT_FALSE(plan.why.empty());
    }
  }
}

TEST(SandboxBuses, UnescapingAndPlainBytes) {
  // Either case of hex digit decodes, so "%2b" and "%2F" give '+' and '/'.
  EXPECT_EQ(fw::UnescapeBusValue("/a%2bb%2Fc"), "/a+b/c");
  EXPECT_EQ(fw::UnescapeBusValue("/plain"), "/plain");
  // An escape cut short at the end ("%2", "%") or with a non-hex digit ("%g1") yields no value at
  // all rather than a partly decoded one.
  EXPECT_EQ(fw::UnescapeBusValue("/a%2"), std::nullopt);
  EXPECT_EQ(fw::UnescapeBusValue("/a%"), std::nullopt);
  EXPECT_EQ(fw::UnescapeBusValue("/a%g1"), std::nullopt);

  // Letters, digits, '-', '_', '.' and '/' pass. Plus, space, comma, percent and bytes outside the
  // ASCII range each make the path need escaping.
  EXPECT_TRUE(fw::NeedsNoEscaping("/tmp/tambourin-bus-Ab9_x.y"));
  for (const char* path : {"/tmp/a+b", "/tmp/a b", "/tmp/a,b", "/tmp/a%b", "/tmp/\xc3\xa9"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(fw::NeedsNoEscaping(path));
  }
  // The silencing address is the given absolute folder with "/none" appended.
  EXPECT_EQ(fw::SilentBusAddress("/tmp/tambourin-bus-abc"),
            "unix:path=/tmp/tambourin-bus-abc/none");
  // A folder that would itself need escaping, an empty one, or a relative one gives no silencing
  // address.
  EXPECT_EQ(fw::SilentBusAddress("/tmp/a+b/tambourin-bus-abc"), std::nullopt);
  EXPECT_EQ(fw::SilentBusAddress(""), std::nullopt);
  EXPECT_EQ(fw::SilentBusAddress("relative"), std::nullopt);
}

TEST(SandboxBuses, PlanForBothBuses) {
  // Only these two runtime folders exist, so anything under /run/user/1001 or /gone counts as
  // gone.
  const fw::FolderTest folders = Folders({"/run/user/a+b", "/run/user/1000"});
  {
    SCOPED_TRACE("a runtime folder with a plus: both respelled, nothing said");
    // SandboxBusAddresses takes the session address first and the accessibility address second,
    // matching the order of the variables expected below.
    const fw::SandboxBusesPlan plan = fw::PlanSandboxBuses(
        {"unix:path=/run/user/a%2bb/bus", "unix:path=/run/user/a%2bb/bus_1,guid=9"}, folders);
    // Only addresses that change are listed, as name/value pairs, session first.
    EXPECT_EQ(plan.variables,
              (std::vector<std::pair<std::string, std::string>>{
                  {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/a+b/bus"},
                  {"AT_SPI_BUS_ADDRESS", "unix:path=/run/user/a+b/bus_1,guid=9"}}));
    EXPECT_TRUE(plan.silenced.empty());
    EXPECT_TRUE(plan.notices.empty());
  }
  {
    SCOPED_TRACE("an accessibility bus of a runtime folder that is gone");
    const fw::SandboxBusesPlan plan = fw::PlanSandboxBuses(
        {"unix:path=/run/user/1000/bus", "unix:path=/run/user/1001/at-spi/bus_0,guid=1"},
        folders);
    // The session bus here needs no respelling, so it adds no variable. The unreachable
    // accessibility bus is silenced instead, and its notice names the folder that holds the
    // socket, not the socket itself.
    EXPECT_TRUE(plan.variables.empty());
    EXPECT_EQ(plan.silenced, std::vector<std::string>{"AT_SPI_BUS_ADDRESS"});
    ASSERT_EQ(plan.notices.size(), 1u);
    EXPECT_EQ(plan.notices[0],
              "the accessibility bus cannot be reached (its folder /run/user/1001/at-spi is "
              "gone); accessibility is off for this run");
  }
  {
    SCOPED_TRACE("a session bus whose folder is gone");
    const fw::SandboxBusesPlan plan =
        fw::PlanSandboxBuses({"unix:path=/gone/bus", std::nullopt}, folders);
    EXPECT_EQ(plan.silenced, std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS"});
    ASSERT_EQ(plan.notices.size(), 1u);
    EXPECT_NE(plan.notices[0].find("the session bus cannot be reached"), std::string::npos);
  }
  {
    SCOPED_TRACE("a session bus that does not answer, the accessibility bus asked of it");
    fw::SandboxBusAddresses found{"unix:path=/run/user/1000/bus", std::nullopt};
    // With the session bus silent and no accessibility address of its own, the accessibility bus
    // could only have been asked of that session bus. Both are silenced under one notice, in
    // session-then-accessibility order.
    found.sessionSilent = true;
    const fw::SandboxBusesPlan plan = fw::PlanSandboxBuses(found, folders);
    EXPECT_TRUE(plan.variables.empty());
    EXPECT_EQ(plan.silenced,
              (std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"}));
    EXPECT_EQ(plan.notices, std::vector<std::string>{
                                "the session bus unix:path=/run/user/1000/bus does not answer "
                                "within 1000 ms; pages run without the desktop's services, and "
                                "accessibility is off for this run"});
  }
  {
    SCOPED_TRACE("a session bus that does not answer, the accessibility bus named elsewhere");
    // Here the accessibility bus is named apart from the session bus, so a silent session bus does
    // not take it down with it.
    fw::SandboxBusAddresses found{"unix:path=/run/user/a%2bb/bus",
                                  "unix:path=/run/user/a%2bb/bus_1"};
    found.sessionSilent = true;
    const fw::SandboxBusesPlan plan = fw::PlanSandboxBuses(found, folders);
    // The accessibility bus is still handed on, spelt as the launcher reads it.
    EXPECT_EQ(plan.variables, (std::vector<std::pair<std::string, std::string>>{
                                  {"AT_SPI_BUS_ADDRESS", "unix:path=/run/user/a+b/bus_1"}}));
    EXPECT_EQ(plan.silenced, std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS"});
    ASSERT_EQ(plan.notices.size(), 1u);
    // The one notice covers the session bus alone, so it must not mention accessibility.
    EXPECT_EQ(plan.notices[0].find("accessibility"), std::string::npos) << plan.notices[0];
  }
  {
    SCOPED_TRACE("a session bus that does not tell the accessibility bus");
    fw::SandboxBusAddresses found{"unix:path=/run/user/1000/bus", std::nullopt};
    // Only the accessibility lookup timed out; the session bus needs no change, so nothing goes
    // into variables.
    found.accessibilitySilent = true;
    const fw::SandboxBusesPlan plan = fw::PlanSandboxBuses(found, folders);
    EXPECT_TRUE(plan.variables.empty());
    EXPECT_EQ(plan.silenced, std::vector<std::string>{"AT_SPI_BUS_ADDRESS"});
    EXPECT_EQ(plan.notices, std::vector<std::string>{
                                "the session bus does not tell the accessibility bus within "
                                "1000 ms; accessibility is off for this run"});
  }
  {
    SCOPED_TRACE("nothing found: nothing to do");
    // A default-built SandboxBusAddresses has neither address and neither silent flag set, and
    // yields an empty plan.
    const fw::SandboxBusesPlan plan = fw::PlanSandboxBuses({}, folders);
    EXPECT_TRUE(plan.variables.empty());
    EXPECT_TRUE(plan.silenced.empty());
    EXPECT_TRUE(plan.notices.empty());
  }
}

// The toolkit's accessibility bridge waits without end for a session bus
// that does not answer, unless the accessibility bus is named to it.
TEST(SandboxBuses, TheToolkitsBridgeIsKeptFromABusThatDoesNotAnswer) {
  using Variables = std::vector<std::pair<std::string, std::string>>;
  // The single variable expected whenever the bridge must be kept off.
  const Variables off{{"NO_AT_BRIDGE", "1"}};
  fw::SandboxBusAddresses found{"unix:path=/run/user/1000/bus", std::nullopt};
  // The second argument is the accessibility address named to the toolkit. An answering session
  // bus needs nothing; a silent one needs the bridge off unless an accessibility address is named;
  // a silent accessibility lookup needs it off too.
  EXPECT_EQ(fw::PlanBeforeToolkit(found, std::nullopt), Variables{});
  found.sessionSilent = true;
  EXPECT_EQ(fw::PlanBeforeToolkit(found, std::nullopt), off);
  EXPECT_EQ(fw::PlanBeforeToolkit(found, "unix:path=/run/user/1000/at-spi/bus"), Variables{});
  found.sessionSilent = false;
  found.accessibilitySilent = true;
  EXPECT_EQ(fw::PlanBeforeToolkit(found, std::nullopt), off);
}

// One leftover as the engine leaves it for process 4000, made after the
// run's start, its child one of the run's descendants.
fw::LeftoverEntry Leftover(const std::string& name) {
  // Every field is set to pass each check at once: it is a folder, its owner 1000 is the run's
  // uid, madeNs 2000 is after the run's start at 1000, its only content is the info file, and its
  // child 4010 is one of the run's descendants.
  fw::LeftoverEntry entry;
  entry.name = name;
  entry.isFolder = true;
  entry.owner = 1000;
  entry.madeNs = 2000;
  entry.contents = {"bwrapinfo.json"};
  entry.childPid = 4010;
  return entry;
}

TEST(SandboxLeftovers, OnlyThisRunsFoldersAreRemoved) {
  fw::ThisRun run;
  run.pid = 4000;
  run.uid = 1000;
  run.startNs = 1000;
  run.descendants = {4001, 4010, 4011};
  // live holds the run's processes plus 5000 and its child 5010, which are alive but not
  // descendants. 4998 and 4999 are missing from it, so they count as dead.
  run.live = {1, 4000, 4001, 4010, 4011, 5000, 5010};

  struct Case {
    const char* name;
    fw::LeftoverEntry entry;
    bool removed;
  };
  std::vector<Case> cases = {
      {"the web process's", Leftover("webkit-4000-21"), true},
      {"the bus proxy's", Leftover("webkit-4000-4"), true},
  };
  // with copies the removable baseline and applies one change, so each case differs from a
  // removable folder in just the field it names. The change is a generic lambda, so each call may
  // pass its own closure.
  auto with = [](const char* what, const std::string& name, bool removed, auto change) {
    fw::LeftoverEntry entry = Leftover(name);
    change(entry);
    return Case{what, entry, removed};
  };
  // A child that is no longer alive does not save the folder.
  cases.push_back(with("its child is gone", "webkit-4000-5", true,
                       [](fw::LeftoverEntry& e) { e.childPid = 4999; }));
  // A missing child pid does not save the folder either; empty contents with no child are
  // removable too.
  cases.push_back(with("a launch that failed: nothing written", "webkit-4000-6", true,
                       [](fw::LeftoverEntry& e) { e.childPid.reset(); }));
  cases.push_back(with("empty", "webkit-4000-7", true, [](fw::LeftoverEntry& e) {
    e.contents.clear();
    e.childPid.reset();
  }));
  // madeNs equal to startNs counts as made within the run: the bound is inclusive, and 999 in the
  // decoy below is one tick too early.
  cases.push_back(with("made at the very start", "webkit-4000-8", true,
                       [](fw::LeftoverEntry& e) { e.madeNs = 1000; }));
  // Decoys.
  cases.push_back(with("another live process's", "webkit-5000-21", false,
                       [](fw::LeftoverEntry& e) { e.childPid = 5010; }));
  // A dead process's folder is kept, because only folders whose name carries this run's pid are
  // taken.
  cases.push_back(with("a dead process's", "webkit-4999-21", false,
                       [](fw::LeftoverEntry& e) { e.childPid = 4998; }));
  // The pid in the name must match as a whole number; 40001 is not 4000 even though it starts with
  // it.
  cases.push_back(with("our pid as a prefix of another", "webkit-40001-21", false,
                       [](fw::LeftoverEntry&) {}));
  // Same pid but made before this run started, so the folder belongs to an earlier process that
  // had this pid.
  cases.push_back(with("an earlier process with our pid", "webkit-4000-9", false,
                       [](fw::LeftoverEntry& e) { e.madeNs = 999; }));
  // A live child that is not among the run's descendants marks the folder as someone else's.
  cases.push_back(with("its child a live process not ours", "webkit-4000-10", false,
                       [](fw::LeftoverEntry& e) { e.childPid = 5010; }));
  cases.push_back(with("another user's", "webkit-4000-11", false,
                       [](fw::LeftoverEntry& e) { e.owner = 0; }));
  cases.push_back(with("a link, not a folder", "webkit-4000-12", false,
                       [](fw::LeftoverEntry& e) { e.isFolder = false; }));
  // The contents may be empty or exactly the info file. An extra entry, or a different file on its
  // own, keeps the folder.
  cases.push_back(with("something else inside", "webkit-4000-13", false,
                       [](fw::LeftoverEntry& e) { e.contents.push_back("notes.txt"); }));
  cases.push_back(with("another file alone inside", "webkit-4000-14", false,
                       [](fw::LeftoverEntry& e) { e.contents = {"info"}; }));
  // After the pid and dash there must be at least one digit and nothing but digits.
  cases.push_back(with("no number", "webkit-4000-", false, [](fw::LeftoverEntry&) {}));
  cases.push_back(with("more after the number", "webkit-4000-3x", false,
                       [](fw::LeftoverEntry&) {}));
  // A bare number without the name prefix is never taken.
  cases.push_back(with("a flatpak instance", "4000", false, [](fw::LeftoverEntry&) {}));

  // All entries are judged together, and the result is expected in input order, holding the
  // removable names only.
  std::vector<fw::LeftoverEntry> entries;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    entries.push_back(c.entry);
    if (c.removed) expected.push_back(c.entry.name);
  }
  EXPECT_EQ(fw::LeftoversToRemove(entries, run), expected);
  // Each entry is judged alone as well, so no case can pass only because of the entries beside it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fw::LeftoversToRemove({c.entry}, run).size(), c.removed ? 1u : 0u);
  }

  // A run that never noted its start removes nothing.
  fw::ThisRun unknown = run;
  // A start time of zero means the run never noted its start, and then nothing qualifies.
  unknown.startNs = 0;
  EXPECT_TRUE(fw::LeftoversToRemove(entries, unknown).empty());
}

TEST(SandboxLeftovers, ChildPidFromBwrapInfo) {
  // Extra keys and whitespace around the colon are allowed, and the number is read as the key's
  // value.
  EXPECT_EQ(fw::ChildPidOf("{\n    \"child-pid\": 30078,\n    \"ipc-namespace\": 4026532176\n}"),
            30078);
  EXPECT_EQ(fw::ChildPidOf("{\"child-pid\":7}"), 7);
  // No text, no key, no value, a negative or zero pid, a missing colon, a number too large for a
  // pid, and a different key each give nullopt.
  for (const char* text : {"", "{}", "{\"child-pid\": }", "{\"child-pid\": -3}",
                           "{\"child-pid\": 0}", "{\"child-pid\" 12}",
                           "{\"child-pid\": 12345678901234}", "{\"pid\": 12}"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(fw::ChildPidOf(text), std::nullopt);
  }
}

// The same choice carried out on a folder of the test's own.
TEST(SandboxLeftovers, RemovesOnlyThisRunsFoldersOnDisk) {
  namespace fs = std::filesystem;
  // mkdtemp fills in the XXXXXX in place, so the string must be writable; data() on a non-const
  // string gives a writable buffer.
  std::string pattern = (fs::temp_directory_path() / "tambourin-leftovers-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path runtime = pattern;
  // RemoveSandboxLeftovers is given the runtime folder, and the folders it judges sit in this
  // hidden subfolder of it.
  const fs::path flatpak = runtime / ".flatpak";
  fs::create_directories(flatpak);
  // The start is noted before any folder is made, so every folder made below counts as made within
  // the run.
  fw::NoteRunStart();
  // This process's own pid forms the name prefix, as the real engine would use it for this run.
  const std::string own = "webkit-" + std::to_string(::getpid()) + "-";
  auto make = [&](const std::string& name, const std::string& info) {
    fs::create_directories(flatpak / name);
    // The stream is a temporary, so the info text is flushed and the file closed before the next
    // step.
    std::ofstream(flatpak / name / "bwrapinfo.json") << info;
  };
  // With empty info there is no child pid, so the folder is removable, as is the next one, whose
  // child pid the test takes to be no live process. These two make up the count expected below.
  make(own + "4", "");
  make(own + "21", "{\"child-pid\": 999999999}");
  // Decoys: this test's parent as the child, another pid, a stranger's file.
  make(own + "22", "{\"child-pid\": " + std::to_string(::getppid()) + "}");
  // A folder under another pid, which is kept whatever it holds.
  make("webkit-1-21", "{}");
  make(own + "23", "{}");
  // The extra file keeps the folder, as in the "something else inside" case.
  std::ofstream(flatpak / (own + "23") / "other") << "x";
  fs::create_directories(runtime / "elsewhere");
  // A link to a folder, not a folder itself: it must be left in place, and the folder it points to
  // must not be emptied through it.
  fs::create_directory_symlink(runtime / "elsewhere", flatpak / (own + "24"));

  // The return value counts the folders removed.
  EXPECT_EQ(fw::RemoveSandboxLeftovers(runtime.string()), 2);
  std::set<std::string> left;
  for (const auto& item : fs::directory_iterator(flatpak)) {
    left.insert(item.path().filename().string());
  }
  EXPECT_EQ(left, (std::set<std::string>{own + "22", "webkit-1-21", own + "23", own + "24"}));
  EXPECT_TRUE(fs::exists(runtime / "elsewhere"));
  // A runtime folder that does not exist gives a count of zero rather than a failure.
  EXPECT_EQ(fw::RemoveSandboxLeftovers((runtime / "missing").string()), 0);
  // The error_code overload makes cleanup never throw, even if removal fails partway.
  std::error_code ignored;
  fs::remove_all(runtime, ignored);
}

}  // namespace
