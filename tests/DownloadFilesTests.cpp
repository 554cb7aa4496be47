// The files downloads are saved in: made only under a name nobody has taken,
// never through a link, and removed only while they are still the program's
// own. Tried on a folder of the test's own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/DownloadFiles.h"

namespace {

namespace fs = std::filesystem;

class DownloadFilesTest : public ::testing::Test {
 public:
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::string In(const std::string& name) const { return (root_ / "Downloads" / name).string(); }
  fs::path root_;

 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "download-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "Downloads");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string Folder() const { return (root_ / "Downloads").string(); }
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(DownloadFilesTest, AFreeNameIsMadeEmptyAndTheFileIsKnownByItsIdentity) {
  auto made = fw::CreateDownloadFile(Folder(), "report.pdf");
  ASSERT_TRUE(made);
  EXPECT_EQ(made.Value().Path(), In("report.pdf"));
  struct stat st {};
  ASSERT_EQ(::lstat(In("report.pdf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(made.Value().Device(), st.st_dev);
  EXPECT_EQ(made.Value().Inode(), st.st_ino);
  // A folder given with its slash gives the same path.
  auto second = fw::CreateDownloadFile(Folder() + "/", "report.pdf");
  ASSERT_TRUE(second);
  EXPECT_EQ(second.Value().Path(), In("report (1).pdf"));
}

// Whatever holds the name keeps it, untouched, and the next number is used.
TEST_F(DownloadFilesTest, ATakenNameIsNeverOpenedAndTheNextNumberIsUsed) {
  struct Case {
    const char* what;
    void (*plant)(DownloadFilesTest&);
  };
  const Case cases[] = {
      {"an existing file", [](DownloadFilesTest& t) { Write(t.In("a.txt"), "the user's own"); }},
      {"a link to a file elsewhere",
       [](DownloadFilesTest& t) {
         Write((t.root_ / "elsewhere").string(), "the user's own");
         fs::create_symlink(t.root_ / "elsewhere", t.In("a.txt"));
       }},
      {"a dangling link",
       [](DownloadFilesTest& t) {
         fs::create_symlink(t.root_ / "made-through-link", t.In("a.txt"));
       }},
      {"a folder", [](DownloadFilesTest& t) { fs::create_directory(t.In("a.txt")); }},
      {"the engine's companion file",
       [](DownloadFilesTest& t) { Write(t.In("a.txt.wkdownload"), "the engine's own"); }},
      {"the engine's companion as a dangling link",
       [](DownloadFilesTest& t) {
         fs::create_symlink(t.root_ / "made-through-link", t.In("a.txt.wkdownload"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    fs::create_directories(root_ / "Downloads");
    c.plant(*this);
    const std::set<std::string> before = Entries();

    auto made = fw::CreateDownloadFile(Folder(), "a.txt");
    ASSERT_TRUE(made);
    EXPECT_EQ(made.Value().Path(), In("a (1).txt"));
    EXPECT_EQ(Read(In("a (1).txt")), "");
    std::set<std::string> after = before;
    after.insert("a (1).txt");
    EXPECT_EQ(Entries(), after);
    // Nothing was written through the planted name.
    if (fs::exists(root_ / "elsewhere")) {
      EXPECT_EQ(Read((root_ / "elsewhere").string()), "the user's own");
    }
    EXPECT_FALSE(fs::exists(root_ / "made-through-link"));
    if (fs::is_regular_file(In("a.txt"))) {
      EXPECT_EQ(Read(In("a.txt")), "the user's own");
    }
    if (fs::is_regular_file(In("a.txt.wkdownload"))) {
      EXPECT_EQ(Read(In("a.txt.wkdownload")), "the engine's own");
    }
  }
}

TEST_F(DownloadFilesTest, AThousandTakenNamesGiveUpWithoutMakingAnything) {
  Write(In("a.txt"), "");
  for (int n = 1; n < 999; ++n) Write(In("a (" + std::to_string(n) + ").txt"), "");
  // The last name that is tried is still found.
  auto last = fw::CreateDownloadFile(Folder(), "a.txt");
  ASSERT_TRUE(last);
  EXPECT_EQ(last.Value().Path(), In("a (999).txt"));

  const std::set<std::string> before = Entries();
  ASSERT_EQ(before.size(), 1000u);
  auto none = fw::CreateDownloadFile(Folder(), "a.txt");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.Error().kind, fw::DownloadFileFailure::Kind::NoFreeName);
  EXPECT_EQ(Entries(), before);
}

TEST_F(DownloadFilesTest, AFolderThatRefusesTheFileSaysWhy) {
  Write((root_ / "file").string(), "x");
  struct Case {
    std::string folder;
    int error;
  };
  for (const Case& c : {Case{(root_ / "file").string(), ENOTDIR},
                        Case{(root_ / "missing").string(), ENOENT}}) {
    SCOPED_TRACE(c.folder);
    auto refused = fw::CreateDownloadFile(c.folder, "a.txt");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error().kind, fw::DownloadFileFailure::Kind::CannotCreate);
    EXPECT_EQ(refused.Error().error, c.error);
  }
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

TEST_F(DownloadFilesTest, OnlyTheProgramsOwnFileIsRemoved) {
  // Its own file, still there: removed.
  auto own = fw::CreateDownloadFile(Folder(), "own.bin");
  ASSERT_TRUE(own);
  Write(own.Value().Path(), "partial");
  EXPECT_TRUE(fw::RemoveDownloadFile(own.Value()));
  EXPECT_FALSE(fs::exists(own.Value().Path()));
  // Removed once, it is not removed again.
  EXPECT_FALSE(fw::RemoveDownloadFile(own.Value()));

  // Put in place of the program's file between its creation and its removal,
  // another file, a link to the user's file, or a folder survives.
  struct Case {
    const char* what;
    void (*replace)(DownloadFilesTest&, const std::string& path);
  };
  const Case cases[] = {
      {"a file renamed over it",
       [](DownloadFilesTest& t, const std::string& path) {
         const std::string other = (t.root_ / "other").string();
         Write(other, "the user's own");
         fs::rename(other, path);
       }},
      {"a file made after it was removed",
       [](DownloadFilesTest&, const std::string& path) {
         fs::remove(path);
         Write(path, "the user's own");
       }},
      {"a link to the user's file",
       [](DownloadFilesTest& t, const std::string& path) {
         Write((t.root_ / "linked").string(), "the user's own");
         fs::remove(path);
         fs::create_symlink(t.root_ / "linked", path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto made = fw::CreateDownloadFile(Folder(), "mine.bin");
    ASSERT_TRUE(made);
    const std::string path = made.Value().Path();
    c.replace(*this, path);
    EXPECT_FALSE(fw::RemoveDownloadFile(made.Value()));
    EXPECT_EQ(Read(path), "the user's own");
    fs::remove(path);
  }
  EXPECT_TRUE(fs::exists(root_ / "linked"));

  // A file let go of (the engine's finished file has taken its place) is
  // never removed.
  auto finished = fw::CreateDownloadFile(Folder(), "done.bin");
  ASSERT_TRUE(finished);
  finished.Value().LetGo();
  EXPECT_FALSE(fw::RemoveDownloadFile(finished.Value()));
  EXPECT_TRUE(fs::exists(In("done.bin")));

  // A download that never got a file removes nothing.
  fw::DownloadFile none;
  EXPECT_FALSE(fw::RemoveDownloadFile(none));
}

}  // namespace
