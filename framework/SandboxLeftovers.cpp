#include "framework/SandboxLeftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

namespace fw {
namespace {

constexpr const char* kInfoName = "bwrapinfo.json";
// A bwrapinfo.json is a few lines; anything larger is not one.
constexpr std::size_t kInfoLimit = 4096;

std::int64_t& RunStartNs() {
  static std::int64_t start = 0;
  return start;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::int64_t Nanoseconds(std::int64_t seconds, std::int64_t nanoseconds) {
  return seconds * 1000000000 + nanoseconds;
}

// A file descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::optional<long> ReadChildPid(int folder) {
  const Descriptor file(::openat(folder, kInfoName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string text(kInfoLimit, '\0');
  const ssize_t length = ::read(file.get(), text.data(), text.size());
  if (length <= 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(length));
  return ChildPidOf(text);
}

// When the entry was made: its birth time where the file system keeps one,
// else its last change, which is never earlier.
std::int64_t MadeNs(int parent, const char* name, const struct stat& st) {
  struct statx sx {};
  if (::statx(parent, name, AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_BTIME) != 0) {
    return Nanoseconds(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
  }
  return Nanoseconds(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
}

std::vector<LeftoverEntry> ReadEntries(int flatpak, long pid) {
  std::vector<LeftoverEntry> entries;
  const int listing = ::dup(flatpak);
  if (listing < 0) return entries;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return entries;
  }
  // Only the engine's names for this pid are read further.
  const std::string prefix = "webkit-" + std::to_string(pid) + "-";
  while (const struct dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    LeftoverEntry entry;
    entry.name = name;
    struct stat st {};
    if (::fstatat(flatpak, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entry.isFolder = S_ISDIR(st.st_mode);
    entry.owner = st.st_uid;
    entry.madeNs = MadeNs(flatpak, name.c_str(), st);
    if (entry.isFolder) {
      const Descriptor folder(
          ::openat(flatpak, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!folder.valid()) continue;
      const int inner = ::dup(folder.get());
      if (DIR* contents = inner >= 0 ? ::fdopendir(inner) : nullptr) {
        while (const struct dirent* file = ::readdir(contents)) {
          const std::string fileName = file->d_name;
          if (fileName != "." && fileName != "..") entry.contents.push_back(fileName);
        }
        ::closedir(contents);
      } else {
        if (inner >= 0) ::close(inner);
        continue;
      }
      entry.childPid = ReadChildPid(folder.get());
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return entries;
}

// Every live process and its parent, from /proc.
std::map<long, long> ParentsOfLiveProcesses() {
  std::map<long, long> parents;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return parents;
  while (const struct dirent* item = ::readdir(proc)) {
    if (!AllDigits(item->d_name)) continue;
    std::ifstream stat(std::string("/proc/") + item->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name may hold spaces and parentheses: the fields after it
    // start after its last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    if (rest >> state >> parent) parents[std::stol(item->d_name)] = parent;
  }
  ::closedir(proc);
  return parents;
}

ThisRun CurrentRun() {
  ThisRun run;
  run.pid = ::getpid();
  run.uid = ::getuid();
  run.startNs = RunStartNs();
  const std::map<long, long> parents = ParentsOfLiveProcesses();
  std::map<long, std::vector<long>> children;
  for (const auto& [pid, parent] : parents) {
    run.live.insert(pid);
    children[parent].push_back(pid);
  }
  std::vector<long> todo = {run.pid};
  while (!todo.empty()) {
    const long parent = todo.back();
    todo.pop_back();
    for (const long child : children[parent]) {
      if (run.descendants.insert(child).second) todo.push_back(child);
    }
  }
  return run;
}

bool RemoveOne(int flatpak, const std::string& name, unsigned uid) {
  {
    const Descriptor folder(
        ::openat(flatpak, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder.valid() || ::fstat(folder.get(), &st) != 0 || st.st_uid != uid) return false;
    if (::unlinkat(folder.get(), kInfoName, 0) != 0 && errno != ENOENT) return false;
  }
  // Fails, and so leaves the folder, if anything else appeared in it.
  return ::unlinkat(flatpak, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

std::vector<std::string> LeftoversToRemove(const std::vector<LeftoverEntry>& entries,
                                           const ThisRun& run) {
  std::vector<std::string> ours;
  // Without a start time nothing can be told apart from an earlier
  // process's.
  if (run.startNs <= 0 || run.pid <= 0) return ours;
  const std::string prefix = "webkit-" + std::to_string(run.pid) + "-";
  for (const LeftoverEntry& entry : entries) {
    // The engine names the folder after the process that runs it: this one.
    if (entry.name.compare(0, prefix.size(), prefix) != 0 ||
        !AllDigits(std::string_view(entry.name).substr(prefix.size()))) {
      continue;
    }
    if (!entry.isFolder || entry.owner != run.uid) continue;
    // An earlier process with the same pid left it.
    if (entry.madeNs < run.startNs) continue;
    // Nothing but what bubblewrap writes.
    if (entry.contents.size() > 1 ||
        (entry.contents.size() == 1 && entry.contents[0] != kInfoName)) {
      continue;
    }
    // Its sandboxed child is one of ours, or gone; a live process that is
    // not ours means the folder is not either.
    if (entry.childPid && run.live.count(*entry.childPid) != 0 &&
        run.descendants.count(*entry.childPid) == 0) {
      continue;
    }
    ours.push_back(entry.name);
  }
  return ours;
}

std::optional<long> ChildPidOf(std::string_view json) {
  constexpr std::string_view kKey = "\"child-pid\"";
  const std::size_t key = json.find(kKey);
  if (key == std::string_view::npos) return std::nullopt;
  std::size_t at = key + kKey.size();
  while (at < json.size() && std::isspace(static_cast<unsigned char>(json[at]))) ++at;
  if (at >= json.size() || json[at] != ':') return std::nullopt;
  ++at;
  while (at < json.size() && std::isspace(static_cast<unsigned char>(json[at]))) ++at;
  std::size_t end = at;
  while (end < json.size() && std::isdigit(static_cast<unsigned char>(json[end]))) ++end;
  // A pid has at most a few digits; a longer run is not one.
  if (end == at || end - at > 9) return std::nullopt;
  const long pid = std::stol(std::string(json.substr(at, end - at)));
  if (pid <= 0) return std::nullopt;
  return pid;
}

std::int64_t FileClockNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return Nanoseconds(now.tv_sec, now.tv_nsec);
}

void NoteRunStart() {
  if (RunStartNs() == 0) RunStartNs() = FileClockNow();
}

int RemoveSandboxLeftovers(const std::string& runtimeFolder) {
  if (runtimeFolder.empty()) return 0;
  const Descriptor flatpak(::open((runtimeFolder + "/.flatpak").c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!flatpak.valid()) return 0;
  const ThisRun run = CurrentRun();
  int removed = 0;
  for (const std::string& name : LeftoversToRemove(ReadEntries(flatpak.get(), run.pid), run)) {
    if (RemoveOne(flatpak.get(), name, run.uid)) ++removed;
  }
  return removed;
}

}  // namespace fw
