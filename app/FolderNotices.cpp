/*
 * Turns the folder findings settled at start-up into lines for the user and reports them. Each
 * relative folder variable that was ignored gets its own line. All unusable folders then share a
 * single line that names each one and its problem, says what this run does not keep, and adds why
 * no private folder could be made when that failed. ReportFolderNotices takes the findings from
 * the backend and reports nothing when the backend settled none.
 */
#include "app/FolderNotices.h"

#include "framework/Report.h"
#include "framework/Values.h"

namespace tambourin {
namespace {

// CacheAsRuntime shares the cache folder's wording; FolderNotices tells it apart by adding " as
// runtime folder". Any value outside the enum reads "a folder".
const char* FolderName(fw::DesktopFolderKind kind) {
  switch (kind) {
    case fw::DesktopFolderKind::Home: return "the home folder";
    case fw::DesktopFolderKind::Runtime: return "the runtime folder";
    case fw::DesktopFolderKind::Config: return "the config folder";
    case fw::DesktopFolderKind::Data: return "the data folder";
    case fw::DesktopFolderKind::Cache: return "the cache folder";
    case fw::DesktopFolderKind::CacheAsRuntime: return "the cache folder";
  }
  return "a folder";
}

// Separates parts with ", " and gives an empty string for no parts; {"a", "b"} gives "a, b".
std::string Join(const std::vector<std::string>& parts) {
  std::string all;
  for (const std::string& part : parts) {
    if (!all.empty()) all += ", ";
    all += part;
  }
  return all;
}

}  // namespace

std::vector<std::string> FolderNotices(const fw::DesktopFolders& folders) {
  std::vector<std::string> lines;
  for (const fw::IgnoredFolderVariable& ignored : folders.ignored) {
    lines.push_back(ignored.variable + " is not an absolute path (" + fw::OnOneLine(ignored.value) +
                    "); " + fw::OnOneLine(ignored.used) + " is used instead");
  }
  // With no unusable folder, only the ignored-variable lines are returned, which may be none.
  if (folders.unusable.empty()) return lines;

  std::vector<std::string> named;
  for (const fw::UnusableFolder& folder : folders.unusable) {
    const char* role =
        folder.kind == fw::DesktopFolderKind::CacheAsRuntime ? " as runtime folder" : "";
    named.push_back(std::string(FolderName(folder.kind)) + " " + fw::OnOneLine(folder.path) +
                    role + " (" + folder.problem + ")");
  }
  // What the user loses: the preferences folder keeps the window's place,
  // the engine's data folder the site's cookies, its cache folder the pages.
  std::vector<std::string> lost;
  if (!folders.placeKept) lost.push_back("the window's place is not kept");
  if (!folders.cookiesKept) lost.push_back("cookies are not kept");
  if (!folders.cacheKept) lost.push_back("the web cache is not kept");

  std::string line = "cannot use " + Join(named) + "; ";
  // When all three kept flags are true, such as when only the home folder was replaced, the line
  // says a private folder stands in; an unusable cache alone gives "cannot use the cache folder
  // /x/c (Permission denied); the web cache is not kept".
  line += lost.empty() ? "a private folder stands in until the program ends" : Join(lost);
  if (!folders.privateFailure.empty()) {
    line += " (and no private folder could be made: " + folders.privateFailure + ")";
  }
  lines.push_back(line);
  return lines;
}

void ReportFolderNotices() {
  const fw::DesktopFolders* folders = fw::DesktopFoldersInUse();
  // A backend that settles no folders has nothing to report.
  if (folders == nullptr) return;
  for (const std::string& line : FolderNotices(*folders)) fw::Report(line);
}

}  // namespace tambourin
