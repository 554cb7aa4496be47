#pragma once

// The bounds the engine is given on what a page may take: the memory of its
// web process and the data its site stores. See framework/EngineLimits.h for
// how the figures are chosen.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "framework/gtk/BuildLimits.h"

namespace fw::gtk {

struct MemoryPressureSettingsFree {
  void operator()(WebKitMemoryPressureSettings* settings) const {
    webkit_memory_pressure_settings_free(settings);
  }
};

struct EngineSettings {
  // The website data manager's "origin-storage-ratio" and
  // "total-storage-ratio" for data kept in `dataFolder`.
  double siteStorageRatio;
  double allSitesStorageRatio;
  // The web context's "memory-pressure-settings".
  std::unique_ptr<WebKitMemoryPressureSettings, MemoryPressureSettingsFree> memory;
};

EngineSettings ChooseEngineSettings(const std::string& dataFolder);

// The memory one web process may use, in MiB, as the engine was told.
std::uint32_t ChosenWebProcessMemoryMiB();

}  // namespace fw::gtk
