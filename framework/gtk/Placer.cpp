/*
 * A GTK container that places each child at a rectangle the framework gives it, relative to the
 * container's own allocation, and does no layout of its own. PlacerPut adds a child with its
 * bounds, and PlacerMove changes them. SizeAllocate then hands every visible child its rectangle.
 * The children list owns one heap PlacedChild record per placed widget, which Remove frees. The
 * container asks for only one pixel each way, so the window's size is set by the framework and not
 * by its children.
 */
#include "framework/gtk/Placer.h"

#include <algorithm>

#include "framework/gtk/Callbacks.h"

namespace {

struct PlacedChild {
  GtkWidget* widget;
  fw::Rect bounds;
};

struct FwPlacer {
  GtkContainer parent;
  GList* children;  // of PlacedChild*, in the order they were added
};

struct FwPlacerClass {
  GtkContainerClass parent_class;
};

GType fw_placer_get_type();
G_DEFINE_TYPE(FwPlacer, fw_placer, GTK_TYPE_CONTAINER)

FwPlacer* AsPlacer(gpointer widget) {
  return G_TYPE_CHECK_INSTANCE_CAST(widget, fw_placer_get_type(), FwPlacer);
}

// Linear search by widget pointer; returns the first matching record, or nullptr when the widget
// was never placed here.
PlacedChild* FindChild(FwPlacer* placer, GtkWidget* widget) {
  for (GList* item = placer->children; item != nullptr; item = item->next) {
    auto* child = static_cast<PlacedChild*>(item->data);
    if (child->widget == widget) {
      return child;
    }
  }
  return nullptr;
}

void fw_placer_init(FwPlacer* placer) {
  // With no GdkWindow of its own, the children draw into the parent's window, which is why
  // SizeAllocate offsets every child by the placer's own allocation x and y.
  gtk_widget_set_has_window(GTK_WIDGET(placer), FALSE);
  placer->children = nullptr;
}

// The placer wants nothing: the window's size is the framework's to set.
void PreferredNothing(GtkWidget*, gint* minimum, gint* natural) {
  *minimum = 1;
  *natural = 1;
}

// A child with bounds left 10 and top 5, inside a placer allocated at x 200 and y 40, is given x
// 210 and y 45. Hidden children are skipped and keep their stored bounds for later.
void SizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  FwPlacer* placer = AsPlacer(widget);
  for (GList* item = placer->children; item != nullptr; item = item->next) {
    auto* child = static_cast<PlacedChild*>(item->data);
    if (!gtk_widget_get_visible(child->widget)) {
      continue;
    }
    // GTK expects each child to be asked for its size before it is given one,
    // even though the answer does not change where the child goes.
    GtkRequisition ignored;
    gtk_widget_get_preferred_size(child->widget, &ignored, nullptr);
    GtkAllocation place;
    place.x = allocation->x + child->bounds.left;
    place.y = allocation->y + child->bounds.top;
    // Width and height are raised to at least 1, so a child added through Add with an empty Rect
    // still gets a 1 by 1 place at the origin.
    place.width = std::max<int>(1, child->bounds.width);
    place.height = std::max<int>(1, child->bounds.height);
    gtk_widget_size_allocate(child->widget, &place);
  }
}

// gtk_container_add lands here and places the child at an empty Rect until PlacerMove gives it
// real bounds.
void Add(GtkContainer* container, GtkWidget* widget) {
  fw::gtk::PlacerPut(GTK_WIDGET(container), widget, fw::Rect{});
}

// A widget that is not a child is ignored. A resize is queued only when the removed child was
// visible and the placer is shown, since a hidden child took no place.
void Remove(GtkContainer* container, GtkWidget* widget) {
  FwPlacer* placer = AsPlacer(container);
  PlacedChild* child = FindChild(placer, widget);
  if (child == nullptr) {
    return;
  }
  const bool wasVisible = gtk_widget_get_visible(widget);
  gtk_widget_unparent(widget);
  placer->children = g_list_remove(placer->children, child);
  // Only the record is freed; the widget itself goes through gtk_widget_unparent above.
  delete child;
  if (wasVisible && gtk_widget_get_visible(GTK_WIDGET(container))) {
    gtk_widget_queue_resize(GTK_WIDGET(container));
  }
}

// include_internals is ignored: the placer has no internal children, so every child is visited.
void Forall(GtkContainer* container, gboolean, GtkCallback callback, gpointer data) {
  FwPlacer* placer = AsPlacer(container);
  // The callback may remove the child it is given (destroying a window does),
  // so step on before calling it.
  GList* item = placer->children;
  while (item != nullptr) {
    auto* child = static_cast<PlacedChild*>(item->data);
    item = item->next;
    callback(child->widget, data);
  }
}

GType ChildType(GtkContainer*) { return GTK_TYPE_WIDGET; }

void fw_placer_class_init(FwPlacerClass* klass) {
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->get_preferred_width = fw::gtk::Guarded<&PreferredNothing>;
  widgetClass->get_preferred_height = fw::gtk::Guarded<&PreferredNothing>;
  widgetClass->size_allocate = fw::gtk::Guarded<&SizeAllocate>;
  GtkContainerClass* containerClass = GTK_CONTAINER_CLASS(klass);
  containerClass->add = fw::gtk::Guarded<&Add>;
  containerClass->remove = fw::gtk::Guarded<&Remove>;
  containerClass->forall = fw::gtk::Guarded<&Forall>;
  containerClass->child_type = fw::gtk::Guarded<&ChildType>;
}

}  // namespace

namespace fw::gtk {

// Like any GtkWidget, the new placer starts with a floating reference.
GtkWidget* PlacerNew() {
  return GTK_WIDGET(g_object_new(fw_placer_get_type(), nullptr));
}

// The widget must not already have a parent. A second put of the same widget adds a second record,
// and FindChild only ever sees the first.
void PlacerPut(GtkWidget* placerWidget, GtkWidget* widget, const Rect& bounds) {
  FwPlacer* placer = AsPlacer(placerWidget);
  auto* child = new PlacedChild{widget, bounds};
  placer->children = g_list_append(placer->children, child);
  gtk_widget_set_parent(widget, placerWidget);
}

// Nothing happens for an unknown widget or unchanged bounds. A hidden child's new bounds are only
// stored and take effect at a later allocation.
void PlacerMove(GtkWidget* placerWidget, GtkWidget* widget, const Rect& bounds) {
  PlacedChild* child = FindChild(AsPlacer(placerWidget), widget);
  if (child == nullptr || child->bounds == bounds) {
    return;
  }
  child->bounds = bounds;
  if (gtk_widget_get_visible(widget)) {
    gtk_widget_queue_resize(placerWidget);
  }
}

}  // namespace fw::gtk
