/*
 * Turns what Linux reports into the limits the engine is given. The parsing and policy functions
 * are pure, and the readers of /proc and statvfs only feed them: MachineMemory reads /proc/meminfo
 * for MachineMemoryFromMeminfo, VolumeBytes gives StorageRatio its volume, and DescendantsMemory
 * sums Pss over this process's tree of children, built from each /proc/<pid>/stat.
 */
#include "framework/EngineLimits.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <vector>

namespace fw {
namespace {

constexpr std::uint32_t kLeastWebProcessMiB = 512;
constexpr std::uint32_t kMostWebProcessMiB = 2048;
constexpr std::uint32_t kUnknownMachineWebProcessMiB = 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::uint64_t> MachineMemoryFromMeminfo(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemTotal:";
  std::size_t at = 0;
  while (at < meminfo.size()) {
    std::size_t end = meminfo.find('\n', at);
    if (end == std::string_view::npos) end = meminfo.size();
    std::string_view line = meminfo.substr(at, end - at);
    at = end + 1;
    // The key must match with its colon, and only the first such line is ever parsed: the loop
    // returns on it.
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    std::uint64_t kib = 0;
    // For "MemTotal:       16318712 kB" this reads 16318712, and the unit "kB" follows, so
    // 16710361088 bytes come back.
    const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), kib);
    if (error != std::errc() || rest == line.data()) return std::nullopt;
    std::string_view unit(rest, static_cast<std::size_t>(line.data() + line.size() - rest));
    while (!unit.empty() && IsBlank(unit.front())) unit.remove_prefix(1);
    while (!unit.empty() && (IsBlank(unit.back()) || unit.back() == '\r')) unit.remove_suffix(1);
    // Zero is no sound figure, and the bound keeps the multiplication by 1024 from overflowing.
    if (unit != "kB" || kib == 0 || kib > std::numeric_limits<std::uint64_t>::max() / 1024) {
      return std::nullopt;
    }
    return kib * 1024;
  }
  return std::nullopt;
}

std::uint32_t WebProcessMemoryLimitMiB(std::optional<std::uint64_t> machineBytes) {
  if (!machineBytes) return kUnknownMachineWebProcessMiB;
  // A 16 GiB machine gives 4096 MiB, clamped to 2048; a 1 GiB machine gives 256, raised to 512.
  const std::uint64_t quarterMiB = *machineBytes / 4 / kMiB;
  return static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(quarterMiB, kLeastWebProcessMiB, kMostWebProcessMiB));
}

double StorageRatio(std::uint64_t boundBytes, std::uint64_t volumeBytes) {
  if (volumeBytes == 0) return 0.0;
  // Example: 300 MiB on a 100 GiB volume gives 0.0029296875.
  if (boundBytes >= volumeBytes) return 1.0;
  return static_cast<double>(boundBytes) / static_cast<double>(volumeBytes);
}

bool LeaveInFreshProcess(std::uint64_t processBytes, std::uint32_t limitMiB) {
  // With a 2048 MiB limit the threshold is 512 MiB; a process holding exactly that stays.
  return processBytes > static_cast<std::uint64_t>(limitMiB) * kMiB / 4;
}

std::optional<std::uint64_t> MachineMemory() {
  std::ifstream file("/proc/meminfo");
  // The figure is near the top; a damaged file is read no further than this.
  std::string text(4096, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  // gcount counts what was actually read, so a shorter file is kept whole, and a missing one
  // leaves empty text and so no figure.
  text.resize(static_cast<std::size_t>(file.gcount()));
  return MachineMemoryFromMeminfo(text);
}

std::uint64_t VolumeBytes(const std::string& folder) {
  struct statvfs volume {};
  if (statvfs(folder.c_str(), &volume) != 0) return 0;
  // f_blocks counts units of f_frsize; f_bsize stands in when that is 0.
  const std::uint64_t unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
  // A size that would overflow saturates at the largest value.
  if (unit != 0 && volume.f_blocks > std::numeric_limits<std::uint64_t>::max() / unit) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(volume.f_blocks) * unit;
}

std::uint64_t DescendantsMemory(std::string_view name) {
  // Who is whose child, from each process's stat line: "pid (comm) state ppid ...".
  std::map<long, std::vector<long>> children;
  std::error_code error;
  // Processes come and go while the folder is read; one that went is skipped.
  for (std::filesystem::directory_iterator entry("/proc", error), end;
       !error && entry != end; entry.increment(error)) {
    const std::string pid = entry->path().filename().string();
    // Only entries named by digits alone are processes.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry->path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command may itself hold ')' and spaces, so the last ')' is taken; past ") S " comes the
    // ppid.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 4 >= line.size()) continue;
    long ppid = 0;
    const char* first = line.data() + close + 4;
    const char* last = line.data() + line.size();
    if (std::from_chars(first, last, ppid).ec != std::errc()) continue;
    children[ppid].push_back(std::stol(pid));
  }
  std::uint64_t total = 0;
  // Starts from this process's direct children; an empty list means there are none.
  std::vector<long> todo = children[static_cast<long>(getpid())];
  while (!todo.empty()) {
    const long pid = todo.back();
    todo.pop_back();
    const auto found = children.find(pid);
    // Children are queued before the name check, so the descendants of a process that does not
    // match are still visited.
    if (found != children.end()) todo.insert(todo.end(), found->second.begin(), found->second.end());
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream comm(folder + "/comm");
    std::string command;
    // A prefix match; a process that is gone by now has no comm and is skipped.
    if (!std::getline(comm, command) || command.compare(0, name.size(), name) != 0) continue;
    std::ifstream rollup(folder + "/smaps_rollup");
    for (std::string field; std::getline(rollup, field);) {
      // Only the "Pss:" line counts; lines such as "Pss_Anon:" differ at the fourth character.
      if (field.compare(0, 4, "Pss:") != 0) continue;
      std::uint64_t kib = 0;
      const std::size_t digits = field.find_first_not_of(" \t", 4);
      if (digits != std::string::npos &&
          std::from_chars(field.data() + digits, field.data() + field.size(), kib).ec ==
              std::errc()) {
        total += kib * 1024;
      }
      // Stops at the first "Pss:" line even when its figure cannot be read.
      break;
    }
  }
  return total;
}

}  // namespace fw
