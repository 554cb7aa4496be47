#include "framework/gtk/Downloads.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "framework/DownloadFiles.h"
#include "framework/DownloadGrants.h"
#include "framework/DownloadNames.h"
#include "framework/Report.h"
#include "framework/Result.h"
#include "framework/Values.h"
#include "framework/gtk/Callbacks.h"

namespace fw::gtk {
namespace {

// The framework's own keys for what it keeps with the engine's objects.
constexpr const char* kGrantsKey = "fw-download-grants";
constexpr const char* kDownloadKey = "fw-download";

// The engine's words for a failure; they may quote the page's file name.
std::string Message(const GError* error) { return error != nullptr ? error->message : "unknown error"; }

// What the program knows of one download it let start.
struct Download {
  std::string uri;
  DownloadFile file;  // its path is empty until the file is made
  bool failed = false;
};

// The grants of a view, made when first needed and kept with the view.
DownloadGrants* GrantsOf(WebKitWebView* view, bool make) {
  auto* grants = static_cast<DownloadGrants*>(g_object_get_data(G_OBJECT(view), kGrantsKey));
  if (grants == nullptr && make) {
    grants = new DownloadGrants;
    SetOwnedData(view, kGrantsKey, grants);
  }
  return grants;
}

std::string DownloadFolder() {
  const std::string folder =
      ChooseDownloadFolder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    Report("cannot create the download folder " + OnOneLine(folder) + ": " +
           std::strerror(errno));
  }
  return folder;
}

// The words for why no file could be made for a download.
std::string Words(const DownloadFileFailure& failure) {
  switch (failure.kind) {
    case DownloadFileFailure::Kind::NoFreeName: return "no free name";
    case DownloadFileFailure::Kind::CannotCreate: return std::strerror(failure.error);
  }
  return "unknown error";
}

// Cancels the download when the code that decides about it leaves without
// letting it go on, by an early answer or by an exception: a download
// nobody chose a place for is never written anywhere.
class CancelUnlessAllowed {
 public:
  explicit CancelUnlessAllowed(WebKitDownload* download) : download_(download) {}
  ~CancelUnlessAllowed() {
    if (!allowed_) webkit_download_cancel(download_);
  }
  CancelUnlessAllowed(const CancelUnlessAllowed&) = delete;
  CancelUnlessAllowed& operator=(const CancelUnlessAllowed&) = delete;
  void Allow() { allowed_ = true; }

 private:
  WebKitDownload* download_;
  bool allowed_ = false;
};

Download* DownloadOf(WebKitDownload* webDownload) {
  return static_cast<Download*>(g_object_get_data(G_OBJECT(webDownload), kDownloadKey));
}

gboolean OnDecideDestination(WebKitDownload* webDownload, gchar* suggested, gpointer) {
  CancelUnlessAllowed cancel(webDownload);
  Download* download = DownloadOf(webDownload);
  if (download == nullptr) {
    Report("cannot save the download of ?: no download was started for it");
    return TRUE;
  }
  Result<DownloadFile, DownloadFileFailure> file = CreateDownloadFile(
      DownloadFolder(), SafeDownloadName(suggested != nullptr ? suggested : ""));
  if (!file) {
    Report("cannot save the download of " + OnOneLine(download->uri) + ": " +
           OnOneLine(Words(file.Error())));
    return TRUE;
  }
  download->file = std::move(file.Value());
  // The file is ours, made a moment ago: the engine may write over it.
  webkit_download_set_allow_overwrite(webDownload, TRUE);
  webkit_download_set_destination(webDownload, download->file.Path().c_str());
  cancel.Allow();
  return TRUE;
}

void OnFailed(WebKitDownload* webDownload, GError* error, gpointer) {
  Download* download = DownloadOf(webDownload);
  if (download == nullptr || download->failed) {
    return;
  }
  download->failed = true;
  std::string line =
      "the download of " + OnOneLine(download->uri) + " failed: " + OnOneLine(Message(error));
  // A file that is no longer the one made for it is someone else's, and
  // stays; only a removal that happened is told.
  if (RemoveDownloadFile(download->file)) {
    line += "; removed its partial file " + OnOneLine(download->file.Path());
  }
  Report(line);
}

// Raised after "failed" too.
void OnFinished(WebKitDownload* webDownload, gpointer) {
  Download* download = DownloadOf(webDownload);
  if (download != nullptr && !download->failed) {
    Report("downloaded " + OnOneLine(download->uri) + " to " + OnOneLine(download->file.Path()));
    // The engine's file has taken its place; nothing is removed any more.
    download->file.LetGo();
  }
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* webDownload, gpointer) {
  CancelUnlessAllowed cancel(webDownload);
  WebKitURIRequest* request = webkit_download_get_request(webDownload);
  const char* requested = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string uri = requested != nullptr ? requested : "";
  WebKitWebView* view = webkit_download_get_web_view(webDownload);
  DownloadGrants* grants = view != nullptr ? GrantsOf(view, false) : nullptr;
  if (grants == nullptr || !grants->Take(uri, Clock::now())) {
    Report("refused a download that no click on the page asked for: " + OnOneLine(uri));
    return;
  }
  auto* download = new Download;
  download->uri = uri;
  SetOwnedData(webDownload, kDownloadKey, download);
  // A download whose destination cannot be decided is not saved anywhere.
  ConnectForLife<&OnDecideDestination, TRUE>(webDownload, "decide-destination");
  ConnectForLife<&OnFailed>(webDownload, "failed");
  ConnectForLife<&OnFinished>(webDownload, "finished");
  cancel.Allow();
}

}  // namespace

void WatchDownloads(WebKitWebContext* context) {
  ConnectForLife<&OnDownloadStarted>(context, "download-started");
}

void GrantDownload(WebKitWebView* view, const std::string& uri) {
  GrantsOf(view, true)->Grant(uri, Clock::now());
}

void DownloadForUser(WebKitWebView* view, const std::string& uri) {
  // The grant is the same as a click's: one download of this address from
  // this view, and the engine starts this one at once.
  GrantDownload(view, uri);
  WebKitDownload* download = webkit_web_view_download_uri(view, uri.c_str());
  if (download != nullptr) g_object_unref(download);
}

}  // namespace fw::gtk
