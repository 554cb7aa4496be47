#pragma once

// What the program tells its user about the desktop's folders at start-up.

#include <string>
#include <vector>

#include "framework/DesktopFolders.h"

namespace tambourin {

// The lines that say what was wrong with the desktop's folders and what this
// run does not keep because of it; none for a desktop that is in order.
std::vector<std::string> FolderNotices(const fw::DesktopFolders& folders);

// Reports those lines for the folders this run uses, once the toolkit has
// started and before any window is made.
void ReportFolderNotices();

}  // namespace tambourin
