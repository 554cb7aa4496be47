#include "framework/gtk/GtkWindowPeer.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "framework/Clock.h"
#include "framework/Controls.h"
#include "framework/Identity.h"
#include "framework/Window.h"
#include "framework/gtk/EditKeys.h"
#include "framework/gtk/GtkControlPeer.h"
#include "framework/gtk/Placer.h"

namespace fw::gtk {
namespace {

// GTK cannot make a window of no size; what the framework asked for is still
// what Bounds() reports until the toolkit says otherwise.
gint AtLeastOne(int32_t value) { return std::max<int32_t>(1, value); }

// The application icon as it is installed under the executable's
// <prefix>/share, which a build tree lays out in the same way.
std::string IconBesideExecutable() {
  const std::filesystem::path executable = TheBackend().ExecutablePath();
  if (executable.empty()) return {};
  return (executable.parent_path().parent_path() / "share" / "icons" / "hicolor" / "scalable" /
          "apps" / (std::string(kApplicationId) + ".svg"))
      .string();
}

}  // namespace

GtkWindowPeer::GtkWindowPeer(Window& window)
    : owner_(window),
      window_(GObjectPtr<GtkWidget>::Share(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      placer_(PlacerNew()),
      bounds_(window.Bounds()) {
  gtk_container_add(GTK_CONTAINER(window_.get()), placer_);
  gtk_widget_show(placer_);
  GtkWidget* w = window_.get();
  configure_ = Connect<&GtkWindowPeer::OnConfigure>(w, "configure-event", this);
  windowState_ = Connect<&GtkWindowPeer::OnWindowState>(w, "window-state-event", this);
  map_ = Connect<&GtkWindowPeer::OnMap>(w, "map-event", this);
  // The window only closes when the framework closes it, even when its
  // handlers fail.
  delete_ = Connect<&GtkWindowPeer::OnDelete, TRUE>(w, "delete-event", this);
  keyPress_ = Connect<&GtkWindowPeer::OnKeyPress>(w, "key-press-event", this);
  realize_ = Connect<&GtkWindowPeer::OnRealize>(w, "realize", this);
  SetTitle(window.Title());
  SetSizeLimits(window.Limits());
  SetDecorations(window.Decorations());
  SetIcon();
}

GtkWindowPeer::~GtkWindowPeer() { Destroy(); }

void GtkWindowPeer::SetTitle(const std::string& title) {
  gtk_window_set_title(Widget(), title.c_str());
}

void GtkWindowPeer::SetSizeLimits(const SizeLimits& limits) {
  GdkGeometry geometry{};
  geometry.min_width = AtLeastOne(limits.minWidth);
  geometry.min_height = AtLeastOne(limits.minHeight);
  geometry.max_width = std::max(geometry.min_width, limits.maxWidth);
  geometry.max_height = std::max(geometry.min_height, limits.maxHeight);
  // The place and size the window is given are the user's own (where it was
  // when the user last closed it): a window manager that honours this keeps
  // them as they are, also partly off screen or as large as the screen.
  gtk_window_set_geometry_hints(
      Widget(), nullptr, &geometry,
      static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE | GDK_HINT_USER_POS |
                                  GDK_HINT_USER_SIZE));
}

// The desktop shows the icon that the desktop entry names, when the icon
// theme has it (an installed program); a program run from its build tree
// shows the same file, found beside its executable.
void GtkWindowPeer::SetIcon() {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (theme != nullptr && gtk_icon_theme_has_icon(theme, kApplicationId)) {
    gtk_window_set_icon_name(Widget(), kApplicationId);
    return;
  }
  const std::string file = IconBesideExecutable();
  if (!file.empty() && gtk_window_set_icon_from_file(Widget(), file.c_str(), nullptr)) return;
  // Neither: the desktop's generic icon. Nothing the user must be told.
  gtk_window_set_icon_name(Widget(), kApplicationId);
}

void GtkWindowPeer::SetDecorations(const WindowDecorations& decorations) {
  decorations_ = decorations;
  gtk_window_set_deletable(Widget(), decorations.closeButton);
  gtk_window_set_resizable(Widget(), decorations.resizeable);
  if (decorations.fullScreen) {
    gtk_window_fullscreen(Widget());
  } else {
    gtk_window_unfullscreen(Widget());
  }
  ApplyWindowFunctions();
}

// GTK has no switch of its own for the minimize and maximize buttons; the
// window manager is told through the window's functions and decorations,
// which need the window's GdkWindow and so wait for it to be realized.
void GtkWindowPeer::ApplyWindowFunctions() {
  GdkWindow* gdkWindow = gtk_widget_get_window(window_.get());
  if (gdkWindow == nullptr) {
    return;
  }
  int functions = GDK_FUNC_MOVE;
  int decorations = GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU;
  if (decorations_.resizeable) {
    functions |= GDK_FUNC_RESIZE;
    decorations |= GDK_DECOR_RESIZEH;
  }
  if (decorations_.minimizeButton) {
    functions |= GDK_FUNC_MINIMIZE;
    decorations |= GDK_DECOR_MINIMIZE;
  }
  if (decorations_.maximizeButton && decorations_.resizeable) {
    functions |= GDK_FUNC_MAXIMIZE;
    decorations |= GDK_DECOR_MAXIMIZE;
  }
  if (decorations_.closeButton) {
    functions |= GDK_FUNC_CLOSE;
  }
  gdk_window_set_functions(gdkWindow, static_cast<GdkWMFunction>(functions));
  gdk_window_set_decorations(gdkWindow, static_cast<GdkWMDecoration>(decorations));
}

void GtkWindowPeer::SetBounds(const Rect& bounds) {
  bounds_ = bounds;
  // A window manager may take a move or resize of a fullscreen window as the
  // place to return to when it leaves fullscreen; the window's own place is
  // where it was before.
  if (destroyed_ || fullScreen_) {
    return;
  }
  asked_ = bounds;
  gtk_window_move(Widget(), bounds.left, bounds.top);
  gtk_window_resize(Widget(), AtLeastOne(bounds.width), AtLeastOne(bounds.height));
}

Rect GtkWindowPeer::Bounds() const { return bounds_; }

void GtkWindowPeer::Show() {
  if (destroyed_) {
    return;
  }
  // Placed and sized before it is first mapped, so that nobody sees it jump.
  // Only the window and its placer are shown here: each control is already
  // shown or hidden as its Visible property says.
  asked_ = bounds_;
  gtk_window_move(Widget(), bounds_.left, bounds_.top);
  gtk_window_resize(Widget(), AtLeastOne(bounds_.width), AtLeastOne(bounds_.height));
  gtk_widget_show(window_.get());
}

// A window manager that placed the window elsewhere is asked again for the
// place last set, for as long as PlaceAskAgain (framework/WindowPlace.h) allows.
namespace {

bool HasWindowManager(GtkWidget* widget) {
  GdkScreen* screen = gtk_widget_get_screen(widget);
  return GDK_IS_X11_SCREEN(screen) &&
         g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "unknown") != 0;
}

}  // namespace

gboolean GtkWindowPeer::OnMap(GtkWidget* widget, GdkEvent*) {
  if (!askAgainRule_.WasMapped()) {
    askAgainRule_.Mapped(HasWindowManager(widget), Clock::now());
    AskAgainSoon();
  }
  return FALSE;
}

void GtkWindowPeer::AskAgainSoon() {
  if (askAgainRule_.MayAsk(Clock::now()) && !askAgain_.Active()) {
    askAgain_ = RunWhenIdle<&GtkWindowPeer::askAgain_, &GtkWindowPeer::AskForTheOpeningPlaceAgain>(this);
  }
}

void GtkWindowPeer::AskForTheOpeningPlaceAgain() {
  GdkWindow* gdkWindow = gtk_widget_get_window(window_.get());
  if (destroyed_ || fullScreen_ || gdkWindow == nullptr || !askAgainRule_.MayAsk(Clock::now())) {
    return;
  }
  // Where the window stands now, asked of the X server itself: the toolkit's
  // own size may still wait for the window manager's configure event.
  gint left = 0;
  gint top = 0;
  gint width = 0;
  gint height = 0;
  gtk_window_get_position(Widget(), &left, &top);
  gdk_window_get_geometry(gdkWindow, nullptr, nullptr, &width, &height);
  const Rect asked{asked_.left, asked_.top, AtLeastOne(asked_.width), AtLeastOne(asked_.height)};
  if (Rect{left, top, width, height} == asked) {
    return;
  }
  askAgainRule_.Asked();
  gtk_window_move(Widget(), asked.left, asked.top);
  gtk_window_resize(Widget(), asked.width, asked.height);
}

void GtkWindowPeer::Destroy() {
  if (destroyed_) {
    return;
  }
  destroyed_ = true;
  configure_.Disconnect();
  windowState_.Disconnect();
  map_.Disconnect();
  askAgain_ = SourceId();
  delete_.Disconnect();
  keyPress_.Disconnect();
  realize_.Disconnect();
  gtk_widget_destroy(window_.get());
}

void GtkWindowPeer::OnRealize(GtkWidget*) { ApplyWindowFunctions(); }

gboolean GtkWindowPeer::OnConfigure(GtkWidget* widget, GdkEventConfigure* event) {
  // The event's size is the new one (get_size still lags here); the
  // position comes from get_position, which under a window manager is the
  // frame's origin, the same point that gtk_window_move places.
  gint left = 0;
  gint top = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &left, &top);
  bounds_ = Rect{left, top, event->width, event->height};
  // A window manager may place a window only now, after it was mapped.
  const Rect asked{asked_.left, asked_.top, AtLeastOne(asked_.width), AtLeastOne(asked_.height)};
  if (askAgainRule_.HasWindowManager() && !(bounds_ == asked)) {
    AskAgainSoon();
  }
  // A Resized handler may close the window, which destroys this peer and
  // may free the window: the window is held for the whole dispatch, and
  // nothing of the peer is touched after it.
  const std::shared_ptr<Window> window = owner_.weak_from_this().lock();
  if (window) window->PeerSettled(bounds_, Clock::now());
  return FALSE;
}

