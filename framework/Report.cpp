#include "framework/Report.h"

#include <cstdio>
#include <set>
#include <string>

#include "framework/Identity.h"

namespace fw {
namespace {

// A long run keeps only the latest lines; tests clear them between cases.
constexpr std::size_t kKeptReports = 256;

std::vector<std::string>& Kept() {
  static std::vector<std::string> kept;
  return kept;
}

// The lines ReportOnce has written. Past this many, a new line is still
// written but no longer remembered.
constexpr std::size_t kRememberedOnceLines = 1024;

std::set<std::string, std::less<>>& WrittenOnce() {
  static std::set<std::string, std::less<>> written;
  return written;
}

}  // namespace

void Report(std::string_view line) {
  std::fprintf(stderr, "%s: %.*s\n", kProgramName, static_cast<int>(line.size()), line.data());
  std::vector<std::string>& kept = Kept();
  if (kept.size() >= kKeptReports) kept.erase(kept.begin());
  kept.emplace_back(line);
}

void ReportOnce(std::string_view line) {
  auto& written = WrittenOnce();
  if (written.find(line) != written.end()) return;
  if (written.size() < kRememberedOnceLines) written.emplace(line);
  Report(line);
}

const std::vector<std::string>& Reports() { return Kept(); }

void ClearReports() {
  Kept().clear();
  WrittenOnce().clear();
}

}  // namespace fw
