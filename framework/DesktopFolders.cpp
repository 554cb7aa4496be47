#include "framework/DesktopFolders.h"

#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "framework/Backend.h"
#include "framework/Identity.h"

namespace fw {
namespace {

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  return std::string(value);
}

// What is wrong with the folder, after it was made where missing; empty when
// nothing is.
std::string ProblemOf(const std::string& path) {
  const Result<Done, std::string> prepared = PrepareFolder(path);
  return prepared ? std::string() : prepared.Error();
}

// A folder's part in the plan: where it is, and whether anything of it can be
// handed to the sandbox.
struct Checked {
  std::string path;
  std::string problem;
  bool reachable = true;
};

class Planner {
 public:
  explicit Planner(const DesktopEnvironment& environment) : environment_(environment) {}

  DesktopFolders Plan() {
    // First, so that a private folder made for it is short enough to stand
    // in for it.
    if (environment_.runtimeDir) {
      // The engine makes the sockets of its sandbox's bus proxies here; when
      // GLib falls back to the cache folder for an unset one, that is checked
      // below.
      const std::string& runtime = *environment_.runtimeDir;
      std::string problem = ProblemOf(runtime);
      if (problem.empty()) problem = LengthProblem(runtime);
      if (!problem.empty()) {
        result_.unusable.push_back(
            {DesktopFolderKind::Runtime, "XDG_RUNTIME_DIR", runtime, problem});
        Redirect("XDG_RUNTIME_DIR", PrivateName(DesktopFolderKind::Runtime));
      }
    }

    const std::string home = environment_.home.value_or(environment_.accountHome);
    if (!PathsBelowReachable(home)) {
      // Nothing below the home folder exists, so nothing is lost by standing
      // a private folder in for it; the launcher binds paths below it.
      result_.unusable.push_back({DesktopFolderKind::Home, "HOME", home, ProblemOf(home)});
      Redirect("HOME", PrivateName(DesktopFolderKind::Home));
    }

    const Checked config = Desktop(DesktopFolderKind::Config, "XDG_CONFIG_HOME",
                                   environment_.configHome, home, "/.config", "");
    result_.preferences = config.path;
    result_.placeKept = config.problem.empty();

    result_.engineData = Engine(DesktopFolderKind::Data, "XDG_DATA_HOME", environment_.dataHome,
                                home, "/.local/share", result_.cookiesKept);
    result_.engineCache = Engine(DesktopFolderKind::Cache, "XDG_CACHE_HOME",
                                 environment_.cacheHome, home, "/.cache", result_.cacheKept);
    if (!environment_.runtimeDir && cacheFolder_.problem.empty() && cacheFolder_.reachable) {
      // GLib gives the cache folder for an unset runtime folder.
      const std::string problem = LengthProblem(cacheFolder_.path);
      if (!problem.empty()) {
        result_.unusable.push_back(
            {DesktopFolderKind::CacheAsRuntime, "XDG_CACHE_HOME", cacheFolder_.path, problem});
        Redirect("XDG_RUNTIME_DIR", PrivateName(DesktopFolderKind::Runtime));
      }
    }

    if (privateFailed_) result_.privateFailure = privateError_;
    return result_;
  }

 private:
  // The desktop's folder named by `variable`, or its default below the home
  // folder, checked with the program's own `sub`folder when there is one. A
  // folder below which nothing can be reached is replaced for this process.
  Checked Desktop(DesktopFolderKind kind, const char* variable,
                  const std::optional<std::string>& value, const std::string& home,
                  const char* fallback, const char* sub) {
    Checked checked;
    if (value && (*value)[0] == '/') {
      checked.path = *value;
    } else {
      checked.path = home + fallback;
      if (value) {
        // Relative paths are invalid in these variables and are ignored; the
        // variable is set to what is used instead, so that every reader agrees.
        result_.ignored.push_back({variable, *value, checked.path});
        result_.variables.emplace_back(variable, checked.path);
      }
    }
    // The desktop's folder is named when it is the one at fault, the program's
    // own folder in it otherwise.
    std::string own = checked.path;
    checked.problem = ProblemOf(own);
    if (checked.problem.empty() && sub[0] != '\0') {
      own += std::string("/") + sub;
      checked.problem = ProblemOf(own);
    }
    checked.reachable = PathsBelowReachable(checked.path);
    if (!checked.problem.empty()) {
      result_.unusable.push_back({kind, variable, own, checked.problem});
    }
    if (!checked.reachable) Redirect(variable, PrivateName(kind));
    return checked;
  }

  // The folder the engine keeps its files in: the program's folder in the
  // desktop's, else one in the private folder, which then is not kept.
  std::string Engine(DesktopFolderKind kind, const char* variable,
                     const std::optional<std::string>& value, const std::string& home,
                     const char* fallback, bool& kept) {
    const Checked checked = Desktop(kind, variable, value, home, fallback, kProgramName);
    if (kind == DesktopFolderKind::Cache) cacheFolder_ = checked;
    const std::string own = std::string("/") + kProgramName;
    kept = checked.problem.empty();
    if (kept) return checked.path + own;
    const std::string place = PrivateSub(PrivateName(kind));
    if (place.empty()) return checked.path + own;
    (void)PrepareFolder(place + own);
    return place + own;
  }

  // The name of a folder's stand-in within the private folder.
  static const char* PrivateName(DesktopFolderKind kind) {
    switch (kind) {
      case DesktopFolderKind::Home: return "home";
      case DesktopFolderKind::Runtime: return "runtime";
      case DesktopFolderKind::Config: return "config";
      case DesktopFolderKind::Data: return "data";
      case DesktopFolderKind::Cache: return "cache";
      case DesktopFolderKind::CacheAsRuntime: return "runtime";
    }
    return "other";
  }

