// Which of the desktop's folders the program can use, what stands in for one
// it cannot, and the words the program tells its user about it: checked on
// folders of the test's own, damaged on purpose.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/FolderNotices.h"
#include "framework/DesktopFolders.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own root made by mkdtemp, laid out as: an empty home and tmp, a regular file
// named file, a folder d2 holding a file named tambourin, and dangling, a link to nowhere, which
// is never made. Damaged cases point the desktop's variables into this layout.
class DesktopFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tambourin-folders-XXXXXX").string();
    // mkdtemp rewrites the X's inside the buffer, which is why a writable copy is passed; on
    // failure it returns null and the ASSERT ends SetUp.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "tmp");
    // The stream is a temporary, so "x" is written and the file closed by the end of the
    // statement. Any path below file then fails with Not a directory.
    std::ofstream(root_ / "file") << "x";
    fs::create_directories(root_ / "d2");
    // d2 itself is a usable folder, but the program's own folder inside it cannot be made, since a
    // file already has that name.
    std::ofstream(root_ / "d2" / "tambourin") << "x";
    fs::create_symlink(root_ / "nowhere", root_ / "dangling");
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing in TearDown.
    fs::remove_all(root_, ignored);
  }

  std::string At(const std::string& path) const { return (root_ / path).string(); }

  // A desktop whose home is "home" and whose three folders lie in it.
  fw::DesktopEnvironment Usable() const {
    // None of these folders exist yet; planning makes them, which the first test checks. No
    // runtime folder is set.
    fw::DesktopEnvironment environment;
    environment.home = At("home");
    environment.configHome = At("home/config");
    environment.dataHome = At("home/data");
    environment.cacheHome = At("home/cache");
    environment.privateBases = {At("tmp")};
    return environment;
  }

  fs::path root_;
};

TEST_F(DesktopFoldersTest, AUsableDesktopIsUsedAsItIsAndTheProgramsFoldersAreMade) {
  const fw::DesktopFolders folders = fw::PlanDesktopFolders(Usable());
  EXPECT_EQ(folders.preferences, At("home/config"));
  EXPECT_EQ(folders.engineData, At("home/data/tambourin"));
  EXPECT_EQ(folders.engineCache, At("home/cache/tambourin"));
  EXPECT_TRUE(folders.placeKept);
  EXPECT_TRUE(folders.cookiesKept);
  EXPECT_TRUE(folders.cacheKept);
  EXPECT_TRUE(folders.variables.empty());
  EXPECT_TRUE(folders.unusable.empty());
  EXPECT_TRUE(folders.ignored.empty());
  // A desktop with nothing wrong gives no line to tell the user.
  EXPECT_TRUE(tambourin::FolderNotices(folders).empty());
  EXPECT_TRUE(folders.privatePlace.empty());
  EXPECT_TRUE(fs::is_directory(At("home/config")));
  EXPECT_TRUE(fs::is_directory(At("home/data/tambourin")));
  EXPECT_TRUE(fs::is_directory(At("home/cache/tambourin")));
}

struct DamageCase {
  const char* name;
  // Changes to the usable desktop: a variable and its value within the root
  // ("" for a variable left unset).
  std::vector<std::pair<std::string, std::string>> changes;
  // Variables the process must set: to a folder in the private place ("@sub")
  // or to one within the root.
  std::vector<std::pair<std::string, std::string>> variables;
  // False when the config folder is lost, since the window's place is kept there.
  bool placeKept;
  // False when the data folder is lost.
  bool cookiesKept;
  // False when the cache folder is lost.
  bool cacheKept;
  // The folders found unusable, in order, within the root; the one notice
  // names each of them.
  std::vector<std::string> named;
};

