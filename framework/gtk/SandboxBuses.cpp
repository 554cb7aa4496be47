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
#include "framework/gtk/Callbacks.h"
#include "framework/gtk/GObjectPtr.h"

namespace fw::gtk {
namespace {

struct Settled {
  // Each variable this process changed, with the desktop's value (nullopt
  // when the desktop had none).
  std::vector<std::pair<std::string, std::optional<std::string>>> changed;
  std::string silentFolder;
  // The session bus, once it answered ProbeSessionBus; nil when none was
  // named, it could not be reached or it did not answer.
  GObjectPtr<GDBusConnection> session;
  // What the probe found out before the toolkit started.
  SandboxBusAddresses probed;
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

GObjectPtr<GDBusConnection> Share(const GObjectPtr<GDBusConnection>& connection) {
  return GObjectPtr<GDBusConnection>::Share(connection.get());
}

// One asynchronous step that the caller waits for, for a bounded time.
struct Wait {
  GObjectPtr<GDBusConnection> connection;
  GVariant* reply = nullptr;
  bool done = false;
  bool late = false;
};

void Connected(GObject*, GAsyncResult* result, gpointer data) {
  auto* wait = static_cast<Wait*>(data);
  wait->connection =
      GObjectPtr<GDBusConnection>::Adopt(g_dbus_connection_new_for_address_finish(result, nullptr));
  wait->done = true;
}

void Replied(GObject* source, GAsyncResult* result, gpointer data) {
  auto* wait = static_cast<Wait*>(data);
  wait->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  wait->done = true;
}

gboolean TooLate(gpointer data) {
  static_cast<Wait*>(data)->late = true;
  return G_SOURCE_REMOVE;
}

// Runs `start` on a main context of its own and waits until it is done, for
// at most kBusPatienceMs; a step still under way then is cancelled (and
// waited for, which a cancelled step ends at once). False when it was late.
template <typename Start>
bool WaitBounded(Wait& wait, Start start) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = g_cancellable_new();
  GSource* timeout = g_timeout_source_new(kBusPatienceMs);
  g_source_set_callback(timeout, Guarded<&TooLate>, &wait, nullptr);
  g_source_attach(timeout, context);
  start(cancellable);
  while (!wait.done) {
    if (wait.late) g_cancellable_cancel(cancellable);
    g_main_context_iteration(context, TRUE);
  }
  const bool inTime = !wait.late || !g_cancellable_is_cancelled(cancellable);
  g_source_destroy(timeout);
  g_source_unref(timeout);
  g_object_unref(cancellable);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return inTime;
}

// What the session bus answers for the accessibility bus, as the engine
// asks; `silent` is set when it gives no answer in time.
std::optional<std::string> SessionBusAnswer(bool& silent) {
  Settled& settled = TheSettled();
  GObjectPtr<GDBusConnection> bus = Share(settled.session);
  if (!bus && !Variable("DBUS_SESSION_BUS_ADDRESS")) {
    // The desktop's own way to find it (a bus started for the display).
    bus = GObjectPtr<GDBusConnection>::Adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  }
  if (!bus) return std::nullopt;
  Wait wait;
  silent = !WaitBounded(wait, [&](GCancellable* cancellable) {
    g_dbus_connection_call(bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                           "GetAddress", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                           2 * kBusPatienceMs, cancellable, Guarded<&Replied>, &wait);
  });
  if (wait.reply == nullptr) return std::nullopt;
  const gchar* text = nullptr;
  g_variant_get(wait.reply, "(&s)", &text);
  std::optional<std::string> address;
  if (text != nullptr && text[0] != '\0') address = text;
  g_variant_unref(wait.reply);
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

void ProbeSessionBus() {
  Settled& settled = TheSettled();
  const std::optional<std::string> address = Variable("DBUS_SESSION_BUS_ADDRESS");
  // A bus whose folder is gone is for the plan; nothing there can hang.
  if (!address || PlanBusAddress(*address, IsFolder).verdict == BusVerdict::Unreachable) return;
  Wait wait;
  const bool inTime = WaitBounded(wait, [&](GCancellable* cancellable) {
    g_dbus_connection_new_for_address(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, Guarded<&Connected>, &wait);
  });
  settled.probed.sessionSilent = !inTime;
  settled.session = std::move(wait.connection);
  const std::optional<std::string> named = Variable("AT_SPI_BUS_ADDRESS");
  // The toolkit's bridge would ask this next, unless the display names the
  // bus, which is not known yet; the answer is kept for the engine.
  if (settled.session && !named && !Variable("NO_AT_BRIDGE")) {
    settled.probed.accessibility = SessionBusAnswer(settled.probed.accessibilitySilent);
  }
  for (const auto& [name, value] : PlanBeforeToolkit(settled.probed, named)) {
    Change(name, value);
  }
}

void SettleSandboxBuses() {
  SandboxBusAddresses found;
  found.session = Variable("DBUS_SESSION_BUS_ADDRESS");
  const SandboxBusAddresses& probed = TheSettled().probed;
  found.sessionSilent = probed.sessionSilent;
  // The engine's order: the variable, the display's root window, the
  // session bus (which is not asked when it cannot be reached).
  found.accessibility = Variable("AT_SPI_BUS_ADDRESS");
  if (!found.accessibility) found.accessibility = RootWindowBusAddress();
  if (!found.accessibility && (probed.accessibility || probed.accessibilitySilent)) {
    found.accessibility = probed.accessibility;
    found.accessibilitySilent = probed.accessibilitySilent;
  } else if (!found.accessibility && !found.sessionSilent &&
             PlanBusAddress(found.session.value_or(""), IsFolder).verdict !=
                 BusVerdict::Unreachable) {
    found.accessibility = SessionBusAnswer(found.accessibilitySilent);
  }
  // Asked once: the engine makes its own connection.
  TheSettled().session = {};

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
