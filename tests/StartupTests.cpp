// Start-up, the application object and the main window class.

#include <string>
#include <vector>

#include "app/Startup.h"
#include "framework/DesktopFolders.h"
#include "framework/PluginEntries.h"
#include "framework/Report.h"
#include "framework/Runtime.h"
#include "tests/TestSupport.h"

namespace tambourin::test {
namespace {

class StartupTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // RunProgram starts the runtime and registers the classes itself.
    fw::ReleaseModuleState();
  }
};

TEST_F(StartupTest, ANormalRunOpensOneWindowAndEndsWithTheQuitCodeWhenItCloses) {
  fw::headless::Post([] {
    auto window = fw::GetImplicitWindow(Window1::kClassName);
    ASSERT_TRUE(window);
    EXPECT_TRUE(fw::headless::IsShown(*window));
    EXPECT_EQ(fw::headless::PeerTitle(*window), "Tambourin");
    EXPECT_TRUE(fw::TheApplication());
    fw::headless::UserClose(*window);
    // Once its Close handler has returned, the window is no one's any more.
    EXPECT_FALSE(fw::GetImplicitWindow(Window1::kClassName));
  });
  testing::internal::CaptureStderr();
  const int32_t status = RunProgram();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << err;
  EXPECT_TRUE(fw::headless::LoopRan());
  // One window, made only once the application object was registered.
  EXPECT_EQ(fw::headless::ApplicationRegisteredAtWindowPeers(), std::vector<bool>{true});
  // finalize released the module state.
  EXPECT_TRUE(fw::ClassRecords().empty());
  EXPECT_TRUE(fw::OpenWindows().empty());
}

// A window still open when the loop ends is released with the module state;
// it notes what of the runtime was left at that moment.
class LeftOpenWindow : public fw::Window {
 public:
  struct Seen {
    bool released = false;
    bool applicationThere = false;
  };
  explicit LeftOpenWindow(Seen& seen) : fw::Window("Window"), seen_(seen) {}
  ~LeftOpenWindow() override {
    seen_.released = true;
    seen_.applicationThere = fw::TheApplication() != nullptr;
  }

 private:
  Seen& seen_;
};

TEST_F(StartupTest, TheRuntimeEndsOnlyAfterTheModuleStateIsReleased) {
  LeftOpenWindow::Seen seen;
  fw::headless::Post([&seen] {
    auto left = std::make_shared<LeftOpenWindow>(seen);
    left->Constructor();
    fw::headless::UserClose(*fw::GetImplicitWindow(Window1::kClassName));
  });
  testing::internal::CaptureStderr();
  const int32_t status = RunProgram();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(seen.released) << "the window left open was never released";
  // Released while the runtime, which holds the application object, still
  // ran: the runtime ends last.
  EXPECT_TRUE(seen.applicationThere);
  EXPECT_FALSE(fw::TheApplication()) << "the runtime's end lets go of the application object";
}

// The toolkit settled the desktop's folders as it started; start-up tells the
// user, in the program's words, before the window is made: the line comes
// ahead of the one the window's opening gives for a damaged geometry file.
TEST_F(StartupTest, TheDesktopFoldersProblemsAreToldBeforeTheWindowIsMade) {
  fw::DesktopFolders folders;
  folders.preferences = "/nowhere/config";
  folders.placeKept = false;
  folders.cacheKept = false;
  folders.ignored = {{"XDG_DATA_HOME", "data", "/home/u/.local/share"}};
  folders.unusable = {
      {fw::DesktopFolderKind::Config, "XDG_CONFIG_HOME", "/f/config", "Not a directory"},
      {fw::DesktopFolderKind::Cache, "XDG_CACHE_HOME", "/f/cache", "Permission denied"}};
  fw::headless::SetDesktopFolders(folders);
  WriteFile(Prefs("-top.txt"), "");
  fw::headless::Post([] { fw::headless::UserClose(*fw::GetImplicitWindow(Window1::kClassName)); });
  testing::internal::CaptureStderr();
  const int32_t status = RunProgram();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << err;

  const std::vector<std::string>& reports = fw::Reports();
  ASSERT_GE(reports.size(), 3u) << err;
  EXPECT_EQ(reports[0],
            "XDG_DATA_HOME is not an absolute path (data); /home/u/.local/share is used instead");
  EXPECT_EQ(reports[1],
            "cannot use the config folder /f/config (Not a directory), the cache folder /f/cache "
            "(Permission denied); the window's place is not kept, the web cache is not kept");
  EXPECT_NE(reports[2].find("-top.txt"), std::string::npos) << reports[2];
  // What the user reads is what was reported, after the program's name.
  EXPECT_EQ(err.rfind("tambourin: XDG_DATA_HOME is not an absolute path", 0), 0u) << err;
}

// With a desktop whose folders are all in order, start-up says nothing.
TEST_F(StartupTest, ADesktopInOrderGivesNoLine) {
  fw::headless::SetDesktopFolders(fw::DesktopFolders{});
  fw::headless::Post([] { fw::headless::UserClose(*fw::GetImplicitWindow(Window1::kClassName)); });
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(fw::Reports().empty());
}

TEST_F(StartupTest, AWindowThatCannotBeBuiltEndsStartUpWithAFailingStatusAndNoLoop) {
  // Without the picture well's entry, building the first well raises.
  fw::RuntimeInit();
  fw::WithdrawPluginEntry("ImageWell.Image.Set");
  fw::headless::Post([] { ADD_FAILURE() << "the event loop ran"; });
  testing::internal::CaptureStderr();
  initialize();
  Main();
  const std::string err = testing::internal::GetCapturedStderr();
  finalize();
  const int32_t status = fw::RuntimeExit();
  EXPECT_NE(status, 0);
  EXPECT_FALSE(fw::headless::LoopRan());
  EXPECT_NE(err.find("PluginEntryException"), std::string::npos) << err;
  EXPECT_NE(err.find("ImageWell.Image.Set"), std::string::npos) << err;
  // Exactly one report: the handler ran once.
  EXPECT_EQ(err.find("unhandled"), err.rfind("unhandled")) << err;
  fw::OfferComponentEntries();
}

}  // namespace
}  // namespace tambourin::test
