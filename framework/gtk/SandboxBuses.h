#pragma once

// Carries out the plan of framework/SandboxBuses.h for this process: finds
// the two bus addresses as the engine will find them, sets the variables
// that keep its sandbox launcher from failing, and tells the user what is
// lost.

#include <gio/gio.h>

namespace fw::gtk {

// Before the toolkit starts: asks the session bus that the environment names
// whether it answers, waiting at most kBusPatienceMs, and keeps the toolkit's
// accessibility bridge from a bus that does not.
void ProbeSessionBus();

// Once the display is open and before the first web process starts.
void SettleSandboxBuses();

// Gives a program the desktop's own bus addresses back: what this process
// changed is for the engine alone.
void RestoreDesktopBuses(GAppLaunchContext* context);

// Removes the folder made for a bus nobody may reach, if one was made.
void RemoveSilentBusFolder();

}  // namespace fw::gtk
