#include "framework/SandboxBuses.h"

#include <sys/stat.h>

#include <algorithm>

namespace fw {
namespace {

constexpr std::string_view kUnix = "unix:";
constexpr std::string_view kPath = "path=";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool NeedsNoEscaping(std::string_view text) {
  for (const char c : text) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                       (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '/' ||
                       c == '.' || c == '\\' || c == '*';
    if (!plain) return false;
  }
  return true;
}

std::optional<std::string> UnescapeBusValue(std::string_view value) {
  std::string plain;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      plain += value[i];
      continue;
    }
    if (i + 2 >= value.size()) return std::nullopt;
    const int high = HexValue(value[i + 1]);
    const int low = HexValue(value[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    plain += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return plain;
}

BusPlan PlanBusAddress(std::string_view address, const FolderTest& isFolder) {
  BusPlan plan;
  // The launcher binds a folder only for a "unix:" address with a path; an
  // abstract socket or a network address needs none.
  if (address.substr(0, kUnix.size()) != kUnix) return plan;
  const std::size_t key = address.find(kPath);
  if (key == std::string_view::npos) return plan;
  const std::size_t start = key + kPath.size();
  const std::size_t entryEnd = std::min(address.find(';', start), address.size());
  const std::size_t comma = std::min(address.find(',', start), address.size());
  // The launcher reads up to the comma; a bus library reads the value up to
  // the end of its key (a comma) or of its entry in a list (a semicolon).
  const std::string_view asRead = address.substr(start, comma - start);
  const std::size_t valueEnd = std::min(comma, entryEnd);
  const std::optional<std::string> plain =
      UnescapeBusValue(address.substr(start, valueEnd - start));

  if (!plain || plain->empty() || (*plain)[0] != '/') {
    // Nobody can connect to it; the launcher's bind still must not fail.
    plan.folder = ParentOf(std::string(asRead));
    if (!isFolder(plan.folder)) {
      plan.verdict = BusVerdict::Unreachable;
      plan.why = "its folder " + plan.folder + " is gone";
    }
    return plan;
  }
  plan.folder = ParentOf(*plain);
  if (!isFolder(plan.folder)) {
    plan.verdict = BusVerdict::Unreachable;
    plan.why = "its folder " + plan.folder + " is gone";
    return plan;
  }
  if (*plain == asRead) return plan;

  // The plain spelling must read back as the same path, both to the
  // launcher's plain-text reading and to a bus library's.
  if (plain->find_first_of(",;%") != std::string::npos) {
    plan.verdict = BusVerdict::Unreachable;
    plan.why = "its folder " + plan.folder + " cannot be handed to the sandbox";
    return plan;
  }
  plan.verdict = BusVerdict::Respell;
  plan.address = std::string(address.substr(0, start)) + *plain +
                 std::string(address.substr(valueEnd, entryEnd - valueEnd));
  return plan;
}

std::optional<std::string> SilentBusAddress(const std::string& folder) {
  if (folder.empty() || folder[0] != '/' || !NeedsNoEscaping(folder)) return std::nullopt;
  return "unix:path=" + folder + "/none";
}

SandboxBusesPlan PlanSandboxBuses(const SandboxBusAddresses& found, const FolderTest& isFolder) {
  SandboxBusesPlan plan;
  struct Bus {
    const std::optional<std::string>& address;
    const char* variable;
    const char* name;
    const char* lost;
  };
  const Bus buses[] = {
      {found.session, "DBUS_SESSION_BUS_ADDRESS", "the session bus",
       "pages run without the desktop's services"},
      {found.accessibility, "AT_SPI_BUS_ADDRESS", "the accessibility bus",
       "accessibility is off for this run"},
  };
  if (found.sessionSilent && found.session) {
    // Nothing of it can be used, and the accessibility bus cannot be asked
    // of it: the engine is kept from both unless the latter was named.
    plan.silenced.emplace_back("DBUS_SESSION_BUS_ADDRESS");
    std::string notice = "the session bus " + *found.session + " does not answer within " +
                         std::to_string(kBusPatienceMs) +
                         " ms; pages run without the desktop's services";
    if (!found.accessibility) {
      plan.silenced.emplace_back("AT_SPI_BUS_ADDRESS");
      notice += ", and accessibility is off for this run";
    }
    plan.notices.push_back(notice);
    if (!found.accessibility) return plan;
  } else if (found.accessibilitySilent && !found.accessibility) {
    plan.silenced.emplace_back("AT_SPI_BUS_ADDRESS");
    plan.notices.push_back("the session bus does not tell the accessibility bus within " +
                           std::to_string(kBusPatienceMs) +
                           " ms; accessibility is off for this run");
  }
  for (const Bus& bus : buses) {
    if (!bus.address) continue;
    if (found.sessionSilent && &bus.address == &found.session) continue;
    const BusPlan one = PlanBusAddress(*bus.address, isFolder);
    switch (one.verdict) {
      case BusVerdict::Keep:
        break;
      case BusVerdict::Respell:
        plan.variables.emplace_back(bus.variable, one.address);
        break;
      case BusVerdict::Unreachable:
        plan.silenced.emplace_back(bus.variable);
        plan.notices.push_back(std::string(bus.name) + " cannot be reached (" + one.why +
                               "); " + bus.lost);
        break;
    }
  }
  return plan;
}

std::vector<std::pair<std::string, std::string>> PlanBeforeToolkit(
    const SandboxBusAddresses& found, const std::optional<std::string>& accessibilityVariable) {
  if (!(found.sessionSilent || found.accessibilitySilent) || accessibilityVariable) return {};
  return {{"NO_AT_BRIDGE", "1"}};
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace fw
