/*
 * Decides whether a view may go to an address, judged by its scheme alone. The scheme is read from
 * the text before the first colon and lowered. A web page (http, https or about:blank) always
 * passes; data:, blob: and about:srcdoc pass only where the frame is unknown. Anything else gets
 * the line to report.
 */
#include "framework/NavigationSchemes.h"

#include "framework/Values.h"

namespace fw {
namespace {

// The scheme in lower case, "" when the address has none.
std::string SchemeOf(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // The first character must be a letter; digits, '+', '-' and '.' count only after it, so
    // "1a:x" and "+a:x" have no scheme and are refused.
    if (!letter && !(other && i > 0)) return {};
    scheme.push_back(letter ? static_cast<char>(c | 0x20) : c);
  }
  return scheme;
}

bool IsWebPage(const std::string& scheme, const std::string& url) {
  return scheme == "http" || scheme == "https" || url == "about:blank";
}

// What a page makes itself and may show in its own frames.
bool IsPagesOwn(const std::string& scheme, const std::string& url) {
  return scheme == "data" || scheme == "blob" || url == "about:srcdoc";
}

}  // namespace

std::optional<std::string> RefusedNavigation(const std::string& url, NavigationTarget target) {
  const std::string scheme = SchemeOf(url);
  if (IsWebPage(scheme, url)) return std::nullopt;
  // For the main document the page's own kinds fall through to the refusal.
  if (target == NavigationTarget::AnyFrame && IsPagesOwn(scheme, url)) return std::nullopt;
  return "refused to open " + OnOneLine(url) + " in the window: only web pages open there";
}

}  // namespace fw
