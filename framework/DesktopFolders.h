#pragma once

// The desktop's own folders (the home folder and the XDG config, data, cache
// and runtime folders) as this process uses them.
//
// A folder the desktop names may be unusable: below a regular file, a file
// itself, a dangling link, without permission. The web engine's sandbox
// launcher then fails on the paths it binds below such a folder and the engine
// ends the process, so the toolkit backend settles the folders before anything
// asks GLib for them: a folder below which no path can be reached is replaced,
// for this process only, by a private folder that is removed at exit. What
// was found comes back as data (which folder, what is wrong with it, what is
// not kept); the program tells the user in its own words. The preferences
// folder stays the desktop's own even then, so that nothing is saved in the
// private folder as though it were kept.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/Result.h"

namespace fw {

// The longest runtime folder the web engine can use. It makes the sockets of
// its sandbox's bus proxies there, and a socket's path holds at most 107
// bytes; the longest it makes is the folder followed by
// "/webkitgtk/a11y-proxy-" and six characters (28 bytes). In a longer folder
// it cannot make them, and it ends the process as the first page starts.
inline constexpr std::size_t kRuntimeFolderLimit = 107 - 28;

// Makes the folder (and missing parents) when absent. Done when it can hold
// the program's files (an absolute path to a folder that this process may
// write in), else the system's words for why it cannot.
Result<Done, std::string> PrepareFolder(const std::string& path);

// Whether a path below `path` can be reached, or is merely missing: false
// when `path` or one of its parents exists as something other than a folder
// (a path below it then fails with "Not a directory", or a link loops).
bool PathsBelowReachable(const std::string& path);

// What the process found in its environment. Unset variables are nullopt.
struct DesktopEnvironment {
  std::optional<std::string> home;  // HOME
  std::string accountHome;          // the account's home folder, used when HOME is unset
  std::optional<std::string> configHome;
  std::optional<std::string> dataHome;
  std::optional<std::string> cacheHome;
  std::optional<std::string> runtimeDir;  // XDG_RUNTIME_DIR
  // Where a private folder may be made, best first.
  std::vector<std::string> privateBases;
};

// Which of the desktop's folders.
// CacheAsRuntime: the cache folder, which GLib gives for an unset runtime
// folder, when it cannot serve as one.
enum class DesktopFolderKind { Home, Runtime, Config, Data, Cache, CacheAsRuntime };

// A folder that cannot hold the program's files.
struct UnusableFolder {
  DesktopFolderKind kind;
  std::string variable;  // the variable that names it, or would: "HOME", "XDG_DATA_HOME", ...
  std::string path;      // the desktop's folder, or the program's own in it when that is at fault
  std::string problem;   // the system's words for what is wrong (PrepareFolder)
  bool operator==(const UnusableFolder&) const = default;
};

// A variable that does not hold an absolute path, ignored for the default.
struct IgnoredFolderVariable {
  std::string variable;
  std::string value;  // as the environment has it
  std::string used;   // the folder used instead, which the variable is set to
  bool operator==(const IgnoredFolderVariable&) const = default;
};

struct DesktopFolders {
  // The preferences folder as the desktop names it, usable or not.
  std::string preferences;
  bool placeKept = true;
  // The folders the web engine keeps its website data and cache in.
  std::string engineData;
  std::string engineCache;
  bool cookiesKept = true;
  bool cacheKept = true;
  // Variables to set for this process, in order, before GLib reads them.
  std::vector<std::pair<std::string, std::string>> variables;
  // The private folder, empty when none was needed or none could be made.
  std::string privatePlace;
  // What was wrong, in the order found.
  std::vector<IgnoredFolderVariable> ignored;
  std::vector<UnusableFolder> unusable;
  // Why no private folder could be made when one was needed; empty otherwise.
  std::string privateFailure;
};

// Checks each folder, making the program's own folders, and decides what the
// process uses instead of an unusable one (making the private folder when
// one is needed).
DesktopFolders PlanDesktopFolders(const DesktopEnvironment& environment);

// The environment of this process, as PlanDesktopFolders reads it.
DesktopEnvironment CurrentDesktopEnvironment(std::vector<std::string> privateBases);

// Plans for this process, sets the variables and keeps the result; later
// calls return the kept result.
const DesktopFolders& SettleDesktopFolders(std::vector<std::string> privateBases);
// The settled folders, or nil when nothing has settled them.
const DesktopFolders* SettledDesktopFolders();
// The folders this run uses, as the toolkit's backend settled them when it
// started (it is started here if it has not been yet); nil for a backend
// that settles none.
const DesktopFolders* DesktopFoldersInUse();
// Removes the private folder and everything in it, if one was made.
void RemovePrivatePlace();

// The user's preferences folder: the settled one, else $XDG_CONFIG_HOME when
// it is absolute, else ~/.config; empty when there is no home to take it from.
std::string PreferencesPath();

}  // namespace fw
