/*
 * A headless backend for tests. Window and control peers record what the framework asks of them
 * instead of drawing anything, and the free functions let a test act as the user, the toolkit or
 * the clock. One process-wide World holds all the shared state: screens, posted tasks, loads
 * waiting to finish, the log of peer calls, the click gate and the fake time. Reset replaces that
 * state wholesale between tests. Each control peer simulates navigation with its own history list.
 * A load completes only when a test calls FinishLoads, and tasks from Post run only inside
 * RunLoop.
 */
#include "framework/headless/Headless.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "framework/ClickGate.h"
#include "framework/Errors.h"
#include "framework/NavigationSchemes.h"
#include "framework/Picture.h"
#include "framework/PictureLimits.h"
#include "framework/Report.h"
#include "framework/Runtime.h"

namespace fw::headless {
namespace {

class HeadlessWindowPeer;
class HeadlessControlPeer;

struct World {
  // By default there is one screen, 1440 by 900 at the origin.
  std::vector<Rect> screens{{0, 0, 1440, 900}};
  std::string executable;
  std::vector<std::string> launches;
  std::optional<BrowserTrouble> browserTrouble;
  std::optional<DesktopFolders> desktopFolders;
  int decodes = 0;
  std::deque<std::function<void()>> tasks;
  bool quit = false;
  std::function<void()> quitObserver;
  bool loopRan = false;
  bool settling = false;
  // Held weakly, so a view destroyed before FinishLoads is skipped rather than reached.
  std::vector<std::pair<std::weak_ptr<RectControl>, std::string>> pendingLoads;
  std::vector<PeerCall> peerCalls;
  // Zero means the window manager sets no cap in that direction.
  int32_t maxWindowWidth = 0;
  int32_t maxWindowHeight = 0;
  // One entry per window peer made, telling whether an application existed at that moment.
  std::vector<bool> appAtWindowPeers;
  // The program's one click gate, and the time it is handed.
  ClickGate gate;
  MonotonicTime now{std::chrono::hours(1)};
};

World& TheWorld() {
  static World world;
  return world;
}

std::string RealExecutable() {
  char buf[4096];
  // readlink does not terminate the buffer, so one byte is kept spare. On failure the result is
  // the empty string, and a path longer than 4095 bytes comes back cut short.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

class HeadlessWindowPeer : public WindowPeer {
 public:
  void SetTitle(const std::string& title) override { title_ = title; }
  void SetSizeLimits(const SizeLimits& limits) override { limits_ = limits; }
  void SetDecorations(const WindowDecorations& d) override { decorations_ = d; }
  // Bounds are capped as a window manager would cap them. With a maximum width of 1000, a request
  // for 1200 is stored as 1000, and the height is left alone while its maximum is 0.
  void SetBounds(const Rect& bounds) override {
    bounds_ = bounds;
    const World& w = TheWorld();
    if (w.maxWindowWidth > 0) bounds_.width = std::min(bounds_.width, w.maxWindowWidth);
    if (w.maxWindowHeight > 0) bounds_.height = std::min(bounds_.height, w.maxWindowHeight);
  }
  Rect Bounds() const override { return bounds_; }
  // The bounds are recorded only on the first Show after creation or after Destroy. A repeated
  // Show keeps the earlier value.
  void Show() override {
    if (!shown_) boundsWhenShown_ = bounds_;
    shown_ = true;
  }
  void Destroy() override { shown_ = false; }

  std::string title_;
  SizeLimits limits_;
  WindowDecorations decorations_;
  Rect bounds_;
  Rect boundsWhenShown_;
  bool shown_ = false;
};

class HeadlessControlPeer : public WebViewPeer {
 public:
  explicit HeadlessControlPeer(RectControl& control) : control_(control) {}

  // Each setter appends a line such as "Bounds 0 0 100 20" to the world's call log, tagged with
  // the control.
  void SetBounds(const Rect& bounds) override {
    Note("Bounds " + std::to_string(bounds.left) + " " + std::to_string(bounds.top) + " " +
         std::to_string(bounds.width) + " " + std::to_string(bounds.height));
    bounds_ = bounds;
  }
  void SetVisible(bool visible) override {
    Note(std::string("Visible ") + (visible ? "1" : "0"));
    visible_ = visible;
  }
  void SetEnabled(bool enabled) override { Note(std::string("Enabled ") + (enabled ? "1" : "0")); }
  void SetHelpTag(const std::string& text) override { Note("HelpTag " + text); }
  void Refresh(bool erase) override {
    Note(std::string("Refresh ") + (erase ? "1" : "0"));
    requests_.push_back({ViewRequest::Kind::Refresh, {}, erase});
  }
  void SetCaption(const std::string& caption) override { Note("Caption " + caption); }
  void SetText(const std::string& text) override {
    Note("Text " + text);
    text_ = text;
  }
  std::string Text() const override { return text_; }
  void SetImage(const PicturePtr& picture) override {
    Note("Image " + PictureId(picture));
    image_ = picture;
  }
  void SetTextUnit(uint8_t unit) override { Note("TextUnit " + std::to_string(unit)); }

  void LoadURL(const std::string& url) override {
    Note("Load " + url);
    requests_.push_back({ViewRequest::Kind::Load, url, false});
    Navigate(url);
  }
  void GoBack() override {
    Note("Back");
    requests_.push_back({ViewRequest::Kind::Back, {}, false});
    // Back at the first entry changes nothing but is still recorded as a request, just as Forward
    // is at the last entry.
    if (position_ > 0) Step(-1);
  }
  void GoForward() override {
    Note("Forward");
    requests_.push_back({ViewRequest::Kind::Forward, {}, false});
    if (position_ + 1 < static_cast<int>(history_.size())) Step(+1);
  }

  void Note(std::string call) { TheWorld().peerCalls.push_back({&control_, std::move(call)}); }

  // A navigation of this view: refused by CancelLoad, or shown once loaded.
  void Navigate(const std::string& url) {
    auto& view = static_cast<HTMLViewer&>(control_);
    // The view's cancel check comes first, then the scheme refusal, which is reported. A
    // navigation refused by either never enters the history.
    if (view.PeerCancelLoad(url)) return;
    if (const auto refusal = RefusedNavigation(url, NavigationTarget::MainDocument)) {
      Report(*refusal);
      return;
    }
    // Forward entries are dropped. With history a, b, c at position 0, navigating to d leaves a, d
    // at position 1.
    history_.resize(static_cast<std::size_t>(position_ + 1));
    history_.push_back(url);
    position_ = static_cast<int>(history_.size()) - 1;
    TheWorld().pendingLoads.emplace_back(control_.weak_from_this(), url);
  }
  // Step checks no bounds, so its callers must; the GoBack and GoForward guards do this. A step
  // the view cancels leaves the position where it was.
  void Step(int delta) {
    const std::string& url = history_[static_cast<std::size_t>(position_ + delta)];
    auto& view = static_cast<HTMLViewer&>(control_);
    if (view.PeerCancelLoad(url)) return;
    position_ += delta;
    TheWorld().pendingLoads.emplace_back(control_.weak_from_this(), url);
  }
  std::string Current() const {
    return position_ < 0 ? std::string() : history_[static_cast<std::size_t>(position_)];
  }

  RectControl& control_;
  Rect bounds_;
  bool visible_ = true;
  std::string text_;
  PicturePtr image_;
  std::vector<ViewRequest> requests_;
  std::vector<std::string> history_;
  // -1 means no page has been entered yet, and Current then returns the empty string.
  int position_ = -1;
};

class HeadlessPicture : public Picture {
 public:
  using Picture::Picture;
};

class HeadlessBackend : public Backend {
 public:
  std::unique_ptr<WindowPeer> MakeWindowPeer(Window&) override {
    TheWorld().appAtWindowPeers.push_back(TheApplication() != nullptr);
    return std::make_unique<HeadlessWindowPeer>();
  }
  std::unique_ptr<ControlPeer> MakeControlPeer(ControlKind, RectControl& control,
                                               WindowPeer&) override {
    return std::make_unique<HeadlessControlPeer>(control);
  }
  // Tasks run in order until the queue is empty or a quit is asked for, and then the call returns.
  // Tasks that a task posts run in the same call.
  void RunLoop() override {
    World& w = TheWorld();
    w.loopRan = true;
    while (!w.quit && !w.tasks.empty()) {
      auto task = std::move(w.tasks.front());
      w.tasks.pop_front();
      DispatchVoid(task);
    }
  }
  void QuitLoop() override {
    World& w = TheWorld();
    w.quit = true;
    // Moved out first: the observer may set a new one or reset the world.
    if (auto observer = std::move(w.quitObserver)) observer();
  }
  void EventDispatched() override {
    // As a toolkit would after the handler that changed a size has returned.
    World& w = TheWorld();
    // The guard stops re-entry when SizeMaybeChanged itself dispatches and ends in EventDispatched
    // again.
    if (w.settling) return;
    w.settling = true;
    for (const auto& window : OpenWindows()) window->SizeMaybeChanged();
    w.settling = false;
  }
  std::vector<Rect> Screens() override { return TheWorld().screens; }
  void OpenInDefaultBrowser(const std::string& url, BrowserTroubleHandler trouble) override {
    const std::optional<BrowserTrouble>& set = TheWorld().browserTrouble;
    // A launch is recorded when no trouble is set or the trouble is Ended. With any other kind
    // set, nothing launches. In both cases the handler hears of a set trouble.
    if (!set || set->kind == BrowserTrouble::Kind::Ended) TheWorld().launches.push_back(url);
    if (set) trouble(*set);
  }
  Result<PicturePtr, std::string> DecodePicture(const std::string& bytes) override {
    // Enough of a decoder for tests: the framework has read the PNG's header
    // already; a picture of that size is all a test needs, once there is an
    // image data chunk.
    ++TheWorld().decodes;
    // The decode count rises for every call, whether the bytes decode or not.
    const std::optional<PixelSize> size = PngPixelSize(bytes);
    if (!size) return Fail(std::string("not a PNG"));
    if (bytes.find("IDAT") == std::string::npos) return Fail(std::string("it has no image data"));
    return PicturePtr(std::make_shared<HeadlessPicture>(static_cast<int32_t>(size->width),
                                             static_cast<int32_t>(size->height)));
  }
  std::string ExecutablePath() override {
    World& w = TheWorld();
    return w.executable.empty() ? RealExecutable() : w.executable;
  }
  const DesktopFolders* DesktopFoldersInUse() override {
    const std::optional<DesktopFolders>& set = TheWorld().desktopFolders;
    return set ? &*set : nullptr;
  }
};

// Throws NilObjectException when the window has no peer or a peer of another backend.
HeadlessWindowPeer& WindowPeerOf(const Window& window) {
  auto* peer = dynamic_cast<HeadlessWindowPeer*>(window.Peer());
  if (peer == nullptr) throw NilObjectException("the window has no headless peer");
  return *peer;
}

HeadlessControlPeer& ControlPeerOf(const RectControl& control) {
  auto* peer = dynamic_cast<HeadlessControlPeer*>(control.Peer());
  if (peer == nullptr) throw NilObjectException("the control has no headless peer");
  return *peer;
}

}  // namespace

// The whole world is replaced, including the click gate, the fake time and any quit observer, and
// the reports are cleared.
void Reset() {
  World& w = TheWorld();
  w = World{};
  ClearReports();
}

void SetScreens(std::vector<Rect> screens) { TheWorld().screens = std::move(screens); }
void SetExecutablePath(std::string path) { TheWorld().executable = std::move(path); }
const std::vector<std::string>& BrowserLaunches() { return TheWorld().launches; }
void SetBrowserTrouble(std::optional<BrowserTrouble> trouble) {
  TheWorld().browserTrouble = std::move(trouble);
}
int DecodeCount() { return TheWorld().decodes; }
void SetDesktopFolders(std::optional<DesktopFolders> folders) {
  TheWorld().desktopFolders = std::move(folders);
}
void Post(std::function<void()> task) { TheWorld().tasks.push_back(std::move(task)); }
bool LoopRan() { return TheWorld().loopRan; }
void OnQuit(std::function<void()> observer) { TheWorld().quitObserver = std::move(observer); }

void SetWindowManagerMaxSize(int32_t width, int32_t height) {
  TheWorld().maxWindowWidth = width;
  TheWorld().maxWindowHeight = height;
}
const std::vector<bool>& ApplicationRegisteredAtWindowPeers() {
  return TheWorld().appAtWindowPeers;
}

// A window without a peer counts as not shown instead of throwing.
bool IsShown(const Window& window) { return window.Peer() && WindowPeerOf(window).shown_; }
Rect BoundsWhenShown(const Window& window) { return WindowPeerOf(window).boundsWhenShown_; }
std::string PeerTitle(const Window& window) { return WindowPeerOf(window).title_; }

// The user's size is clamped to the limits the window set. With minWidth 300 and maxWidth 800, a
// drag to 1000 gives 800. This bypasses the peer's SetBounds, so no window manager cap applies.
void UserResize(Window& window, int32_t width, int32_t height) {
  auto& peer = WindowPeerOf(window);
  const SizeLimits& l = peer.limits_;
  Rect r = peer.bounds_;
  r.width = std::clamp(width, l.minWidth, l.maxWidth);
  r.height = std::clamp(height, l.minHeight, l.maxHeight);
  peer.bounds_ = r;
  DispatchScope scope;  // settles when it ends
}

// Unlike UserResize, the size passes through the window's own setters, as code in a handler would
// do.
void SetSizeFromCode(Window& window, int32_t width, int32_t height) {
  DispatchScope scope;
  window.SetWidth(width);
  window.SetHeight(height);
}

void UserClose(Window& window) {
  DispatchScope scope;
  window.PeerCloseRequested();
}

// The peer's bounds are set before the window is told, so Bounds agrees with what the window
// hears.
void ToolkitSettles(Window& window, const Rect& bounds, MonotonicTime now) {
  WindowPeerOf(window).bounds_ = bounds;
  DispatchScope scope;
  window.PeerSettled(bounds, now);
}

void ToolkitFullScreen(Window& window, bool fullScreen, MonotonicTime now) {
  DispatchScope scope;
  window.PeerFullScreenChanged(fullScreen, now);
}

std::vector<ViewRequest> Requests(const RectControl& control) {
  return ControlPeerOf(control).requests_;
}
void ClearRequests(const RectControl& control) { ControlPeerOf(control).requests_.clear(); }
std::string CurrentPage(const HTMLViewer& view) { return ControlPeerOf(view).Current(); }
const std::vector<PeerCall>& PeerCalls() { return TheWorld().peerCalls; }

std::vector<std::string> PeerCallsOf(const RectControl& control) {
  std::vector<std::string> calls;
  for (const PeerCall& c : TheWorld().peerCalls) {
    if (c.control == &control) calls.push_back(c.call);
  }
  return calls;
}

std::string PictureId(const PicturePtr& picture) {
  return picture ? std::to_string(reinterpret_cast<std::uintptr_t>(picture.get())) : "nil";
}

Rect PeerBounds(const RectControl& control) { return ControlPeerOf(control).bounds_; }
bool PeerVisible(const RectControl& control) { return ControlPeerOf(control).visible_; }
PicturePtr PeerImage(const ImageWell& well) { return ControlPeerOf(well).image_; }

bool MouseDown(ImageWell& well, int32_t x, int32_t y) { return well.PeerMouseDown(x, y); }
void MouseUp(ImageWell& well, int32_t x, int32_t y) { well.PeerMouseUp(x, y); }
void Click(ButtonBase& button) { button.PeerAction(); }
bool MenuCommand(RectControl& control, const std::string& command) {
  return control.HandleMenuCommand(command);
}

// A New click counts as user input before the gate is asked. When the gate refuses, the view is
// never asked and null is returned, as it also is when PeerNewWindow makes no view.
std::shared_ptr<HTMLViewer> PageRequestsNewWindow(HTMLViewer& view, const std::string& url,
                                                  PageClick click) {
  DispatchScope scope;
  World& w = TheWorld();
  if (click == PageClick::New) w.gate.UserInput();
  if (!w.gate.Admit(w.now)) return nullptr;
  auto target = view.PeerNewWindow();
  if (target) ControlPeerOf(*target).Navigate(url);
  return target;
}

void PageNavigates(HTMLViewer& view, const std::string& url) {
  DispatchScope scope;
  ControlPeerOf(view).Navigate(url);
}

MonotonicTime Now() { return TheWorld().now; }

// Moving the clock lets the gate report anything that has become due.
void AdvanceTime(Duration by) {
  World& w = TheWorld();
  w.now += by;
  w.gate.ReportIfDue(w.now);
}

void FinishLoads() {
  // The pending list is taken first, so loads started while documents complete wait for the next
  // FinishLoads call. The clear makes sure the moved-from list is empty.
  auto pending = std::move(TheWorld().pendingLoads);
  TheWorld().pendingLoads.clear();
  for (auto& [weak, url] : pending) {
    if (auto control = weak.lock()) static_cast<HTMLViewer&>(*control).PeerDocumentComplete(url);
  }
}

}  // namespace fw::headless

namespace fw {

// Every caller gets the same backend, for the life of the process.
Backend& TheBackend() {
  static headless::HeadlessBackend backend;
  return backend;
}

}  // namespace fw