TEST_F(DesktopFoldersTest, AnUnusableFolderIsReplacedOnlyWhereTheSandboxNeedsItAndTheLossIsSaid) {
  // Two cases lose something without any variable set: the dangling config link, which the sandbox
  // accepts, and d2, whose own folder alone is blocked. Two others set a variable and lose
  // nothing: HOME below a file while the three folders stay set, and the runtime folder.
  const std::vector<DamageCase> cases = {
      {"config below a file", {{"XDG_CONFIG_HOME", "file/config"}},
       {{"XDG_CONFIG_HOME", "@config"}}, false, true, true, {"file/config"}},
      {"data below a file", {{"XDG_DATA_HOME", "file/data"}}, {{"XDG_DATA_HOME", "@data"}},
       true, false, true, {"file/data"}},
      {"cache below a file", {{"XDG_CACHE_HOME", "file/cache"}}, {{"XDG_CACHE_HOME", "@cache"}},
       true, true, false, {"file/cache"}},
      {"config is a file", {{"XDG_CONFIG_HOME", "file"}}, {{"XDG_CONFIG_HOME", "@config"}},
       false, true, true, {"file"}},
      // Below a missing folder the sandbox finds nothing, which it accepts:
      // the desktop's folder is kept in the environment, but holds nothing.
      {"config a dangling link", {{"XDG_CONFIG_HOME", "dangling"}}, {}, false, true, true,
       {"dangling"}},
      {"data's own folder is a file", {{"XDG_DATA_HOME", "d2"}}, {}, true, false, true,
       {"d2/tambourin"}},
      {"home below a file, folders set", {{"HOME", "file/home"}}, {{"HOME", "@home"}}, true,
       true, true, {"file/home"}},
      {"home below a file, folders unset",
       {{"HOME", "file/home"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""},
        {"XDG_CACHE_HOME", ""}},
       {{"HOME", "@home"},
        {"XDG_CONFIG_HOME", "@config"},
        {"XDG_DATA_HOME", "@data"},
        {"XDG_CACHE_HOME", "@cache"}},
       false, false, false,
       {"file/home", "file/home/.config", "file/home/.local/share", "file/home/.cache"}},
      {"runtime below a file", {{"XDG_RUNTIME_DIR", "file/run"}},
       {{"XDG_RUNTIME_DIR", "@runtime"}}, true, true, true, {"file/run"}},
      {"all three below a file",
       {{"XDG_CONFIG_HOME", "file/c"}, {"XDG_DATA_HOME", "file/d"}, {"XDG_CACHE_HOME", "file/k"}},
       {{"XDG_CONFIG_HOME", "@config"}, {"XDG_DATA_HOME", "@data"}, {"XDG_CACHE_HOME", "@cache"}},
       false, false, false, {"file/c", "file/d", "file/k"}},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    fw::DesktopEnvironment environment = Usable();
    for (const auto& [variable, value] : c.changes) {
      std::optional<std::string> set;
      // An empty value leaves the variable unset (nullopt); any other becomes a path within the
      // root. A name matching none of the five fields changes nothing.
      if (!value.empty()) set = At(value);
      if (variable == "HOME") environment.home = set;
      if (variable == "XDG_CONFIG_HOME") environment.configHome = set;
      if (variable == "XDG_DATA_HOME") environment.dataHome = set;
      if (variable == "XDG_CACHE_HOME") environment.cacheHome = set;
      if (variable == "XDG_RUNTIME_DIR") environment.runtimeDir = set;
    }
    const fw::DesktopFolders folders = fw::PlanDesktopFolders(environment);

    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& [variable, value] : c.variables) {
      // "@config" with a private place P becomes "P/config"; any other value is taken within the
      // root.
      expected.emplace_back(variable, value[0] == '@' ? folders.privatePlace + "/" + value.substr(1)
                                                      : At(value));
    }
    EXPECT_EQ(folders.variables, expected);
    EXPECT_EQ(folders.placeKept, c.placeKept);
    EXPECT_EQ(folders.cookiesKept, c.cookiesKept);
    EXPECT_EQ(folders.cacheKept, c.cacheKept);

    // The preferences folder stays the desktop's own, whatever its state.
    const std::string config = environment.configHome.value_or(*environment.home + "/.config");
    // The expected folder is the config variable when set, else home + "/.config": for "home below
    // a file, folders unset" that is file/home/.config, which is never moved to the private place.
    EXPECT_EQ(folders.preferences, config);
    // The engine's folders are usable and, where not kept, private.
    EXPECT_TRUE(fw::PrepareFolder(folders.engineData));
    // Both engine folders can be made in every case, wherever they ended up.
    EXPECT_TRUE(fw::PrepareFolder(folders.engineCache));
    // The trailing slash keeps a sibling such as P-other from counting as inside P; with no
    // private place nothing counts as private.
    auto isPrivate = [&folders](const std::string& path) {
      return !folders.privatePlace.empty() && path.rfind(folders.privatePlace + "/", 0) == 0;
    };
    // The data folder lies in the private place exactly when cookies are lost, and the cache
    // exactly when the cache is.
    EXPECT_EQ(isPrivate(folders.engineData), !c.cookiesKept);
    EXPECT_EQ(isPrivate(folders.engineCache), !c.cacheKept);
    if (!folders.privatePlace.empty()) {
      // The private place is made in tmp, the only base offered, under a name starting tambourin-.
      EXPECT_EQ(folders.privatePlace.rfind(At("tmp/tambourin-"), 0), 0u);
      struct stat st {};
      ASSERT_EQ(::stat(folders.privatePlace.c_str(), &st), 0);
      // Masking with 0777 keeps only the permission bits, dropping the file type.
      EXPECT_EQ(st.st_mode & 0777, 0700u) << "only the user may look into it";
    }

    std::vector<std::string> unusable;
    for (const fw::UnusableFolder& folder : folders.unusable) {
      unusable.push_back(folder.path);
      // Every unusable folder carries the reason it cannot be used.
      EXPECT_FALSE(folder.problem.empty()) << folder.path;
    }
    std::vector<std::string> named;
    for (const std::string& path : c.named) named.push_back(At(path));
    EXPECT_EQ(unusable, named);
    // No case here fails to make a private folder, since tmp is always usable.
    EXPECT_TRUE(folders.privateFailure.empty());

    const std::vector<std::string> notices = tambourin::FolderNotices(folders);
    // However many folders fail, the user is told in one notice.
    ASSERT_EQ(notices.size(), 1u);
    const std::string& line = notices[0];
    EXPECT_EQ(line.rfind("cannot use ", 0), 0u) << line;
    for (const std::string& path : c.named) {
      // Each path is followed by its reason in parentheses.
      EXPECT_NE(line.find(At(path) + " ("), std::string::npos) << line;
    }
    // Each loss is named exactly when its flag is false, and never otherwise.
    EXPECT_EQ(line.find("window's place is not kept") != std::string::npos, !c.placeKept) << line;
    EXPECT_EQ(line.find("cookies are not kept") != std::string::npos, !c.cookiesKept) << line;
    EXPECT_EQ(line.find("web cache is not kept") != std::string::npos, !c.cacheKept) << line;
    // The notice must stay one line.
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

// A relative config path is treated as unset: the default under home is used and written back to
// XDG_CONFIG_HOME, so every other reader of the variable sees the same folder. The ignored entry
// keeps the variable, its value and what replaced it.
TEST_F(DesktopFoldersTest, ARelativePathIsIgnoredForTheDefaultWhichIsSetForEveryReader) {
  fw::DesktopEnvironment environment = Usable();
  environment.configHome = "config";
  const fw::DesktopFolders folders = fw::PlanDesktopFolders(environment);
  EXPECT_EQ(folders.preferences, At("home/.config"));
  EXPECT_TRUE(folders.placeKept);
  using Variables = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(folders.variables, (Variables{{"XDG_CONFIG_HOME", At("home/.config")}}));
  EXPECT_EQ(folders.ignored, (std::vector<fw::IgnoredFolderVariable>{
                                 {"XDG_CONFIG_HOME", "config", At("home/.config")}}));
  const std::vector<std::string> notices = tambourin::FolderNotices(folders);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "XDG_CONFIG_HOME is not an absolute path (config); " +
                            At("home/.config") + " is used instead");
  // Nothing was unusable, so no private place was made.
  EXPECT_TRUE(folders.privatePlace.empty());
}

