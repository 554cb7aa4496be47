#pragma once

// Which site an address belongs to, read from its text alone. A site here is
// an origin: scheme, host and port, as current browsers compare them before
// they let a frame ask the user for a login. Two hosts that merely share a
// parent domain (www.example.test and login.example.test) are different
// sites; so are the same host on two ports. That is stricter than comparing
// registrable domains, and needs no list of public suffixes.

#include <optional>
#include <string>
#include <string_view>

namespace fw {

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 literal keeps its brackets
  int port = 0;        // the scheme's default when the address names none
  bool operator==(const Origin&) const = default;
};

// The origin of an http or https address; nothing for any other scheme, an
// address without a host, or one whose port is not a number in range.
std::optional<Origin> OriginOf(std::string_view address);

// Whether both addresses have an origin and it is the same one.
bool SameOrigin(std::string_view a, std::string_view b);

// Whether two http or https addresses name the same resource, as the engine
// writes an address it was given: scheme and host in any case, the default
// port written or not, an empty path the same as "/". Fragments count.
bool SameAddress(std::string_view a, std::string_view b);

// The origin as the user reads it: the host, with its port when it is not
// the scheme's default.
std::string OriginText(const Origin& origin);

}  // namespace fw
