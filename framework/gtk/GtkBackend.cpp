// The GTK backend: the toolkit's start, its event loop, the screens, the
// desktop's browser, pictures, and the peers of windows and controls.

#include <gtk/gtk.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/Backend.h"
#include "framework/Controls.h"
#include "framework/DesktopFolders.h"
#include "framework/Identity.h"
#include "framework/Report.h"
#include "framework/SandboxLeftovers.h"
#include "framework/Window.h"
#include "framework/gtk/Callbacks.h"
#include "framework/gtk/DefaultBrowser.h"
#include "framework/gtk/DisplayLoss.h"
#include "framework/gtk/GlProbe.h"
#include "framework/gtk/GtkClickGate.h"
#include "framework/gtk/GtkControlPeer.h"
#include "framework/gtk/GtkPicture.h"
#include "framework/gtk/GtkWebViewPeer.h"
#include "framework/gtk/GtkWindowPeer.h"
#include "framework/gtk/SandboxBuses.h"

namespace fw::gtk {
namespace {

// Removes what this run made for itself on the file system: the folders the
// engine's sandbox launcher made for its processes, the folder that stands in
// for a bus nobody may reach, and the private folder that stands in for an
// unusable desktop folder. Each part does nothing when there is nothing of
// it. The engine's processes may still run.
void RemoveWhatThisRunMade() {
  // The runtime folder is the one GLib read first.
  RemoveSandboxLeftovers(g_get_user_runtime_dir());
  RemoveSilentBusFolder();
  RemovePrivatePlace();
}

class GtkBackend : public Backend {
 public:
  GtkBackend() {
    // First, so that the display's GL is asked while the toolkit starts. The
    // end signals are watched once the answer is in: the watch starts GLib's
    // worker thread, and the engine's settings must be in place before any
    // thread can read them.
    StartEnginePainting([this] { WatchEndSignals(); });
    // Folders the engine's sandbox makes later are told apart by this time.
    NoteRunStart();
    // Before anything asks GLib for the desktop's folders: it reads them once,
    // and the engine's sandbox cannot start below a folder that is unusable.
    std::vector<std::string> privateBases;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) privateBases.emplace_back(runtime);
    privateBases.emplace_back(g_get_tmp_dir());
    privateBases.emplace_back("/tmp");
    SettleDesktopFolders(std::move(privateBases));

    // Window positions can only be set and read back through X11; on a
    // Wayland desktop the program runs through XWayland. The program's name
    // is set before any engine view exists, since the engine takes it then.
    // Its windows' class is the application id, which the desktop entry
    // names as StartupWMClass, so that a launcher and its window match.
    // Before the toolkit's accessibility bridge asks the session bus.
    ProbeSessionBus();
    gdk_set_allowed_backends("x11");
    g_set_prgname(kProgramName);
    if (!gtk_init_check(nullptr, nullptr)) {
      Report("cannot open the display");
      // The backend is never made, so its destructor will not clean up.
      RemoveWhatThisRunMade();
      std::exit(1);
    }
    // After the toolkit's start, which sets the class from the program's name.
    gdk_set_program_class(kApplicationId);
    WatchDisplayLoss(&RemoveWhatThisRunMade);
    // Before the first web process starts: the engine's sandbox launcher
    // binds the folders of the buses' sockets.
    SettleSandboxBuses();
  }

  std::unique_ptr<WindowPeer> MakeWindowPeer(Window& window) override {
    return std::make_unique<GtkWindowPeer>(window);
  }

  std::unique_ptr<ControlPeer> MakeControlPeer(ControlKind kind, RectControl& control,
                                               WindowPeer& window) override {
    GtkWidget* placer = static_cast<GtkWindowPeer&>(window).Placer();
    switch (kind) {
      case ControlKind::TextField:
        return std::make_unique<GtkTextFieldPeer>(static_cast<TextField&>(control), placer);
      case ControlKind::PushButton:
      case ControlKind::BevelButton:
        return std::make_unique<GtkButtonPeer>(static_cast<ButtonBase&>(control), placer);
      case ControlKind::ImageWell:
        return std::make_unique<GtkImageWellPeer>(static_cast<ImageWell&>(control), placer);
      case ControlKind::Separator:
        return std::make_unique<GtkSeparatorPeer>(control, placer);
      case ControlKind::HTMLViewer:
        return std::make_unique<GtkWebViewPeer>(static_cast<HTMLViewer&>(control), placer,
                                                clickGate_);
    }
    return nullptr;
  }