// With neither HOME nor any folder variable, the account's home gives the three defaults, and the
// data folder is made under it.
TEST_F(DesktopFoldersTest, WithoutHomeTheAccountsHomeGivesTheDefaults) {
  fw::DesktopEnvironment environment;
  environment.accountHome = At("account");
  environment.privateBases = {At("tmp")};
  const fw::DesktopFolders folders = fw::PlanDesktopFolders(environment);
  EXPECT_EQ(folders.preferences, At("account/.config"));
  EXPECT_EQ(folders.engineData, At("account/.local/share/tambourin"));
  EXPECT_EQ(folders.engineCache, At("account/.cache/tambourin"));
  EXPECT_TRUE(folders.unusable.empty());
  EXPECT_TRUE(fs::is_directory(At("account/.local/share/tambourin")));
}

TEST_F(DesktopFoldersTest, APrivateFolderComesFromTheFirstUsableBase) {
  fw::DesktopEnvironment environment = Usable();
  // The data folder below a file forces a private place to be sought.
  environment.dataHome = At("file/data");
  // Bases are tried in order: the relative one, one below a file and the dangling link are passed
  // over, and tmp is used.
  environment.privateBases = {"relative", At("file/tmp"), At("dangling"), At("tmp")};
  const fw::DesktopFolders folders = fw::PlanDesktopFolders(environment);
  EXPECT_EQ(folders.privatePlace.rfind(At("tmp/tambourin-"), 0), 0u) << folders.privatePlace;

  environment.privateBases = {At("file/tmp")};
  const fw::DesktopFolders none = fw::PlanDesktopFolders(environment);
  // With no usable base nothing can stand in: no private place, no variable set, and the reason
  // kept in privateFailure.
  EXPECT_TRUE(none.privatePlace.empty());
  EXPECT_TRUE(none.variables.empty());
  EXPECT_EQ(none.privateFailure, "no usable temporary folder");
  const std::vector<std::string> notices = tambourin::FolderNotices(none);
  ASSERT_EQ(notices.size(), 1u);
  // The failure to make a private folder is added, in parentheses, to the loss it leaves.
  EXPECT_EQ(notices[0], "cannot use the data folder " + At("file/data") +
                            " (Not a directory); cookies are not kept (and no private folder "
                            "could be made: no usable temporary folder)");
}

