#include "framework/gtk/SandboxBuses.h"

#include <gdk/gdk.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/Identity.h"
#include "framework/Report.h"
#include "framework/SandboxBuses.h"

namespace fw::gtk {
namespace {

struct Settled {
  // Each variable this process changed, with the desktop's value (nullopt
  // when the desktop had none).
  std::vector<std::pair<std::string, std::optional<std::string>>> changed;
  std::string silentFolder;
};

Settled& TheSettled() {
  static Settled settled;
  return settled;
}

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  return std::string(value);
}

void Change(const std::string& name, const std::string& value) {
  Settled& settled = TheSettled();
  settled.changed.emplace_back(name, Variable(name.c_str()));
  ::setenv(name.c_str(), value.c_str(), 1);
}

// What the accessibility bus's launcher left on the display's root window.
std::optional<std::string> RootWindowBusAddress() {
  GdkWindow* root = gdk_get_default_root_window();
  if (root == nullptr) return std::nullopt;
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  const bool found = gdk_property_get(root, gdk_atom_intern_static_string("AT_SPI_BUS"),
                                      gdk_atom_intern_static_string("STRING"), 0, 8192, FALSE,
                                      &type, &format, &length, &data);
  std::optional<std::string> address;
  if (found && data != nullptr && format == 8 && length > 0) {
    address = std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    // The property may carry its terminating zero.
    address->resize(address->find('\0') == std::string::npos ? address->size()
                                                              : address->find('\0'));
    if (address->empty()) address.reset();
  }
  g_free(data);
  return address;
}

// What the session bus answers for the accessibility bus, as the engine asks.
std::optional<std::string> SessionBusAnswer() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return std::nullopt;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return std::nullopt;
  const gchar* text = nullptr;
  g_variant_get(reply, "(&s)", &text);
  std::optional<std::string> address;
  if (text != nullptr && text[0] != '\0') address = text;
  g_variant_unref(reply);
  return address;
}

// A private folder whose path needs no escapes in a bus address.
std::string MakeSilentFolder() {
  for (const std::string& base : {std::string(g_get_tmp_dir()), std::string("/tmp")}) {
    if (base.empty() || base[0] != '/' || !NeedsNoEscaping(base)) continue;
    std::string pattern = base + "/" + kProgramName + "-bus-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) return pattern;
  }
  return {};
}

}  // namespace

void SettleSandboxBuses() {
  SandboxBusAddresses found;
  found.session = Variable("DBUS_SESSION_BUS_ADDRESS");
  // The engine's order: the variable, the display's root window, the
  // session bus (which is not asked when it cannot be reached).
  found.accessibility = Variable("AT_SPI_BUS_ADDRESS");
  if (!found.accessibility) found.accessibility = RootWindowBusAddress();
  if (!found.accessibility &&
      PlanBusAddress(found.session.value_or(""), IsFolder).verdict != BusVerdict::Unreachable) {
    found.accessibility = SessionBusAnswer();
  }

  const SandboxBusesPlan plan = PlanSandboxBuses(found, IsFolder);
  for (const auto& [name, value] : plan.variables) Change(name, value);
  Settled& settled = TheSettled();
  bool silenced = true;
  for (const std::string& name : plan.silenced) {
    if (settled.silentFolder.empty()) settled.silentFolder = MakeSilentFolder();
    const std::optional<std::string> silent = SilentBusAddress(settled.silentFolder);
    if (silent) {
      Change(name, *silent);
    } else {
      silenced = false;
    }
  }
  for (const std::string& notice : plan.notices) {
    Report(silenced ? notice
                    : notice + " (and no private folder could be made to keep the engine from it)");
  }
}

void RestoreDesktopBuses(GAppLaunchContext* context) {
  for (const auto& [name, value] : TheSettled().changed) {
    if (value) {
      g_app_launch_context_setenv(context, name.c_str(), value->c_str());
    } else {
      g_app_launch_context_unsetenv(context, name.c_str());
    }
  }
}

void RemoveSilentBusFolder() {
  Settled& settled = TheSettled();
  if (settled.silentFolder.empty()) return;
  // Nothing is ever made in it: nobody listens there.
  ::rmdir(settled.silentFolder.c_str());
  settled.silentFolder.clear();
}

}  // namespace fw::gtk
