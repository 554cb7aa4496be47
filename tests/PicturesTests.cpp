// The six toolbar faces and their accessors.

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <vector>

#include "framework/Errors.h"
#include "framework/PictureLimits.h"
#include "framework/Report.h"
#include "resources/Pictures.h"
#include "tests/TestSupport.h"

namespace tambourin::test {
namespace {

struct Face {
  const char* file;
  std::function<fw::PicturePtr()> accessor;
  int32_t width;
};

const Face kFaces[] = {
    {"NavBackButton.png", NavBackButton, 27},
    {"NavBackButtonPushed2.png", NavBackButtonPushed2, 27},
    {"NavForwardButton2.png", NavForwardButton2, 27},
    {"NavForwardButtonPushed2.png", NavForwardButtonPushed2, 27},
    {"ToolbarHomepageButton.png", ToolbarHomepageButton, 28},
    {"ToolbarHomepageButtonPushed.png", ToolbarHomepageButtonPushed, 28},
};

using PicturesTest = ProgramTest;

// Each face is checked twice: the decode count rises by exactly one across both calls, and the
// second call returns the same pointer after the file is deleted, so the first decode is cached
// and served without touching the disk.
TEST_F(PicturesTest, EachFaceIsReadOnceAndKeptEvenWhenItsFileGoesAway) {
  for (const Face& face : kFaces) {
    SCOPED_TRACE(face.file);
    // The count is read again for each face, so it measures only this face's two calls and does
    // not depend on what earlier faces decoded.
    const int decodesBefore = fw::headless::DecodeCount();
    fw::PicturePtr first = face.accessor();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Width(), face.width);
    EXPECT_EQ(first->Height(), 23);
    // With the file gone, the second call can only answer from the slot filled by the first call.
    fs::remove(resources_ / face.file);
    EXPECT_EQ(face.accessor(), first);
    EXPECT_EQ(fw::headless::DecodeCount(), decodesBefore + 1);
  }
}

TEST_F(PicturesTest, AFileThatIsNoPictureIsTriedAgainUntilItBecomesOne) {
  const fs::path file = resources_ / "NavForwardButton2.png";
  // Text in place of the PNG makes the load fail, and two nil answers in a row show that the
  // failure is not cached.
  WriteFile(file, "not a picture at all");
  EXPECT_FALSE(NavForwardButton2());
  EXPECT_FALSE(NavForwardButton2());
  // Once the shipped file is copied back, the next call loads it and later calls return that same
  // pointer.
  fs::copy_file(ShippedPicturesFolder() / "NavForwardButton2.png", file,
                fs::copy_options::overwrite_existing);
  fw::PicturePtr loaded = NavForwardButton2();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(NavForwardButton2(), loaded);
}

TEST_F(PicturesTest, EachAccessorReadsOnlyItsOwnFileUnderItsExactName) {
  for (const Face& face : kFaces) {
    SCOPED_TRACE(face.file);
    // The other faces are loaded below and stay cached, so this face's slot must be emptied before
    // its own file is moved away; otherwise its cached picture would answer.
    ForgetPicturesForTesting();
    // The face's file under a near-miss name (the digit 2 added or dropped).
    const fs::path real = resources_ / face.file;
    std::string nearMiss = face.file;
    const auto dot = nearMiss.rfind(".png");
    // Adds or drops the 2 before the extension: "NavBackButton.png" becomes "NavBackButton2.png",
    // and "NavBackButtonPushed2.png" becomes "NavBackButtonPushed.png".
    if (nearMiss[dot - 1] == '2') {
      nearMiss.erase(dot - 1, 1);
    } else {
      nearMiss.insert(dot, "2");
    }
    // The real file is parked in root_, outside resources_, so the accessor cannot reach it under
    // any name.
    fs::path aside = root_ / "aside.png";
    fs::rename(real, aside);
    // Without copy options, copy_file fails when the target exists, so the copy is made only if
    // that name is still free.
    if (!fs::exists(resources_ / nearMiss)) fs::copy_file(aside, resources_ / nearMiss);
    EXPECT_FALSE(face.accessor());
    // The other five still load: one failed slot touches no other.
    for (const Face& other : kFaces) {
      if (other.file != face.file) {
        EXPECT_TRUE(other.accessor()) << other.file;
      }
    }
    // Putting the file back under its exact name must make the accessor load again, which also
    // shows the slot did not cache the failure.
    fs::rename(aside, real);
    EXPECT_TRUE(face.accessor());
  }
}

// The other five slots are filled first; then one face fails in each way
// the load can fail. The five keep their very pictures and read no file, even
// with their own files gone by then.
TEST_F(PicturesTest, AFailedLoadOfOneFaceLeavesTheOtherFiveAsTheyWere) {
  // The four failures: the file is deleted, the file holds text, the whole resources folder is
  // deleted, or the executable path has no parent folder.
  enum class Failure { Missing, NotAPicture, NoResourcesFolder, NoExecutable };
  const struct {
    Failure failure;
    const char* name;
  } failures[] = {{Failure::Missing, "file missing"},
                  {Failure::NotAPicture, "not a picture"},
                  {Failure::NoResourcesFolder, "no resources folder"},
                  {Failure::NoExecutable, "executable without parents"}};
  for (const auto& f : failures) {
    for (const Face& failing : kFaces) {
      SCOPED_TRACE(testing::Message() << failing.file << ", " << f.name);
      // Runs teardown and setup again so each of the 24 combinations (4 failures × 6 faces) starts
      // as a fresh test would.
      TearDown();
      SetUp();
      std::vector<fw::PicturePtr> kept;
      for (const Face& other : kFaces) {
        kept.push_back(other.file == failing.file ? nullptr : other.accessor());
      }
      // The other five files are deleted after their slots are filled, so any later success for
      // them must come from the cache.
      for (const Face& other : kFaces) {
        if (other.file != failing.file) fs::remove(resources_ / other.file);
      }
      switch (f.failure) {
        case Failure::Missing: fs::remove(resources_ / failing.file); break;
        case Failure::NotAPicture: WriteFile(resources_ / failing.file, "no picture"); break;
        case Failure::NoResourcesFolder: fs::remove_all(resources_); break;
        // A path at the filesystem root has no parent folder; in that case the accessor throws
        // instead of returning nil.
        case Failure::NoExecutable: fw::headless::SetExecutablePath("/tambourin"); break;
      }
      if (f.failure == Failure::NoExecutable) {
        EXPECT_THROW(failing.accessor(), fw::NilObjectException);
      } else {
        EXPECT_FALSE(failing.accessor());
      }
      // The count is taken after the failing call, so the check below measures only the five
      // cached calls.
      const int decodes = fw::headless::DecodeCount();
      for (std::size_t i = 0; i < std::size(kFaces); ++i) {
        if (kFaces[i].file == failing.file) continue;
        // Pointer equality shows each of the five answers with the very picture cached before the
        // failure.
        EXPECT_EQ(kFaces[i].accessor(), kept[i]) << kFaces[i].file;
        EXPECT_TRUE(kept[i]) << kFaces[i].file;
      }
      EXPECT_EQ(fw::headless::DecodeCount(), decodes) << "nothing was read again";
    }
  }
}

TEST_F(PicturesTest, NoResourcesFolderGivesNoPicturesAndNoError) {
  // With the folder gone, every accessor returns nil and none of them throws, unlike the case of
  // an executable without parents.
  fs::remove_all(resources_);
  for (const Face& face : kFaces) EXPECT_FALSE(face.accessor()) << face.file;
  // Put back, the next call loads: nothing of the failure was remembered.
  fs::create_directories(resources_);
  fs::copy_file(ShippedPicturesFolder() / "NavBackButton.png", resources_ / "NavBackButton.png");
  EXPECT_TRUE(NavBackButton());
}

TEST_F(PicturesTest, AnExecutableWithoutParentsRaisesAndLeavesTheSlotEmpty) {
  fw::headless::SetExecutablePath("/tambourin");
  EXPECT_THROW(NavBackButton(), fw::NilObjectException);
  // A path with parent folders makes the next call succeed, so the earlier exception left the slot
  // empty rather than marking it as failed.
  fw::headless::SetExecutablePath((root_ / "bin" / "tambourin").string());
  EXPECT_TRUE(NavBackButton());
}


// --- Files that are no face to read -------------------------------------------

// The first bytes of a PNG of that size: the signature and the header chunk
// (its check sum left at zero: the framework reads the size and no further).
std::string PngHeader(uint32_t width, uint32_t height) {
  // The 8-byte PNG signature comes first; a header chunk of 25 bytes follows, so the whole string
  // is 33 bytes long.
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string("\0\0\0\x0dIHDR", 8);
  for (uint32_t v : {width, height}) {
    // Writes each value big-endian, most significant byte first: a width of 27 becomes the bytes
    // 0, 0, 0, 27.
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>(v >> shift));
  }
  png += std::string("\x08\x06\0\0\0", 5);
  png += std::string(4, '\0');
  return png;
}

