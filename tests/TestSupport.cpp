/*
 * Gives each test its own copy of the program's world. SetUp clears framework and picture state,
 * then builds a fresh temporary tree named after the process and the test, with config,
 * share/tambourin (holding copies of the shipped PNGs) and bin folders. It points XDG_CONFIG_HOME
 * and the executable path into that tree, then starts the runtime, the program's initialize and
 * the plugin entry table, in that order. TearDown drops the window, clears the same state and
 * deletes the tree. The remaining helpers read and write whole files and leave a socket file at
 * any path.
 */
#include "tests/TestSupport.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/Startup.h"
#include "framework/PluginEntries.h"
#include "framework/Runtime.h"
#include "resources/Pictures.h"

namespace tambourin::test {

fs::path ShippedPicturesFolder() { return fs::path(TAMBOURIN_SOURCE_DIR) / "resources"; }

void ProgramTest::SetUp() {
  // Cleared before anything else so that nothing a previous test left behind in the framework or
  // the picture cache is seen by this one.
  fw::ReleaseModuleState();
  fw::headless::Reset();
  ForgetPicturesForTesting();

  // Parameterised tests are named "Case/label"; keep the folder one level deep
  // so that TearDown removes all of it.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // For example "Reports/StateBeforeGeometry" becomes "Reports_StateBeforeGeometry", a single
  // folder name under the temporary directory.
  std::replace(name.begin(), name.end(), '/', '_');
  root_ = fs::temp_directory_path() /
          ("tambourin-test-" + std::to_string(::getpid()) + "-" + name);
  // Removes whatever an earlier run with the same process id and test name left, so the folders
  // below start empty.
  fs::remove_all(root_);
  prefs_ = root_ / "config";
  resources_ = root_ / "share" / "tambourin";
  fs::create_directories(prefs_);
  fs::create_directories(resources_);
  fs::create_directories(root_ / "bin");
  for (const auto& entry : fs::directory_iterator(ShippedPicturesFolder())) {
    if (entry.path().extension() == ".png") {
      fs::copy_file(entry.path(), resources_ / entry.path().filename());
    }
  }
  ::setenv("XDG_CONFIG_HOME", prefs_.c_str(), 1);
  fw::headless::SetExecutablePath((root_ / "bin" / "tambourin").string());

  // The runtime is started before initialize, and the entry table is resolved only after
  // initialize has run.
  fw::RuntimeInit();
  initialize();
  fw::InitPluginEntrypoints();
}

void ProgramTest::TearDown() {
  window_.reset();
  fw::ReleaseModuleState();
  fw::headless::Reset();
  ForgetPicturesForTesting();
  std::error_code ignored;
  // A test may have taken permissions away from the preferences folder; giving the owner full
  // rights back lets remove_all go into it. The error_code overloads keep a failure here from
  // throwing out of TearDown.
  fs::permissions(prefs_, fs::perms::owner_all, ignored);
  fs::remove_all(root_, ignored);
}

std::shared_ptr<class Window1> ProgramTest::OpenWindow() {
  {
    // The scope covers only the creation of the window and ends before it is returned.
    fw::DispatchScope scope;
    window_ = tambourin::Window1();
  }
  return window_;
}

std::string ProgramTest::ReadFile(const fs::path& path) const {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // Copies the whole file byte for byte; a file that cannot be opened gives an empty string.
  s << in.rdbuf();
  return s.str();
}

void ProgramTest::WriteFile(const fs::path& path, const std::string& content) const {
  // trunc replaces any earlier content rather than writing over its start.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// It is made under a short name and moved there, since a socket's path must
// fit in 108 bytes.
void MakeSocketAt(const fs::path& path) {
  // The process id keeps concurrent test processes from binding the same short path; a stale file
  // from an earlier run is unlinked first.
  const std::string shortName = "/tmp/tambourin-socket-" + std::to_string(::getpid());
  ::unlink(shortName.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", shortName.c_str());
  // bind creates the socket file on disk. Closing the descriptor afterwards leaves that file in
  // place.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  // rename moves the file to the long path, which never has to fit in sun_path. A failing ASSERT
  // here returns only from this function.
  ASSERT_EQ(::rename(shortName.c_str(), path.c_str()), 0);
}

}  // namespace tambourin::test
