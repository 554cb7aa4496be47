#pragma once

#include <optional>
#include <string>

namespace fw {

// What a web view may be sent to. The window shows web pages: its main
// document is only ever an http or https page, or about:blank. A page's
// frames may also hold what the page made itself (data:, blob:,
// about:srcdoc). Everything else (file:, the toolkit's resource: and
// inspector files, ftp:, custom handlers) is refused, by link, script, form
// or redirect alike, before the engine's loader sees it. This is a safety
// rule of the view, below the window's own CancelLoad, which still sees every
// address first.
enum class NavigationTarget {
  // Any frame's navigation, where the engine cannot say which frame it is.
  AnyFrame,
  // The document of the view itself (its main frame).
  MainDocument,
};

// The line to report when the navigation to `url` is refused; none when it
// may go on.
std::optional<std::string> RefusedNavigation(const std::string& url, NavigationTarget target);

}  // namespace fw
