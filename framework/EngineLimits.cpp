#include "framework/EngineLimits.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>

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
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    std::uint64_t kib = 0;
    const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), kib);
    if (error != std::errc() || rest == line.data()) return std::nullopt;
    std::string_view unit(rest, static_cast<std::size_t>(line.data() + line.size() - rest));
    while (!unit.empty() && IsBlank(unit.front())) unit.remove_prefix(1);
    while (!unit.empty() && (IsBlank(unit.back()) || unit.back() == '\r')) unit.remove_suffix(1);
    if (unit != "kB" || kib == 0 || kib > std::numeric_limits<std::uint64_t>::max() / 1024) {
      return std::nullopt;
    }
    return kib * 1024;
  }
  return std::nullopt;
}

std::uint32_t WebProcessMemoryLimitMiB(std::optional<std::uint64_t> machineBytes) {
  if (!machineBytes) return kUnknownMachineWebProcessMiB;
  const std::uint64_t quarterMiB = *machineBytes / 4 / kMiB;
  return static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(quarterMiB, kLeastWebProcessMiB, kMostWebProcessMiB));
}

double StorageRatio(std::uint64_t boundBytes, std::uint64_t volumeBytes) {
  if (volumeBytes == 0) return 0.0;
  if (boundBytes >= volumeBytes) return 1.0;
  return static_cast<double>(boundBytes) / static_cast<double>(volumeBytes);
}

std::optional<std::uint64_t> MachineMemory() {
  std::ifstream file("/proc/meminfo");
  // The figure is near the top; a damaged file is read no further than this.
  std::string text(4096, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  return MachineMemoryFromMeminfo(text);
}

std::uint64_t VolumeBytes(const std::string& folder) {
  struct statvfs volume {};
  if (statvfs(folder.c_str(), &volume) != 0) return 0;
  const std::uint64_t unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
  if (unit != 0 && volume.f_blocks > std::numeric_limits<std::uint64_t>::max() / unit) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(volume.f_blocks) * unit;
}

}  // namespace fw