  // Why the engine cannot make its sockets in a runtime folder at `path`.
  static std::string LengthProblem(const std::string& path) {
    if (path.size() <= kRuntimeFolderLimit) return {};
    return "its path is too long for the sockets of the web sandbox: " +
           std::to_string(path.size()) + " characters, at most " +
           std::to_string(kRuntimeFolderLimit);
  }

  void Redirect(const char* variable, const char* name) {
    const std::string place = PrivateSub(name);
    if (!place.empty()) result_.variables.emplace_back(variable, place);
  }

  // A folder of that name in the private folder, made on first use; empty
  // when no private folder can be made.
  std::string PrivateSub(const char* name) {
    if (result_.privatePlace.empty() && !privateFailed_) {
      for (const std::string& base : environment_.privateBases) {
        if (base.empty() || base[0] != '/' || !PrepareFolder(base)) continue;
        // Its runtime folder must leave the engine room for its sockets.
        if (base.size() + PrivateRuntimeLength() > kRuntimeFolderLimit) continue;
        std::string pattern = base + "/" + kProgramName + "-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
          result_.privatePlace = pattern;
          break;
        }
        privateError_ = std::strerror(errno);
      }
      if (result_.privatePlace.empty()) {
        privateFailed_ = true;
        if (privateError_.empty()) privateError_ = "no usable temporary folder";
      }
    }
    if (privateFailed_) return {};
    const std::string place = result_.privatePlace + "/" + name;
    if (::mkdir(place.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return place;
  }

  // What the private folder's name and its runtime folder add to a base:
  // "/<name>-XXXXXX/runtime".
  static std::size_t PrivateRuntimeLength() {
    return std::string_view("/").size() + std::string_view(kProgramName).size() +
           std::string_view("-XXXXXX/runtime").size();
  }

  const DesktopEnvironment& environment_;
  Checked cacheFolder_;
  DesktopFolders result_;
  bool privateFailed_ = false;
  std::string privateError_;
};

std::unique_ptr<DesktopFolders>& Settled() {
  static std::unique_ptr<DesktopFolders> settled;
  return settled;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

}  // namespace

Result<Done, std::string> PrepareFolder(const std::string& path) {
  if (path.empty() || path[0] != '/') return Fail(std::string("not an absolute path"));
  // Each missing folder on the way is made, as the user's own would be.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), 0700) != 0 &&
        errno != EEXIST) {
      return Fail(std::string(std::strerror(errno)));
    }
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Fail(std::string(std::strerror(errno)));
  if (!S_ISDIR(st.st_mode)) return Fail(std::string(std::strerror(ENOTDIR)));
  if (::access(path.c_str(), W_OK | X_OK) != 0) return Fail(std::string(std::strerror(errno)));
  return Done{};
}

bool PathsBelowReachable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Missing (a dangling link included): a path below it is missing too.
  return errno == ENOENT;
}

DesktopFolders PlanDesktopFolders(const DesktopEnvironment& environment) {
  return Planner(environment).Plan();
}

DesktopEnvironment CurrentDesktopEnvironment(std::vector<std::string> privateBases) {
  DesktopEnvironment environment;
  environment.home = Variable("HOME");
  if (!environment.home) {
    // As GLib does: the account's home folder stands in for an unset HOME.
    if (const struct passwd* account = ::getpwuid(::getuid())) {
      if (account->pw_dir != nullptr) environment.accountHome = account->pw_dir;
    }
  }
  environment.configHome = Variable("XDG_CONFIG_HOME");
  environment.dataHome = Variable("XDG_DATA_HOME");
  environment.cacheHome = Variable("XDG_CACHE_HOME");
  environment.runtimeDir = Variable("XDG_RUNTIME_DIR");
  environment.privateBases = std::move(privateBases);
  return environment;
}

const DesktopFolders& SettleDesktopFolders(std::vector<std::string> privateBases) {
  std::unique_ptr<DesktopFolders>& settled = Settled();
  if (!settled) {
    settled = std::make_unique<DesktopFolders>(
        PlanDesktopFolders(CurrentDesktopEnvironment(std::move(privateBases))));
    for (const auto& [name, value] : settled->variables) ::setenv(name.c_str(), value.c_str(), 1);
  }
  return *settled;
}

const DesktopFolders* SettledDesktopFolders() { return Settled().get(); }

const DesktopFolders* DesktopFoldersInUse() { return TheBackend().DesktopFoldersInUse(); }

void RemovePrivatePlace() {
  const std::unique_ptr<DesktopFolders>& settled = Settled();
  if (!settled || settled->privatePlace.empty()) return;
  // The engine's processes may still be writing into it as the program ends
  // (the shader cache, the web cache's records): a file made during a pass
  // keeps its folder standing, so the passes go on until the folder is gone,
  // for half a second at most.
  constexpr int kPasses = 25;
  constexpr auto kPause = std::chrono::milliseconds(20);
  const char* place = settled->privatePlace.c_str();
  for (int pass = 0; pass < kPasses; ++pass) {
    // Depth first, never following a link out of the folder, never leaving
    // its file system.
    ::nftw(place, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    struct stat st {};
    if (::lstat(place, &st) != 0 && errno == ENOENT) break;
    std::this_thread::sleep_for(kPause);
  }
  settled->privatePlace.clear();
}

std::string PreferencesPath() {
  if (const DesktopFolders* settled = SettledDesktopFolders()) return settled->preferences;
  const std::optional<std::string> config = Variable("XDG_CONFIG_HOME");
  if (config && (*config)[0] == '/') return *config;
  const std::optional<std::string> home = Variable("HOME");
  if (home && (*home)[0] == '/') return *home + "/.config";
  return {};
}

}  // namespace fw
