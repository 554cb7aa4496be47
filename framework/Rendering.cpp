#include "framework/Rendering.h"

#include <algorithm>
#include <array>

#include "framework/Values.h"

namespace fw {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The engine's variables that choose how it paints, composites or hands its
// frames to the window: whole families by prefix, single switches by name.
constexpr std::array<std::string_view, 2> kPaintingFamilies = {"WEBKIT_SKIA_", "WEBKIT_DMABUF_"};
constexpr std::array<std::string_view, 6> kPaintingSwitches = {
    "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE",
    "WEBKIT_DISABLE_DMABUF_RENDERER",  "WEBKIT_FORCE_DMABUF_RENDERER",
    "WEBKIT_WEB_RENDER_DEVICE_FILE",   "WEBKIT_EGL_PIXEL_LAYOUT",
};

}  // namespace

GlKind ClassifyDisplayGl(const DisplayGl& gl) {
  switch (gl.answer) {
    case DisplayGl::Answer::NoGl:
      return GlKind::None;
    case DisplayGl::Answer::NoAnswer:
      return GlKind::Unknown;
    case DisplayGl::Answer::Renderer:
      break;
  }
  const std::string renderer = AsciiLower(gl.renderer);
  if (renderer.find_first_not_of(" \t") == std::string::npos) return GlKind::Unknown;
  for (const std::string_view software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
    if (renderer.find(software) != std::string::npos) return GlKind::Software;
  }
  return GlKind::Hardware;
}

EnvironmentVariables EngineVariables(const char* const* entries) {
  EnvironmentVariables found;
  if (entries == nullptr) return found;
  for (const char* const* entry = entries; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = text.substr(0, equals);
    if (!StartsWith(name, "WEBKIT_")) continue;
    found.emplace_back(std::string(name), std::string(text.substr(equals + 1)));
  }
  return found;
}

bool UserChoosesPainting(const EnvironmentVariables& user) {
  return std::any_of(user.begin(), user.end(), [](const auto& variable) {
    const std::string_view name = variable.first;
    return std::any_of(kPaintingFamilies.begin(), kPaintingFamilies.end(),
                       [name](std::string_view family) { return StartsWith(name, family); }) ||
           std::find(kPaintingSwitches.begin(), kPaintingSwitches.end(), name) !=
               kPaintingSwitches.end();
  });
}

EnvironmentVariables PaintingVariables(GlKind kind, const EnvironmentVariables& user) {
  if (UserChoosesPainting(user)) return {};
  if (kind != GlKind::Software && kind != GlKind::None) return {};
  // The engine's Skia then paints its tiles with the CPU and still composites
  // layers, so that a scroll moves painted tiles instead of painting again.
  return {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}};
}

}  // namespace fw
