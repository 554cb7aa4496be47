#include "framework/gtk/GtkPicture.h"

#include <algorithm>
#include <optional>

#include "framework/PictureLimits.h"
#include "framework/gtk/Callbacks.h"

namespace fw::gtk {
namespace {

// Hears the loader tell the picture's size, before it makes room for the
// pixels, and notes a size beyond the limits so that decoding stops there;
// then follows the rows it decodes, so that a file cut short is told from a
// whole one (the loader makes a picture of whatever rows it got).
struct Progress {
  std::optional<std::string> refusal;
  int height = 0;
  int rowsDone = 0;  // the bottom of the lowest area decoded
  void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint h) {
    height = h;
    refusal = PictureSizeRefusal(PixelSize{width, h});
    // A size of nothing makes the decoder give up before it makes room for
    // the pixels.
    if (refusal) gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
  void OnAreaUpdated(GdkPixbufLoader*, gint, gint y, gint, gint h) {
    rowsDone = std::max(rowsDone, y + h);
  }
};

// The bytes go to the loader in small chunks, so that the size is known, and
// judged, before more than a chunk's worth of pixels can have been decoded.
constexpr std::size_t kChunk = 1024;

std::string MessageOf(GError* error, const char* otherwise) {
  std::string message = error != nullptr ? error->message : otherwise;
  g_clear_error(&error);
  return message;
}

}  // namespace

Result<std::shared_ptr<GtkPicture>, std::string> DecodePng(const std::string& bytes) {
  // The PNG decoder alone: a file of another format, whatever its name says,
  // never reaches a decoder the program does not need.
  GError* error = nullptr;
  auto loader = GObjectPtr<GdkPixbufLoader>::Adopt(gdk_pixbuf_loader_new_with_type("png", &error));
  if (!loader) return Fail(MessageOf(error, "no PNG decoder"));
  Progress progress;
  SignalConnection sized =
      Connect<&Progress::OnSizePrepared>(loader.get(), "size-prepared", &progress);
  SignalConnection updated =
      Connect<&Progress::OnAreaUpdated>(loader.get(), "area-updated", &progress);
  const auto* data = reinterpret_cast<const guchar*>(bytes.data());
  bool written = true;
  for (std::size_t at = 0; written && at < bytes.size() && !progress.refusal; at += kChunk) {
    written = gdk_pixbuf_loader_write(loader.get(), data + at,
                                      std::min(kChunk, bytes.size() - at), &error);
  }
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
  if (progress.refusal) {
    g_clear_error(&error);
    return Fail(*progress.refusal);
  }
  if (!written || !closed) return Fail(MessageOf(error, "the PNG decoder refused it"));
  if (progress.rowsDone < progress.height) {
    return Fail("it is cut short: " + std::to_string(progress.rowsDone) + " of its " +
                std::to_string(progress.height) + " rows are there");
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr) return Fail(std::string("the PNG decoder made no picture of it"));
  return std::make_shared<GtkPicture>(GObjectPtr<GdkPixbuf>::Share(pixbuf));
}

}  // namespace fw::gtk
