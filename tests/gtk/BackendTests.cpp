// The backend's own services on the real toolkit: the event loop, the
// screens, pictures, and the window's close box.

#include <gtest/gtest.h>

#include <filesystem>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>

#include "GtkTestSupport.h"
#include "framework/Backend.h"
#include "framework/EngineLimits.h"
#include "framework/PictureLimits.h"
#include "framework/gtk/EngineSettings.h"
#include "GtkTesting.h"

namespace {

TEST(Backend, QuitAskedBeforeTheLoopEndsItAtOnceAndQuitInsideItEndsIt) {
  fw::TheBackend().QuitLoop();
  fw::TheBackend().RunLoop();  // returns at once, or the test hangs

  bool ran = false;
  g_idle_add(
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        fw::TheBackend().QuitLoop();
        return G_SOURCE_REMOVE;
      },
      &ran);
  fw::TheBackend().RunLoop();
  EXPECT_TRUE(ran);
  // The quit inside the loop leaves nothing behind for the next run.
  g_idle_add([](gpointer) -> gboolean {
    fw::TheBackend().QuitLoop();
    return G_SOURCE_REMOVE;
  }, nullptr);
  fw::TheBackend().RunLoop();
}

TEST(Backend, ScreensGiveTheWholeMonitorMainFirst) {
  const std::vector<fw::Rect> screens = fw::TheBackend().Screens();
  ASSERT_FALSE(screens.empty());
  EXPECT_EQ(screens[0], (fw::Rect{0, 0, 1440, 900}));  // the Xvfb screen the tests run on
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void AppendChunk(std::string& png, const char* name, const std::string& data) {
  const uint32_t length = static_cast<uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>(length >> shift));
  const std::string named = std::string(name, 4) + data;
  png += named;
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(named.data()),
                          static_cast<uInt>(named.size()));
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>(crc >> shift));
}

// A black-and-white PNG of that size, all black: a one-bit picture of zeros
// compresses about a thousandfold, so a huge picture makes a small file. The
// rows are compressed one at a time, so making it takes little memory.
std::string BlackPng(uint32_t width, uint32_t height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  for (uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<char>(v >> shift));
  }
  header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, no interlace
  AppendChunk(png, "IHDR", header);
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  std::vector<Bytef> row(1 + (width + 7) / 8, 0);  // the filter byte, then the pixels
  std::string compressed;
  std::vector<Bytef> out(1 << 16);
  for (uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = last ? nullptr : row.data();
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      compressed.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0 || (last && z.avail_in != 0));
  }
  deflateEnd(&z);
  AppendChunk(png, "IDAT", compressed);
  AppendChunk(png, "IEND", "");
  return png;
}

// The most memory the process has held so far, in KiB.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(Backend, DecodePictureReadsPicturesAndRefusesOtherFiles) {
  const std::string png = gtktest::RunHome() + "/face.png";
  const std::string jpeg = gtktest::RunHome() + "/face.jpeg";
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 23, 17);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, png.c_str(), "png", nullptr, nullptr));
  GdkPixbuf* opaque = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  ASSERT_TRUE(gdk_pixbuf_save(opaque, jpeg.c_str(), "jpeg", nullptr, nullptr));
  g_object_unref(opaque);
  g_object_unref(pixbuf);

  auto decoded = fw::TheBackend().DecodePicture(FileBytes(png));
  ASSERT_TRUE(decoded) << decoded.Error();
  fw::PicturePtr picture = *decoded;
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 23);
  EXPECT_EQ(picture->Height(), 17);
  // Only PNGs are decoded: words, and a picture of another format, are none.
  for (const std::string& bytes : {std::string("plain words"), FileBytes(jpeg),
                                   FileBytes(png).substr(0, 60)}) {
    auto refused = fw::TheBackend().DecodePicture(bytes);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.Error().empty());
  }
  // A well shows the picture it is given, and nothing once given nil.
  auto window = gtktest::OpenTestWindow(fw::Rect{50, 50, 200, 100});
  auto well = window->New<fw::ImageWell>();
  well->SetWidth(31);
  well->SetHeight(31);
  well->Constructor();
  window->AddControl("Well", well);
  GtkWidget* box = fw::gtk::WidgetOf(*well);
  GtkWidget* image = gtk_bin_get_child(GTK_BIN(box));
  well->Peer()->SetImage(picture);
  ASSERT_EQ(gtk_image_get_storage_type(GTK_IMAGE(image)), GTK_IMAGE_PIXBUF);
  EXPECT_EQ(gdk_pixbuf_get_width(gtk_image_get_pixbuf(GTK_IMAGE(image))), 23);
  well->Peer()->SetImage(nullptr);
  EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(image)), GTK_IMAGE_EMPTY);
  window->Close();
}

