#include "framework/Report.h"

#include <cstdio>

#include "framework/Identity.h"

namespace fw {
namespace {

// A long run keeps only the latest lines; tests clear them between cases.
constexpr std::size_t kKeptReports = 256;

std::vector<std::string>& Kept() {
  static std::vector<std::string> kept;
  return kept;
}

}  // namespace

void Report(std::string_view line) {
  std::fprintf(stderr, "%s: %.*s\n", Identity().name, static_cast<int>(line.size()), line.data());
  std::vector<std::string>& kept = Kept();
  if (kept.size() >= kKeptReports) kept.erase(kept.begin());
  kept.emplace_back(line);
}

const std::vector<std::string>& Reports() { return Kept(); }

void ClearReports() { Kept().clear(); }

}  // namespace fw
