/*
 * Number parsing and clamping, screen lookup, checking addresses before they go to the default
 * browser, and report text that keeps control characters off the log. ShowURL checks an address
 * with IsAddressForDefaultBrowser, hands it to the backend, and reports any trouble through
 * BrowserTroubleLine. Every outside text in a report line passes through OnOneLine first. Nothing
 * is kept between calls; Screen reads the backend's screen list anew each time.
 */
#include "framework/Values.h"

#include <sys/wait.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "framework/Backend.h"
#include "framework/Report.h"

namespace fw {

std::string Str(int32_t value) { return std::to_string(value); }

double CDbl(const std::string& text) {
  // from_chars never looks at the locale, so "1,5" is never read as 1.5.
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  // from_chars accepts a leading minus but not a plus, so the plus is skipped here: " +2.5" reads
  // as 2.5.
  if (at < text.size() && text[at] == '+') ++at;
  double value = 0;
  const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
  // An unreadable or out-of-range text gives 0; trailing text is ignored, so "12abc" gives 12.
  if (result.ec != std::errc()) return 0;
  return value;
}

int32_t DoubleToInt32(double value) {
  if (std::isnan(value)) return 0;
  // The ends are checked before the cast, whose result beyond the range is undefined: 3e9 gives
  // the maximum, while -3.7 truncates to -3.
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

std::shared_ptr<ScreenInfo> Screen(int32_t index) {
  const auto screens = TheBackend().Screens();
  // The negative check comes first, since casting -1 to size_t would give a huge index.
  if (index < 0 || static_cast<std::size_t>(index) >= screens.size()) return nullptr;
  const Rect& r = screens[static_cast<std::size_t>(index)];
  return std::make_shared<ScreenInfo>(r.left, r.top, r.width, r.height);
}

bool IsAddressForDefaultBrowser(const std::string& url) {
  // The scheme is everything before the first colon; it must be http or https
  // in any case, followed by "//" and a host.
  const auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    // OR-ing 0x20 lowercases an ASCII letter and leaves a lowercase one as it is: "HTTPS" becomes
    // "https".
    scheme.push_back(static_cast<char>(c | 0x20));
  }
  if (scheme != "http" && scheme != "https") return false;
  if (url.compare(colon + 1, 2, "//") != 0) return false;
  const std::size_t hostStart = colon + 3;
  if (hostStart >= url.size() || url[hostStart] == '/' || url[hostStart] == '?' ||
      url[hostStart] == '#') {
    return false;
  }
  // Control characters and spaces have no place in an address; one that holds
  // them was not made by an engine and is not passed on.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string OnOneLine(const std::string& text) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    // Bytes from 0x80 up pass unchanged; only ASCII controls are escaped, "\n" becoming \x0a.
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

void ShowURL(const std::string& url) {
  if (!IsAddressForDefaultBrowser(url)) {
    Report("not handing \"" + OnOneLine(url) +
           "\" to the default browser: only http and https addresses leave the program");
    return;
  }
  TheBackend().OpenInDefaultBrowser(
      url, [url](const BrowserTrouble& trouble) { Report(BrowserTroubleLine(url, trouble)); });
}

std::string BrowserTroubleLine(const std::string& url, const BrowserTrouble& trouble) {
  const std::string browser =
      trouble.browser.empty() ? "the default web browser"
                              : "the default web browser (" + OnOneLine(trouble.browser) + ")";
  switch (trouble.kind) {
    case BrowserTrouble::Kind::NoBrowser:
      return "could not open " + OnOneLine(url) + ": no default web browser is set up for " +
             OnOneLine(trouble.detail) + " addresses";
    case BrowserTrouble::Kind::NotStarted:
      return "could not open " + OnOneLine(url) + ": " + browser +
             " could not be started: " + OnOneLine(trouble.detail);
    case BrowserTrouble::Kind::Ended:
      return browser + " ended with an error (" + OnOneLine(trouble.detail) +
             ") after it was given " + OnOneLine(url);
  }
  // Reached only for a kind outside the listed ones.
  return "could not open " + OnOneLine(url);
}

std::optional<std::string> ProcessEndTrouble(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return std::nullopt;
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  // Neither exited nor signalled, such as a stopped process: the raw status is shown.
  return "wait status " + std::to_string(status);
}

}  // namespace fw
