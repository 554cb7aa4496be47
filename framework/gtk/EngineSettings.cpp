#include "framework/gtk/EngineSettings.h"

#include <atomic>

#include "framework/EngineLimits.h"

namespace fw::gtk {
namespace {

// The engine frees what it can once a web process passes half of its limit,
// and more urgently past three quarters; at the limit it ends the process.
// It looks twice a second: a page fills about two gigabytes a second, and the
// engine's own default of 30 s would let it take the machine first. Measured
// here: a page passed a 2 GiB limit by 950 MiB before it was ended (by 360 MiB
// when the engine looked four times a second), and an idle page's process
// spends about 0.6 % of a core on the looking (0.9 % at four times, 0.05 %
// with the engine's default).
constexpr double kConservativeShare = 0.5;
constexpr double kStrictShare = 0.75;
constexpr double kKillShare = 1.0;
constexpr double kPollSeconds = 0.5;

std::atomic<std::uint32_t> chosenMemoryMiB{0};

}  // namespace

EngineSettings ChooseEngineSettings(const std::string& dataFolder) {
  const std::uint64_t site = kBuildEngineLimits.siteStorageMiB != 0
                                 ? kBuildEngineLimits.siteStorageMiB * kMiB
                                 : kSiteStorageBytes;
  const std::uint64_t all = kBuildEngineLimits.allSitesStorageMiB != 0
                                ? kBuildEngineLimits.allSitesStorageMiB * kMiB
                                : kAllSitesStorageBytes;
  const std::uint64_t volume = VolumeBytes(dataFolder);
  const std::uint32_t memoryMiB = kBuildEngineLimits.webProcessMemoryMiB != 0
                                      ? kBuildEngineLimits.webProcessMemoryMiB
                                      : WebProcessMemoryLimitMiB(MachineMemory());
  chosenMemoryMiB = memoryMiB;

  EngineSettings settings{StorageRatio(site, volume), StorageRatio(all, volume),
                          {webkit_memory_pressure_settings_new(), {}}};
  WebKitMemoryPressureSettings* memory = settings.memory.get();
  webkit_memory_pressure_settings_set_memory_limit(memory, memoryMiB);
  // Each threshold must lie below the next one at the moment it is set.
  webkit_memory_pressure_settings_set_kill_threshold(memory, kKillShare);
  webkit_memory_pressure_settings_set_strict_threshold(memory, kStrictShare);
  webkit_memory_pressure_settings_set_conservative_threshold(memory, kConservativeShare);
  webkit_memory_pressure_settings_set_poll_interval(memory, kPollSeconds);
  return settings;
}

std::uint32_t ChosenWebProcessMemoryMiB() { return chosenMemoryMiB; }

}  // namespace fw::gtk