TEST(PictureLimits, APngsSizeIsReadFromItsHeaderAlone) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<fw::PixelSize> size;
  };
  const std::string good = PngHeader(27, 23);
  std::string otherChunk = good;
  // Offset 12 is the chunk type, after the 8-byte signature and the 4-byte length, so "IHDR"
  // becomes "IDAT".
  otherChunk.replace(12, 4, "IDAT");
  std::string longerHeader = good;
  // Byte 11 is the last byte of the length field, so the chunk now claims a length the parser must
  // refuse.
  longerHeader[11] = 14;
  std::string badSignature = good;
  badSignature[1] = 'p';
  const Case cases[] = {
      {"a toolbar face", good, fw::PixelSize{27, 23}},
      {"the largest size a header can give", PngHeader(0xFFFFFFFF, 0xFFFFFFFF),
       fw::PixelSize{4294967295LL, 4294967295LL}},
      {"cut short in the height", good.substr(0, 23), std::nullopt},
      {"a header chunk of another length", longerHeader, std::nullopt},
      {"another chunk first", otherChunk, std::nullopt},
      {"not the PNG signature", badSignature, std::nullopt},
      {"no bytes", "", std::nullopt},
      {"a GIF", "GIF89a\x1b\0\x17\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", std::nullopt},
  };
  // A nullopt in a case means the bytes must not give a size; the sizes of both sides must match
  // before any value is compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<fw::PixelSize> size = fw::PngPixelSize(c.bytes);
    ASSERT_EQ(size.has_value(), c.size.has_value());
    if (size) {
      EXPECT_EQ(size->width, c.size->width);
      EXPECT_EQ(size->height, c.size->height);
    }
  }
}

