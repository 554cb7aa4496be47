#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace fw::gtk {

// Takes every download of the context in hand. A download goes ahead only
// when the user asked for its address (see GrantDownload); it is saved under a name that did not exist
// before, in the download folder, and nothing else there is ever touched.
// Every other download is refused with a line on stderr.
void WatchDownloads(WebKitWebContext* context);

// Notes that the user asked for `uri` in `view`: a navigation there came
// from the user's click (or key press) on the page, so that a download of
// that address may start.
void GrantDownload(WebKitWebView* view, const std::string& uri);

// Downloads `uri` for `view` because the user picked it from the program's
// own menu: saved like a clicked download.
void DownloadForUser(WebKitWebView* view, const std::string& uri);

}  // namespace fw::gtk
