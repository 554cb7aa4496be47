#pragma once

// Chooses how the web engine paints, once, while the program starts.
//
// Whether the display's GL is a software renderer is asked in a short-lived
// child process, forked before the toolkit starts: the GL driver (with the
// threads and memory of its own that a software renderer starts) never loads
// into the program, and a driver that hangs or crashes costs at most the child
// and a bounded wait. The child is started first thing and asked for its
// answer just before the engine's context is made, so that the toolkit's
// start and the window's building hide the question's time.

#include <sys/types.h>

#include <chrono>
#include <functional>

#include "framework/Rendering.h"

namespace fw::gtk {

class EnginePainting {
 public:
  // Reads the user's engine variables and, unless they already choose how
  // the engine paints, starts the child that asks the display.
  EnginePainting();
  ~EnginePainting();
  EnginePainting(const EnginePainting&) = delete;
  EnginePainting& operator=(const EnginePainting&) = delete;

  // Waits for the child's answer (bounded) and sets the chosen engine
  // variables for this process and its children, the engine's processes.
  // Nothing happens after the first call.
  void Settle();

 private:
  enum class Reap { Later, Never };
  DisplayGl Answer();
  void EndChild(Reap reap);

  EnvironmentVariables user_;
  pid_t child_ = -1;
  int answer_ = -1;  // the read end of the child's pipe
  int threadsAtStart_;
  std::chrono::steady_clock::time_point started_;
  bool settled_ = false;
};

// The program's one question: started first thing in the toolkit backend,
// settled before the engine's context is made. The environment is changed
// only while no thread started since the question can read it: GLib's worker
// and the engine's threads come after. `settled` runs once the variables are
// set (or once it is clear that none will be): what would start a thread
// waits for it.
void StartEnginePainting(std::function<void()> settled);
void SettleEnginePainting();

}  // namespace fw::gtk