  // The engine's processes still run here.
  ~GtkBackend() override { RemoveWhatThisRunMade(); }

  void RunLoop() override {
    // A quit asked for before the loop ran ends it at once.
    if (quitRequested_) {
      quitRequested_ = false;
      return;
    }
    // A program that made no web view has nothing to wait for.
    SettleEnginePainting();
    gtk_main();
    // The refusals of a click the page was still making go out now, while
    // there is a loop and an error stream, not after the program has ended.
    clickGate_.ReportNow();
  }

  void QuitLoop() override {
    if (gtk_main_level() > 0) {
      gtk_main_quit();
    } else {
      quitRequested_ = true;
    }
  }

  std::vector<Rect> Screens() override {
    std::vector<Rect> screens;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
      return screens;
    }
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int count = gdk_display_get_n_monitors(display);
    if (primary == nullptr && count > 0) {
      primary = gdk_display_get_monitor(display, 0);
    }
    auto add = [&screens](GdkMonitor* monitor) {
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      screens.push_back(Rect{area.x, area.y, area.width, area.height});
    };
    if (primary != nullptr) {
      add(primary);
    }
    for (int i = 0; i < count; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      if (monitor != primary) {
        add(monitor);
      }
    }
    return screens;
  }

  void OpenInDefaultBrowser(const std::string& url, BrowserTroubleHandler trouble) override {
    LaunchDefaultBrowser(url, std::move(trouble));
  }

  Result<PicturePtr, std::string> DecodePicture(const std::string& bytes) override {
    Result<std::shared_ptr<GtkPicture>, std::string> decoded = DecodePng(bytes);
    if (!decoded) return Fail(decoded.Error());
    return PicturePtr(*decoded);
  }

  std::string ExecutablePath() override {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path) {
      return {};
    }
    return std::string(path, static_cast<size_t>(length));
  }

  const DesktopFolders* DesktopFoldersInUse() override { return SettledDesktopFolders(); }

 private:
  // A desktop logging out, `kill` and Ctrl+C in a terminal end the program as
  // its close box does, so that the window's place is saved. GLib turns each
  // signal into an event of the loop; nothing runs inside a signal handler.
  // A signal that was ignored when the program started (nohup, a background
  // job) stays ignored.
  void WatchEndSignals() {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      struct sigaction current {};
      if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
        continue;
      }
      // Kept, so that a second signal while the window closes changes nothing.
      endSignals_.push_back(RunOnUnixSignal<&GtkBackend::OnEndSignal>(signal, this));
    }
  }

  void OnEndSignal() {
    if (!endPending_.Active()) {
      CloseWhenSettledSoon();
    }
  }

  void CloseWhenSettledSoon() {
    endPending_ = RunAfter<&GtkBackend::endPending_, &GtkBackend::CloseWhenSettled>(kSettleCheckMs, this);
  }

  // The window is closed from the event loop's own level, once start-up has
  // built it and once no modal dialog runs a loop of its own inside an
  // event: the page's file chooser does, and the engine's code below it
  // must not find its view gone. Such a dialog is cancelled first, and the
  // check made again a moment later.
  void CloseWhenSettled() {
    if (gtk_main_level() == 0 || g_main_depth() > 1) {
      CancelModalDialogs();
      CloseWhenSettledSoon();
      return;
    }
    CloseWindows();
  }

  static void CancelModalDialogs() {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
      GtkWindow* window = GTK_WINDOW(item->data);
      if (GTK_IS_DIALOG(window) && gtk_window_get_modal(window) &&
          gtk_widget_get_visible(GTK_WIDGET(window))) {
        gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
      }
    }
    g_list_free(toplevels);
  }

  void CloseWindows() {
    for (const std::shared_ptr<Window>& window : OpenWindows()) {
      if (window->IsOpen()) {
        window->PeerCloseRequested();
      }
    }
  }

  bool quitRequested_ = false;
  // Shared by every web view for the program's whole run.
  GtkClickGate clickGate_;
  static constexpr guint kSettleCheckMs = 50;
  std::vector<SourceId> endSignals_;
  SourceId endPending_;  // the source that closes the window after a signal
};

}  // namespace
}  // namespace fw::gtk

fw::Backend& fw::TheBackend() {
  static fw::gtk::GtkBackend backend;
  return backend;
}