TEST(PictureLimits, APictureLargerThan1024OnASideOrEmptyIsRefused) {
  struct Case {
    int64_t width, height;
    const char* refusal;  // nullptr: decoded
  };
  const Case cases[] = {
      {27, 23, nullptr},
      {1, 1, nullptr},
      {1024, 1024, nullptr},
      {1025, 1, "it is 1025 x 1 pixels, more than 1024 on a side"},
      {1, 1025, "it is 1 x 1025 pixels, more than 1024 on a side"},
      {20000, 20000, "it is 20000 x 20000 pixels, more than 1024 on a side"},
      {4294967295LL, 4294967295LL,
       "it is 4294967295 x 4294967295 pixels, more than 1024 on a side"},
      {0, 23, "its size is 0 x 23 pixels"},
      {27, 0, "its size is 27 x 0 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const std::optional<std::string> refusal = fw::PictureSizeRefusal({c.width, c.height});
    if (c.refusal == nullptr) {
      // The streamed refusal text is evaluated only when the expectation fails, which means a
      // refusal is present to print.
      EXPECT_FALSE(refusal) << *refusal;
    } else {
      // value_or puts "decoded" in the failure message when a refusal was expected but none came
      // back.
      EXPECT_EQ(refusal.value_or("decoded"), c.refusal);
    }
  }
  // The byte limit is 1048576, the same figure the huge-file case below expects in its report.
  EXPECT_EQ(fw::kPictureFileLimit, 1u << 20);
}

// Each file that cannot be a face, in the place of the back button's pressed
// face: the accessor answers nil at once, without blocking and without
// decoding, says once why, and tries again at each call, so that the face
// loads once the file is put right.
TEST_F(PicturesTest, AFaceThatCannotBeReadIsNilAtOnceToldOnceAndTriedAgain) {
  enum class Kind { Fifo, Folder, Socket, DevZero, DanglingLink, Huge, Oversized, Empty, Words,
                    CutHeader };
  struct Case {
    const char* name;
    Kind kind;
    const char* why;
  };
  const Case cases[] = {
      {"a FIFO", Kind::Fifo, "it is a FIFO, not a regular file"},
      {"a folder", Kind::Folder, "it is a folder, not a regular file"},
      {"a socket", Kind::Socket, "it is a socket, not a regular file"},
      {"a link to /dev/zero", Kind::DevZero, "it is a device, not a regular file"},
      {"a link to nothing", Kind::DanglingLink, "No such file or directory"},
      {"a PNG file of over 1 MiB", Kind::Huge, "it holds more than 1048576 bytes"},
      {"a small file of 20000 x 20000 pixels", Kind::Oversized,
       "it is 20000 x 20000 pixels, more than 1024 on a side"},
      {"an empty file", Kind::Empty, "it is not a PNG picture"},
      {"words", Kind::Words, "it is not a PNG picture"},
      {"a PNG cut short in its header", Kind::CutHeader, "it is not a PNG picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const fs::path file = resources_ / "NavBackButtonPushed2.png";
    fs::remove(file);
    switch (c.kind) {
      // Opening a FIFO for reading blocks until a writer appears, and no writer ever comes here;
      // /dev/zero never ends. The timing check below shows both are refused before any read.
      case Kind::Fifo: ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); break;
      case Kind::Folder: fs::create_directory(file); break;
      case Kind::Socket: MakeSocketAt(file); break;
      case Kind::DevZero: fs::create_symlink("/dev/zero", file); break;
      case Kind::DanglingLink: fs::create_symlink(root_ / "nowhere.png", file); break;
      // The 33-byte header plus 1048576 zero bytes goes over the limit, so the file is refused on
      // its byte count, not its pixel size.
      case Kind::Huge: WriteFile(file, PngHeader(27, 23) + std::string(1 << 20, '\0')); break;
      case Kind::Oversized: WriteFile(file, PngHeader(20000, 20000)); break;
      case Kind::Empty: WriteFile(file, ""); break;
      case Kind::Words: WriteFile(file, "no picture at all"); break;
      // The first 20 bytes end right after the width, so the height is missing.
      case Kind::CutHeader: WriteFile(file, PngHeader(27, 23).substr(0, 20)); break;
    }
    const auto start = std::chrono::steady_clock::now();
    // Three calls give three nil answers, but the report below expects exactly one line: a reason
    // is told once, yet the file is looked at again on every call.
    for (int call = 0; call < 3; ++call) EXPECT_FALSE(NavBackButtonPushed2());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(fw::headless::DecodeCount(), 0) << "nothing of it reached the decoder";
    EXPECT_EQ(fw::Reports(), (std::vector<std::string>{"picture " + file.string() +
                                                       " is not used: " + c.why}));
    // Put right, it loads at the next call: the failure was not remembered.
    fs::remove_all(file);
    fs::copy_file(ShippedPicturesFolder() / "NavBackButtonPushed2.png", file);
    EXPECT_TRUE(NavBackButtonPushed2());
    // The successful load adds no report line.
    EXPECT_EQ(fw::Reports().size(), 1u);
  }
}

// A file that passes every test on its way but that the decoder refuses is
// decoded again at each call, and told once, in the decoder's words.
TEST_F(PicturesTest, AFaceTheDecoderRefusesIsToldOnceInItsWords) {
  const fs::path file = resources_ / "NavForwardButton2.png";
  // The file is small and the header gives 27 × 23 pixels, so every check passes and the file
  // reaches the decoder, which then refuses it.
  WriteFile(file, PngHeader(27, 23));  // a header and no image data
  for (int call = 1; call <= 3; ++call) {
    EXPECT_FALSE(NavForwardButton2());
    // The decode count grows by one on each call, so a decoder refusal is not cached.
    EXPECT_EQ(fw::headless::DecodeCount(), call);
  }
  EXPECT_EQ(fw::Reports(), (std::vector<std::string>{"picture " + file.string() +
                                                     " is not used: it has no image data"}));
}

}  // namespace
}  // namespace tambourin::test
