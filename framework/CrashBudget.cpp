#include "framework/CrashBudget.h"

namespace fw {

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

}  // namespace fw
