#pragma once

#include <cstdint>

namespace fw::gtk {

// Bounds a test build sets lower than the program's own, so that its tests
// stay small and fast; 0 keeps the program's own. Each executable that links
// the backend gets a definition from CMake (tambourin_engine_limits), which
// is why this header names no toolkit type.
struct BuildEngineLimits {
  std::uint64_t siteStorageMiB;
  std::uint64_t allSitesStorageMiB;
  std::uint32_t webProcessMemoryMiB;
};
extern const BuildEngineLimits kBuildEngineLimits;

}  // namespace fw::gtk
