#pragma once

#include <gtk/gtk.h>

#include "framework/Backend.h"
#include "framework/WindowPlace.h"
#include "framework/gtk/Callbacks.h"
#include "framework/gtk/GObjectPtr.h"

namespace fw::gtk {

// A framework window shown as a GtkWindow whose only child is the placer that
// holds the controls at their own rectangles.
class GtkWindowPeer : public WindowPeer {
 public:
  explicit GtkWindowPeer(Window& window);
  ~GtkWindowPeer() override;
  GtkWindowPeer(const GtkWindowPeer&) = delete;
  GtkWindowPeer& operator=(const GtkWindowPeer&) = delete;

  void SetTitle(const std::string& title) override;
  void SetSizeLimits(const SizeLimits& limits) override;
  void SetDecorations(const WindowDecorations& decorations) override;
  void SetBounds(const Rect& bounds) override;
  Rect Bounds() const override;
  void Show() override;
  void Destroy() override;

  GtkWindow* Widget() const { return GTK_WINDOW(window_.get()); }
  // The container the window's controls go into.
  GtkWidget* Placer() const { return placer_; }

 private:
  gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event);
  gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* event);
  gboolean OnMap(GtkWidget* widget, GdkEvent* event);
  void AskAgainSoon();
  void AskForTheOpeningPlaceAgain();
  void SetIcon();
  gboolean OnDelete(GtkWidget* widget, GdkEvent* event);
  gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event);
  void OnRealize(GtkWidget* widget);
  void ApplyWindowFunctions();

  Window& owner_;
  GObjectPtr<GtkWidget> window_;
  GtkWidget* placer_ = nullptr;  // owned by window_
  // What was last set, until a configure event reports the settled geometry.
  Rect bounds_;
  WindowDecorations decorations_;
  bool destroyed_ = false;
  bool fullScreen_ = false;
  // The place the framework last asked for, and whether the window manager
  // has been asked for it a second time once the window appeared.
  Rect asked_;
  // For a short while after the window first appears, a place the window
  // manager chose instead of the one asked for is asked for again, a few
  // times at most.
  PlaceAskAgain askAgainRule_;
  SourceId askAgain_;
  SignalConnection configure_;
  SignalConnection windowState_;
  SignalConnection map_;
  SignalConnection delete_;
  SignalConnection keyPress_;
  SignalConnection realize_;
};

}  // namespace fw::gtk