// The engine makes its sandbox's sockets in the runtime folder (or, with none
// set, in the cache folder): a socket's path holds at most 107 bytes, and its
// longest name there adds 28.
TEST_F(DesktopFoldersTest, ARuntimeFolderTooLongForTheSandboxsSocketsIsReplaced) {
  // A path of exactly `length` characters below the test's root.
  auto ofLength = [this](std::size_t length) {
    // Starts from the root's x and adds one character per step, so the path ends at exactly length
    // whenever the root is shorter; a slash each time the size is a multiple of 50 keeps every
    // path component short.
    std::string path = At("x");
    while (path.size() < length) path += path.size() % 50 == 0 ? '/' : 'r';
    return path;
  };
  struct LengthCase {
    const char* name;
    bool runtimeSet;  // else the cache folder is the runtime folder
    std::size_t length;
    bool replaced;
  };
  // 107 - 28 = 79, so a folder of 79 characters is kept and one of 80 is replaced, whichever
  // variable supplied it.
  const LengthCase cases[] = {
      {"runtime of 79", true, 79, false},
      {"runtime of 80", true, 80, true},
      {"runtime of 400", true, 400, true},
      {"unset runtime, cache of 79", false, 79, false},
      {"unset runtime, cache of 80", false, 80, true},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    fw::DesktopEnvironment environment = Usable();
    const std::string folder = ofLength(c.length);
    if (c.runtimeSet) {
      environment.runtimeDir = folder;
    } else {
      environment.cacheHome = folder;
    }
    // A usable base too long to hold a runtime folder is passed over.
    environment.privateBases = {At(std::string(60, 'b')), At("tmp")};
    // Made so that only its length, not its absence, can rule it out.
    fs::create_directories(environment.privateBases[0]);
    const fw::DesktopFolders folders = fw::PlanDesktopFolders(environment);
    if (!c.replaced) {
      // A short enough folder changes nothing: no variable, no notice, no private place.
      EXPECT_TRUE(folders.variables.empty());
      EXPECT_TRUE(folders.unusable.empty());
      EXPECT_TRUE(folders.privatePlace.empty());
      continue;
    }
    using Variables = std::vector<std::pair<std::string, std::string>>;
    // Only XDG_RUNTIME_DIR is set, to runtime inside the private place, even when the cache folder
    // was the one too long; the cache itself is not moved.
    EXPECT_EQ(folders.variables,
              (Variables{{"XDG_RUNTIME_DIR", folders.privatePlace + "/runtime"}}));
    EXPECT_EQ(folders.privatePlace.rfind(At("tmp/tambourin-"), 0), 0u) << folders.privatePlace;
    EXPECT_LE((folders.privatePlace + "/runtime").size(), 79u);
    EXPECT_TRUE(fw::PrepareFolder(folders.privatePlace + "/runtime"));
    // Nothing is lost: cookies and the cache stay where they are.
    EXPECT_TRUE(folders.placeKept && folders.cookiesKept && folders.cacheKept);
    const std::vector<std::string> notices = tambourin::FolderNotices(folders);
    ASSERT_EQ(notices.size(), 1u);
    // The notice names the variable's folder, adds "as runtime folder" when the cache folder
    // served as one, and gives the length in characters.
    EXPECT_EQ(notices[0],
              "cannot use the " +
                  std::string(c.runtimeSet ? "runtime folder " : "cache folder ") + folder +
                  (c.runtimeSet ? "" : " as runtime folder") +
                  " (its path is too long for the sockets of the web sandbox: " +
                  std::to_string(c.length) +
                  " characters, at most 79); a private folder stands in until the program ends");
  }
}

