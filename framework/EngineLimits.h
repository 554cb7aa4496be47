#pragma once

// What a page may take of the machine: the memory of its web process and the
// data its site keeps on disk. The engine enforces both; these functions
// choose the figures it is given, from what the machine reports, so that
// every odd report can be tried without an engine.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

constexpr std::uint64_t kMiB = 1024 * 1024;

// What one site may keep in IndexedDB, local storage, the Cache API and the
// like, and what all sites together may keep; cookies and the HTTP cache are
// bounded by the engine in other ways.
constexpr std::uint64_t kSiteStorageBytes = 100 * kMiB;
constexpr std::uint64_t kAllSitesStorageBytes = 300 * kMiB;

// The machine's memory in bytes from the text of /proc/meminfo (its
// "MemTotal:" line, in kB), or nothing when the text holds no sound figure.
std::optional<std::uint64_t> MachineMemoryFromMeminfo(std::string_view meminfo);

// The memory one web process may use before the engine ends it, in MiB: a
// quarter of the machine's, but at least 512 MiB (a page needs that much to
// be usable at all) and at most 2 GiB (no page of a social site needs more,
// and a larger machine is no reason to let one page take more of it).
// 1 GiB when the machine's memory is unknown.
std::uint32_t WebProcessMemoryLimitMiB(std::optional<std::uint64_t> machineBytes);

// The engine bounds stored data by a share of the size of the volume that
// holds it; this is the share that comes to `boundBytes` on a volume of
// `volumeBytes`, never more than the whole volume. When the volume's size is
// unknown (0) the share is 0: data that cannot be bounded is not stored.
double StorageRatio(std::uint64_t boundBytes, std::uint64_t volumeBytes);

// Whether the toolbar's navigation away from a page whose web process holds
// `processBytes` ends that process first, so that the new page starts in a
// fresh one: the engine keeps a left page's garbage in the process it reuses
// for the next page and collects it only when that page allocates, so a page
// that filled its process would keep the memory taken after it was left.
// Past a quarter of the limit the cost of starting a process is worth it.
bool LeaveInFreshProcess(std::uint64_t processBytes, std::uint32_t limitMiB);

// What the system reports: /proc/meminfo's figure, and the size of the volume
// that holds `folder` (0 when it cannot be read).
std::optional<std::uint64_t> MachineMemory();
std::uint64_t VolumeBytes(const std::string& folder);
// The Pss of this process's descendants whose name starts with `name`.
std::uint64_t DescendantsMemory(std::string_view name);

}  // namespace fw
