#include "framework/gtk/GlProbe.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "framework/Report.h"

extern char** environ;  // the user's engine variables are read from it

namespace fw::gtk {
namespace {

// Long enough for a software renderer read from a cold disk (about 30 ms
// warm here), short enough that a hung driver delays the window little.
constexpr std::chrono::milliseconds kAnswerLimit{1500};
constexpr std::size_t kLongestAnswer = 512;

// Runs in the child: 'R' and the renderer's name, or 'N' when the display
// offers no GL that can make a GLES context current.
std::string AskDisplay() {
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0;
  EGLint minor = 0;
  if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE) return "N";
  if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) return "N";
  const EGLint configWanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (eglChooseConfig(display, configWanted, &config, 1, &configs) != EGL_TRUE || configs < 1) {
    return "N";
  }
  const EGLint surfaceSize[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceSize);
  const EGLint contextWanted[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextWanted);
  if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
      eglMakeCurrent(display, surface, surface, context) != EGL_TRUE) {
    return "N";
  }
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (renderer == nullptr) return "N";
  return std::string("R") + std::string(renderer).substr(0, kLongestAnswer - 1);
}

[[noreturn]] void RunChild(int answer) {
  // The child must not outlive a program that was ended while it asked, and
  // a driver's complaints are not lines for the user.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (quiet >= 0) {
    dup2(quiet, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
  }
  const std::string said = AskDisplay();
  std::size_t written = 0;
  while (written < said.size()) {
    const ssize_t n = write(answer, said.data() + written, said.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // The answer ends here, not when the driver's threads and libraries have
  // been torn down with the process.
  close(answer);
  // No exit handlers: they belong to the program, not to this copy of it.
  _exit(0);
}

// GLib has reaped the child by the time this runs; nothing else is left.
void ForgetChild(GPid child, gint /*status*/, gpointer /*data*/) noexcept { g_spawn_close_pid(child); }

// GLib's own worker threads: its worker context ("gmain"), the bus
// connections' ("gdbus") and its thread pool ("pool", "pool-…"). By the time
// the engine's settings are chosen each of them is idle, every request it
// served answered, and none reads the environment while idle.
bool IsIdleGlibWorker(const std::string& name) {
  return name == "gmain" || name == "gdbus" || name.rfind("pool", 0) == 0;
}

// The threads of this process that could read the environment: all but
// GLib's idle workers. Counted the same way at the start and when settling.
int ThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::string name;
    const std::string comm = std::string("/proc/self/task/") + entry->d_name + "/comm";
    if (FILE* file = std::fopen(comm.c_str(), "re")) {
      char buffer[32] = {};
      if (std::fgets(buffer, sizeof buffer, file) != nullptr) name = buffer;
      std::fclose(file);
    }
    if (!name.empty() && name.back() == '\n') name.pop_back();
    if (!IsIdleGlibWorker(name)) ++count;
  }
  closedir(tasks);
  return count;
}

}  // namespace

EnginePainting::EnginePainting()
    : user_(EngineVariables(environ)), threadsAtStart_(ThreadCount()) {
  if (UserChoosesPainting(user_)) return;
  // The only other thread by now is the engine's memory scavenger, started
  // as its library loaded; the child uses nothing of the engine, and GLib and
  // the toolkit have not started yet.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  started_ = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    RunChild(ends[1]);
  }
  close(ends[1]);
  if (child < 0) {
    close(ends[0]);
    return;
  }
  child_ = child;
  answer_ = ends[0];
}

EnginePainting::~EnginePainting() { EndChild(Reap::Never); }

DisplayGl EnginePainting::Answer() {
  DisplayGl gl;
  if (answer_ < 0) return gl;
  const auto deadline = started_ + kAnswerLimit;
  std::string said;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      Report("the display's graphics driver did not answer within 1.5 s; the web engine "
             "paints as it chooses");
      return gl;
    }
    pollfd waiting{answer_, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[kLongestAnswer];
    const ssize_t n = read(answer_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
    if (said.size() > kLongestAnswer) break;
  }
  if (said == "N") {
    gl.answer = DisplayGl::Answer::NoGl;
  } else if (said.size() > 1 && said[0] == 'R') {
    gl.answer = DisplayGl::Answer::Renderer;
    gl.renderer = said.substr(1);
  } else {
    // A driver that took the child down with it.
    Report("the display's graphics driver failed when asked what it is; the web engine "
           "paints as it chooses");
  }
  return gl;
}

void EnginePainting::Settle() {
  if (settled_) return;
  settled_ = true;
  const GlKind kind = UserChoosesPainting(user_) ? GlKind::Unknown : ClassifyDisplayGl(Answer());
  const EnvironmentVariables chosen = PaintingVariables(kind, user_);
  // The environment may change only while no thread can read it at the same
  // time: none was started since the backend began but GLib's idle workers
  // (the bus checks of start-up use them), and the only thread then besides
  // this one is the engine's memory scavenger, started as its library
  // loaded, which never reads the environment.
  if (!chosen.empty()) {
    if (ThreadCount() == threadsAtStart_) {
      for (const auto& [name, value] : chosen) setenv(name.c_str(), value.c_str(), 0);
    } else {
      Report("a thread had started before the engine's painting could be chosen; the web "
             "engine paints as it chooses");
    }
  }
  // Only now: reaping the child later starts GLib's worker thread.
  EndChild(Reap::Later);
}

void EnginePainting::EndChild(Reap reap) {
  if (answer_ >= 0) {
    close(answer_);
    answer_ = -1;
  }
  if (child_ <= 0) return;
  // A child that answered is ending; one that did not is ended now. Its end
  // is not waited for (tearing a GL driver down takes a while): the loop
  // reaps it, or the program's own end does.
  kill(child_, SIGKILL);
  if (reap == Reap::Later && waitpid(child_, nullptr, WNOHANG) == 0) {
    g_child_watch_add(child_, &ForgetChild, nullptr);
  }
  child_ = -1;
}

}  // namespace fw::gtk

namespace fw::gtk {
namespace {

struct Question {
  std::unique_ptr<EnginePainting> painting;
  std::function<void()> settled;
};

Question& TheQuestion() {
  static Question question;
  return question;
}

}  // namespace

void StartEnginePainting(std::function<void()> settled) {
  Question& question = TheQuestion();
  if (question.painting) return;
  question.painting = std::make_unique<EnginePainting>();
  question.settled = std::move(settled);
}

void SettleEnginePainting() {
  Question& question = TheQuestion();
  if (question.painting) question.painting->Settle();
  if (auto settled = std::exchange(question.settled, nullptr)) settled();
}

}  // namespace fw::gtk
