/*
 * Reads an http or https address by hand. Split cuts it into a lowercase scheme and host, a port
 * that defaults to the scheme's own, and the rest of the address starting with '/'. The public
 * functions compare or print those parts. Any other scheme, a missing "//", an empty host, an
 * unclosed bracket or a bad port gives nothing.
 */
#include "framework/Origins.h"

#include <algorithm>
#include <charconv>

#include "framework/Values.h"

namespace fw {
namespace {

// Every scheme but https gets 80; Split lets only http and https through.
int DefaultPort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

// An address cut into its origin and what follows the authority.
struct Parts {
  Origin origin;
  std::string rest;  // path, query and fragment, as written
};

std::optional<Parts> Split(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  Parts parts;
  parts.origin.scheme = AsciiLower(address.substr(0, colon));
  if (parts.origin.scheme != "http" && parts.origin.scheme != "https") return std::nullopt;
  std::string_view after = address.substr(colon + 1);
  if (after.substr(0, 2) != "//") return std::nullopt;
  after.remove_prefix(2);
  // A backslash ends the host as a slash does, as browsers read it.
  const auto end = after.find_first_of("/?#\\");
  std::string_view authority = after.substr(0, end);
  parts.rest = end == std::string_view::npos ? "" : std::string(after.substr(end));
  // A user name and password before the host are no part of the origin.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view tail = authority.substr(close + 1);
    if (!tail.empty()) {
      if (tail.front() != ':') return std::nullopt;
      port = tail.substr(1);
    }
  } else if (const auto portColon = authority.rfind(':'); portColon != std::string_view::npos) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
  }
  if (host.empty()) return std::nullopt;
  parts.origin.host = AsciiLower(host);
  parts.origin.port = DefaultPort(parts.origin.scheme);
  if (!port.empty()) {
    int number = 0;
    // The whole port text must be the number, from 0 to 65535: "80a" and "70000" give nothing.
    const auto [last, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (error != std::errc() || last != port.data() + port.size() || number < 0 ||
        number > 65535) {
      return std::nullopt;
    }
    parts.origin.port = number;
  }
  if (parts.rest.empty() || parts.rest.front() != '/') parts.rest.insert(0, "/");
  return parts;
}

}  // namespace

std::optional<Origin> OriginOf(std::string_view address) {
  std::optional<Parts> parts = Split(address);
  if (!parts) return std::nullopt;
  return parts->origin;
}

bool SameOrigin(std::string_view a, std::string_view b) {
  const std::optional<Origin> first = OriginOf(a);
  const std::optional<Origin> second = OriginOf(b);
  return first && second && *first == *second;
}

bool SameAddress(std::string_view a, std::string_view b) {
  const std::optional<Parts> first = Split(a);
  const std::optional<Parts> second = Split(b);
  // An address Split cannot read is compared as exact text.
  if (!first || !second) return a == b;
  return first->origin == second->origin && first->rest == second->rest;
}

std::string OriginText(const Origin& origin) {
  if (origin.port == DefaultPort(origin.scheme)) return origin.host;
  return origin.host + ":" + std::to_string(origin.port);
}

}  // namespace fw
