#pragma once

#include <string>

#include "framework/Backend.h"

namespace fw::gtk {

// Hands `url` to the desktop's default handler of its scheme, as one argument
// (GIO starts the program itself; no shell sees the address). `trouble` hears
// of a missing or failing browser: at once when none is set up or it cannot
// be started, and later, from the event loop, when the browser process that
// was started ends with an error.
void LaunchDefaultBrowser(const std::string& url, BrowserTroubleHandler trouble);

}  // namespace fw::gtk
