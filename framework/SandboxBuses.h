#pragma once

// The two message buses that the web engine's sandbox launcher hands to its
// bus proxy: the session bus and the accessibility bus.
//
// The launcher reads the socket's path out of a bus address by plain text,
// from "path=" up to the next comma, without undoing the address's %-escapes,
// and binds the socket's folder into the proxy's sandbox. Binding a folder
// that does not exist fails, and the engine then ends the whole process. Two
// desktops lead there: a runtime folder whose name holds a character that
// addresses escape (a "+" becomes "%2b"), and a display whose accessibility
// bus was started for a runtime folder that has since been removed. So the
// toolkit backend checks both addresses before the first web process starts
// and, for this process only, spells an address the way the launcher reads
// it, or points the engine away from a bus that cannot be reached.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fw {

// The bytes an address value may hold without an escape.
bool NeedsNoEscaping(std::string_view text);

// An address value with its %-escapes undone; nullopt when an escape is
// broken.
std::optional<std::string> UnescapeBusValue(std::string_view value);

// What the launcher will make of one bus address.
enum class BusVerdict {
  Keep,         // it binds the right folder, or binds none
  Respell,      // it reads an escaped spelling: hand it the plain one instead
  Unreachable,  // the socket's folder is gone: it must not be handed this bus
};

struct BusPlan {
  BusVerdict verdict = BusVerdict::Keep;
  // The plain spelling, for Respell.
  std::string address;
  // The socket's folder as the bus names it, once its escapes are undone.
  std::string folder;
  // Why the bus cannot be reached, for Unreachable.
  std::string why;
};

// `isFolder` tells whether a path names a folder, following links as the
// launcher's bind does.
using FolderTest = std::function<bool(const std::string&)>;

BusPlan PlanBusAddress(std::string_view address, const FolderTest& isFolder);

// An address in `folder` where no bus listens, for a bus the engine must not
// reach; nullopt when the folder's path would need escapes.
std::optional<std::string> SilentBusAddress(const std::string& folder);

// What this process found: the session bus's address (from
// DBUS_SESSION_BUS_ADDRESS) and the accessibility bus's, each in the order
// the engine looks for them. Absent ones are nullopt.
struct SandboxBusAddresses {
  std::optional<std::string> session;
  std::optional<std::string> accessibility;
  // The session bus took a connection but did not answer within
  // kBusPatience (a bus that is stopped or hangs): everything that asks it
  // would wait for good, the engine's sandbox launcher and the engine itself
  // included.
  bool sessionSilent = false;
  // The session bus did not tell the accessibility bus's address within
  // kBusPatience (its launcher does not start): the engine, asking it in its
  // turn, would wait just as long.
  bool accessibilitySilent = false;
};

// How long the program waits for a bus to answer while it starts. A bus that
// works answers within milliseconds.
inline constexpr int kBusPatienceMs = 1000;

// Variables to set before the toolkit starts: the toolkit's accessibility
// bridge asks the session bus for the accessibility bus, unless it is named
// in the environment, and waits for the answer without end (or for as long
// as the bus lets a service start, 25 s).
std::vector<std::pair<std::string, std::string>> PlanBeforeToolkit(
    const SandboxBusAddresses& found, const std::optional<std::string>& accessibilityVariable);

struct SandboxBusesPlan {
  // Variables to set for this process before the first web process starts.
  std::vector<std::pair<std::string, std::string>> variables;
  // A bus that must be pointed at a folder where nothing listens, made by
  // the caller (see SilentBusAddress): its variable.
  std::vector<std::string> silenced;
  // What to tell the user, one line each.
  std::vector<std::string> notices;
};

SandboxBusesPlan PlanSandboxBuses(const SandboxBusAddresses& found, const FolderTest& isFolder);

// Whether a path names a folder on this machine, following links.
bool IsFolder(const std::string& path);

}  // namespace fw
