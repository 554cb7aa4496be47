/*
 * Keeps a sliding one-minute record of crash reloads. A commit that matches a recent navigation by
 * the user clears it through NewPage.
 */
#include "framework/CrashBudget.h"

#include "framework/Origins.h"

namespace fw {

// Drops reloads older than kWindow first; a fourth crash within a minute of three reloads gives up
// and records nothing.
CrashBudget::Answer CrashBudget::Crashed(MonotonicTime now) {
  while (!reloads_.empty() && now - reloads_.front() > kWindow) {
    reloads_.pop_front();
  }
  if (reloads_.size() >= kReloadsPerWindow) {
    return Answer::GiveUp;
  }
  reloads_.push_back(now);
  return Answer::Reload;
}

void CrashBudget::UserNavigation(std::string_view url, MonotonicTime now) {
  userNavigations_.push_back({std::string(url), now});
  while (userNavigations_.size() > kMaxUserNavigations) userNavigations_.pop_front();
}

// Only the first matching navigation made within the last 60 s renews the budget.
void CrashBudget::Committed(std::string_view url, MonotonicTime now) {
  for (auto it = userNavigations_.begin(); it != userNavigations_.end(); ++it) {
    if (SameAddress(url, it->url) && now >= it->time && now - it->time <= kUserNavigationLifetime) {
      // Spent: a crash reload of the same page commits it again.
      userNavigations_.erase(it);
      NewPage();
      return;
    }
  }
}

}  // namespace fw
