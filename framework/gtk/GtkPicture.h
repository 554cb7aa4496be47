#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <string>

#include "framework/Picture.h"
#include "framework/Result.h"
#include "framework/gtk/GObjectPtr.h"

namespace fw::gtk {

// A decoded picture, kept as the pixbuf GTK draws.
class GtkPicture : public Picture {
 public:
  explicit GtkPicture(GObjectPtr<GdkPixbuf> pixbuf)
      : Picture(gdk_pixbuf_get_width(pixbuf.get()), gdk_pixbuf_get_height(pixbuf.get())),
        pixbuf_(std::move(pixbuf)) {}
  GdkPixbuf* Pixbuf() const { return pixbuf_.get(); }

 private:
  GObjectPtr<GdkPixbuf> pixbuf_;
};

// Decodes the bytes of a PNG file into a picture, or says why they make none
// (a picture larger than the framework's limits included).
Result<std::shared_ptr<GtkPicture>, std::string> DecodePng(const std::string& bytes);

}  // namespace fw::gtk
