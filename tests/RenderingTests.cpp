// How the engine is told to paint: from the renderer the display's GL names,
// and from the user's own engine settings, which always win.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Rendering.h"

namespace {

using fw::DisplayGl;
using fw::GlKind;

const fw::EnvironmentVariables kCpuPainting = {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}};

DisplayGl Renderer(std::string name) { return {DisplayGl::Answer::Renderer, std::move(name)}; }

TEST(Rendering, RenderersAreToldApartByName) {
  const struct {
    DisplayGl gl;
    GlKind expected;
  } cases[] = {
      {Renderer("llvmpipe (LLVM 15.0.6, 256 bits)"), GlKind::Software},
      {Renderer("LLVMPIPE (LLVM 17.0.1, 128 bits)"), GlKind::Software},
      {Renderer("softpipe"), GlKind::Software},
      {Renderer("Mesa DRI swrast"), GlKind::Software},
      {Renderer("Software Rasterizer"), GlKind::Software},
      {Renderer("zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))"),
       GlKind::Software},
      // A hardware driver may name LLVM, its shader compiler, without being
      // the software renderer.
      {Renderer("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)"),
       GlKind::Hardware},
      {Renderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), GlKind::Hardware},
      {Renderer("NVIDIA GeForce GTX 1650/PCIe/SSE2"), GlKind::Hardware},
      {Renderer("virgl (AMD Radeon Graphics)"), GlKind::Hardware},
      {Renderer(""), GlKind::Unknown},
      {Renderer("  "), GlKind::Unknown},
      {{DisplayGl::Answer::NoGl, ""}, GlKind::None},
      {{DisplayGl::Answer::NoAnswer, ""}, GlKind::Unknown},
      // No answer means no answer, whatever text came with it.
      {{DisplayGl::Answer::NoAnswer, "llvmpipe"}, GlKind::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::ClassifyDisplayGl(c.gl), c.expected) << "renderer: \"" << c.gl.renderer << '"';
  }
}

TEST(Rendering, OnlyTheEnginesVariablesAreReadFromTheEnvironment) {
  const char* const entries[] = {"HOME=/home/ada",
                                 "WEBKIT_DEBUG=Compositing",
                                 "XWEBKIT_SKIA_ENABLE_CPU_RENDERING=1",
                                 "WEBKIT_SKIA_ENABLE_CPU_RENDERING=0",
                                 "WEBKIT_NO_VALUE",
                                 "WEBKIT_EMPTY=",
                                 "WEBKIT_EQUALS=a=b",
                                 nullptr};
  const fw::EnvironmentVariables expected = {{"WEBKIT_DEBUG", "Compositing"},
                                             {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"},
                                             {"WEBKIT_EMPTY", ""},
                                             {"WEBKIT_EQUALS", "a=b"}};
  EXPECT_EQ(fw::EngineVariables(entries), expected);
  EXPECT_TRUE(fw::EngineVariables(nullptr).empty());
}

TEST(Rendering, TheUsersOwnPaintingSettingsWin) {
  const struct {
    fw::EnvironmentVariables user;
    bool choosesPainting;
  } cases[] = {
      {{}, false},
      // Settings that say nothing of painting leave the choice to the program.
      {{{"WEBKIT_DEBUG", "all"}, {"WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9222"}}, false},
      {{{"WEBKIT_GST_USE_PLAYBIN3", "1"}}, false},
      // Any painting setting, whatever its value, even one that says "no".
      {{{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}}, true},
      {{{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", ""}}, true},
      {{{"WEBKIT_SKIA_CPU_PAINTING_THREADS", "2"}}, true},
      {{{"WEBKIT_SKIA_SOMETHING_NEWER", "1"}}, true},
      {{{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, true},
      {{{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}}, true},
      {{{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}, true},
      {{{"WEBKIT_DMABUF_RENDERER_FORCE_SHM", "1"}}, true},
      {{{"WEBKIT_DEBUG", "all"}, {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD129"}},
       true},
  };
  for (const auto& c : cases) {
    const std::string first = c.user.empty() ? "(none)" : c.user.back().first;
    EXPECT_EQ(fw::UserChoosesPainting(c.user), c.choosesPainting) << first;
    // Where the user chose, the program paints as the engine does on every GL.
    if (c.choosesPainting) {
      for (GlKind kind : {GlKind::Software, GlKind::None, GlKind::Hardware, GlKind::Unknown}) {
        EXPECT_TRUE(fw::PaintingVariables(kind, c.user).empty()) << first;
      }
    } else {
      EXPECT_EQ(fw::PaintingVariables(GlKind::Software, c.user), kCpuPainting) << first;
    }
  }
}

TEST(Rendering, CpuPaintingOnlyWithoutAGraphicsProcessor) {
  const struct {
    GlKind kind;
    fw::EnvironmentVariables expected;
  } cases[] = {
      {GlKind::Software, kCpuPainting},
      {GlKind::None, kCpuPainting},
      // A hardware renderer keeps the engine's GPU path; a driver that did not
      // answer changes nothing either.
      {GlKind::Hardware, {}},
      {GlKind::Unknown, {}},
  };
  const fw::EnvironmentVariables unrelated = {{"WEBKIT_DEBUG", "all"}};
  for (const auto& c : cases) {
    EXPECT_EQ(fw::PaintingVariables(c.kind, {}), c.expected) << static_cast<int>(c.kind);
    EXPECT_EQ(fw::PaintingVariables(c.kind, unrelated), c.expected) << static_cast<int>(c.kind);
  }
}

}  // namespace