TEST_F(DesktopFoldersTest, PrepareFolderMakesMissingFoldersAndNamesWhatIsWrong) {
  // Every missing folder along the way is made.
  EXPECT_TRUE(fw::PrepareFolder(At("new/deep/folder")));
  EXPECT_TRUE(fs::is_directory(At("new/deep/folder")));
  // A folder that already exists is fine.
  EXPECT_TRUE(fw::PrepareFolder(At("home")));

  const std::vector<std::pair<std::string, std::string>> damaged = {
      {At("file/below"), "Not a directory"},
      {At("file"), "Not a directory"},
      {At("dangling"), "No such file or directory"},
      {"relative/path", "not an absolute path"},
      {"", "not an absolute path"},
  };
  for (const auto& [path, problem] : damaged) {
    // The result converts to false on failure, and Error() gives the reason as text.
    const fw::Result<fw::Done, std::string> prepared = fw::PrepareFolder(path);
    ASSERT_FALSE(prepared) << path;
    EXPECT_EQ(prepared.Error(), problem) << path;
  }

  // Only something not a folder in the way gives false; a dangling link, a missing path or a real
  // folder gives true, matching the dangling config case above.
  EXPECT_FALSE(fw::PathsBelowReachable(At("file")));
  EXPECT_FALSE(fw::PathsBelowReachable(At("file/below")));
  EXPECT_TRUE(fw::PathsBelowReachable(At("dangling")));
  EXPECT_TRUE(fw::PathsBelowReachable(At("missing")));
  EXPECT_TRUE(fw::PathsBelowReachable(At("home")));
}

TEST_F(DesktopFoldersTest, AFolderWithoutWritePermissionKeepsNothingButStaysInPlace) {
  // The superuser ignores permission bits, so the folder would not fail and the test could not
  // hold.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write in any folder";
  fs::create_directories(At("home/readonly"));
  ::chmod(At("home/readonly").c_str(), 0555);
  // 0555 lets the folder be read and entered but not written.
  fw::DesktopEnvironment environment = Usable();
  environment.configHome = At("home/readonly");
  const fw::DesktopFolders folders = fw::PlanDesktopFolders(environment);
  ::chmod(At("home/readonly").c_str(), 0755);
  // The permission is restored before any ASSERT, so a failed assertion cannot leave the folder
  // unwritable. The loss is the window's place, yet the folder is not replaced.
  EXPECT_FALSE(folders.placeKept);
  // Its other files (the desktop's default browser above all) stay readable.
  EXPECT_TRUE(folders.variables.empty());
  ASSERT_EQ(folders.unusable.size(), 1u);
  // The problem text is the system's message for a refused write.
  EXPECT_EQ(folders.unusable[0].problem, "Permission denied");
  const std::vector<std::string> notices = tambourin::FolderNotices(folders);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("Permission denied"), std::string::npos);
}

}  // namespace