// The decoder itself refuses a picture beyond the limits on the size its
// header gives, before it makes room for the pixels: 20000 x 20000 would take
// over a gigabyte decoded.
TEST(Backend, DecodePictureRefusesAHugePictureWithoutDecodingIt) {
  const std::string huge = BlackPng(20000, 20000);
  EXPECT_LT(huge.size(), 100u * 1024) << "the test's own picture should be small";
  const long before = PeakKiB();
  const auto start = std::chrono::steady_clock::now();
  auto refused = fw::TheBackend().DecodePicture(huge);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.Error().find("20000 x 20000"), std::string::npos) << refused.Error();
  EXPECT_LT(PeakKiB() - before, 16 * 1024) << "KiB held while refusing it";
  EXPECT_LT(took, std::chrono::milliseconds(500));

  // At the limits a picture is decoded; one pixel past them it is not.
  struct Case {
    uint32_t width, height;
    bool decoded;
  };
  const int64_t side = fw::kPictureSideLimit;
  for (const Case& c : {Case{uint32_t(side), uint32_t(side), true},
                        Case{uint32_t(side + 1), 1, false}, Case{1, uint32_t(side + 1), false}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    auto picture = fw::TheBackend().DecodePicture(BlackPng(c.width, c.height));
    EXPECT_EQ(picture.Ok(), c.decoded) << (picture ? "" : picture.Error());
    if (picture) {
      EXPECT_NE(*picture, nullptr);
    }
  }
}

TEST(Backend, CloseBoxAsksTheWindowWhichMayRefuse) {
  auto window = gtktest::OpenTestWindow(fw::Rect{50, 50, 300, 200});
  GtkWindow* toplevel = fw::gtk::ToplevelOf(*window);
  g_object_ref(toplevel);
  ASSERT_TRUE(gtktest::SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(toplevel)); }));

  window->refuseClose = true;
  gtk_window_close(toplevel);  // as the close box does: a delete event
  gtktest::SpinFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(window->IsOpen());
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(toplevel)));
  EXPECT_EQ(window->closeCount, 0);

  window->refuseClose = false;
  gtk_window_close(toplevel);
  ASSERT_TRUE(gtktest::SpinUntil([&] { return window->IsClosed(); }));
  EXPECT_EQ(window->closeCount, 1);
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(toplevel)));
  g_object_unref(toplevel);
}

}  // namespace

namespace {

TEST(Backend, TheEngineIsGivenTheBoundsOnMemoryAndStoredData) {
  // This build keeps the program's own bounds.
  const fw::gtk::EngineSettings settings = fw::gtk::ChooseEngineSettings("/tmp");
  WebKitMemoryPressureSettings* memory = settings.memory.get();
  const std::uint32_t limit = fw::WebProcessMemoryLimitMiB(fw::MachineMemory());
  EXPECT_EQ(webkit_memory_pressure_settings_get_memory_limit(memory), limit);
  EXPECT_EQ(fw::gtk::ChosenWebProcessMemoryMiB(), limit);
  // The engine keeps a threshold only when it lies below the next one.
  EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_conservative_threshold(memory), 0.5);
  EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_strict_threshold(memory), 0.75);
  EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_kill_threshold(memory), 1.0);
  EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_poll_interval(memory), 0.5);
  const double volume = static_cast<double>(fw::VolumeBytes("/tmp"));
  EXPECT_NEAR(settings.siteStorageRatio * volume, static_cast<double>(fw::kSiteStorageBytes),
              1024.0);
  EXPECT_NEAR(settings.allSitesStorageRatio * volume,
              static_cast<double>(fw::kAllSitesStorageBytes), 1024.0);
}

}  // namespace
