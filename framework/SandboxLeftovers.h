#pragma once

// The folders the web engine's sandbox launcher leaves behind.
//
// For every sandboxed process it starts (the web process and the bus proxy)
// the launcher makes a folder "webkit-<its own pid>-<number>" in
// $XDG_RUNTIME_DIR/.flatpak, where bubblewrap writes "bwrapinfo.json" (the
// sandboxed child's pid and namespaces, which the desktop's portals read).
// The engine never removes them, so each start leaves two. At exit the
// program removes the ones this run made, and nothing else: another
// program's, or those of an earlier process that had the same pid, stay.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// One entry of the .flatpak folder, as it was found.
struct LeftoverEntry {
  std::string name;
  bool isFolder = false;  // a folder itself, not a link to one
  unsigned owner = 0;
  // When it was made (or, where the file system keeps no birth time, last
  // changed), in nanoseconds since the epoch.
  std::int64_t madeNs = 0;
  // The names inside it.
  std::vector<std::string> contents;
  // The "child-pid" its bwrapinfo.json names; nullopt when it names none.
  std::optional<long> childPid;
};

// This run, as the choice needs it.
struct ThisRun {
  long pid = 0;
  unsigned uid = 0;
  std::int64_t startNs = 0;
  // Every process below this one, at the moment of the choice.
  std::set<long> descendants;
  // Every process alive at that moment.
  std::set<long> live;
};

// The entries that are this run's to remove, by name.
std::vector<std::string> LeftoversToRemove(const std::vector<LeftoverEntry>& entries,
                                           const ThisRun& run);

// The "child-pid" named in a bwrapinfo.json text.
std::optional<long> ChildPidOf(std::string_view json);

// The current time as file systems stamp it, in nanoseconds since the epoch.
std::int64_t FileClockNow();

// Remembers when this run started; call before the engine starts anything.
void NoteRunStart();

// Removes this run's leftovers from `runtimeFolder`/.flatpak; returns how
// many were removed.
int RemoveSandboxLeftovers(const std::string& runtimeFolder);

}  // namespace fw
