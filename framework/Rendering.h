#pragma once

// How the web engine is to paint, chosen from what the display's GL is.
//
// Without a graphics processor (a virtual machine, a remote desktop, a thin
// client) the only GL is Mesa's software renderer. The engine keeps its GPU
// path there anyway and paints through software GL, which costs more CPU and
// drops more frames than letting it paint with the CPU while it keeps
// compositing. So the toolkit backend asks the display what its GL is before
// the engine starts, and these rules turn the answer, and the user's own
// engine settings, into the engine settings it starts with.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fw {

// What asking the display's GL gave.
struct DisplayGl {
  enum class Answer {
    Renderer,  // a GLES context was made current; `renderer` is its GL_RENDERER
    NoGl,      // EGL could not be initialised on the display
    NoAnswer,  // the question could not be asked, or no answer came in time
  };
  Answer answer = Answer::NoAnswer;
  std::string renderer;
};

enum class GlKind { Hardware, Software, None, Unknown };

// Software: Mesa's llvmpipe, softpipe and swrast, and any renderer that calls
// itself a "Software Rasterizer" (also when a layer such as zink names the
// software renderer below it). An empty renderer name says nothing: Unknown.
GlKind ClassifyDisplayGl(const DisplayGl& gl);

using EnvironmentVariables = std::vector<std::pair<std::string, std::string>>;

// The WEBKIT_* variables among environment entries ("NAME=value"), in order.
EnvironmentVariables EngineVariables(const char* const* entries);

// Whether the user's own engine variables already say how the engine paints
// or composites. Their settings win: the program then asks nothing and sets
// nothing. Other engine variables (debugging, the inspector, media) leave the
// choice to the program.
bool UserChoosesPainting(const EnvironmentVariables& user);

// The engine variables to set, for the program's process and its children,
// before the engine starts: CPU painting, compositing kept, on a software
// renderer or without GL; nothing on a hardware renderer, when the question
// had no answer, or when the user's own settings choose.
EnvironmentVariables PaintingVariables(GlKind kind, const EnvironmentVariables& user);

}  // namespace fw