// A page's fullscreen (the engine asks the toolkit for it), the window
// manager's own, or the window's FullScreen property: the framework keeps the
// window's own place from before it.
gboolean GtkWindowPeer::OnWindowState(GtkWidget*, GdkEventWindowState* event) {
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) == 0) {
    return FALSE;
  }
  fullScreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  const std::shared_ptr<Window> window = owner_.weak_from_this().lock();
  if (window) window->PeerFullScreenChanged(fullScreen_, Clock::now());
  return FALSE;
}

gboolean GtkWindowPeer::OnDelete(GtkWidget*, GdkEvent*) {
  // The framework decides; when it closes the window it destroys this peer
  // itself, so nothing of the peer is touched after the call.
  const std::shared_ptr<Window> window = owner_.weak_from_this().lock();
  if (window) window->PeerCloseRequested();
  return TRUE;
}

gboolean GtkWindowPeer::OnKeyPress(GtkWidget* widget, GdkEventKey* event) {
  const std::string command = EditCommandForKey(event->keyval, event->state);
  if (command.empty()) {
    return FALSE;
  }
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
  RectControl* control = focus != nullptr ? ControlOfWidget(focus) : nullptr;
  if (control == nullptr) {
    return FALSE;
  }
  if (control->HandleMenuCommand(command)) {
    return TRUE;
  }
  // Not handled: the toolkit does what the key does, unless the control's
  // peer carries the command out itself (a web view does).
  ControlPeer* peer = control->Peer();
  return peer != nullptr && peer->DoEditCommand(command) ? TRUE : FALSE;
}

}  // namespace fw::gtk
