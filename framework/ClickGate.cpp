/*
 * Lets one new-window request through per press by comparing the press counter with the press last
 * admitted. Each refusal is counted and stamped with its time, and the count is reported once
 * kReportDelay has passed or when the next press comes.
 */
#include "framework/ClickGate.h"

#include <string>

#include "framework/Report.h"

namespace fw {

void ClickGate::UserInput() {
  ReportNow();
  ++inputs_;
}

// Both counters start at 0, so a request before any press is refused.
bool ClickGate::Admit(MonotonicTime now) {
  if (inputs_ != admittedAt_) {
    admittedAt_ = inputs_;
    return true;
  }
  Refuse(now);
  return false;
}

void ClickGate::Refuse(MonotonicTime now) {
  ++refused_;
  lastRefusal_ = now;
}

bool ClickGate::RefusingLately(MonotonicTime now) const {
  return lastRefusal_ && now - *lastRefusal_ < kBusyTime;
}

std::optional<MonotonicTime> ClickGate::ReportDue() const {
  if (refused_ == 0 || !lastRefusal_) return std::nullopt;
  return *lastRefusal_ + kReportDelay;
}

void ClickGate::ReportIfDue(MonotonicTime now) {
  const std::optional<MonotonicTime> due = ReportDue();
  if (due && now >= *due) ReportNow();
}

// Only the count is reset; lastRefusal_ stays, so RefusingLately still holds within kBusyTime.
void ClickGate::ReportNow() {
  if (refused_ == 0) return;
  Report("refused " + std::to_string(refused_) + " new-window request" +
         (refused_ == 1 ? "" : "s") + ": one click hands on one address");
  refused_ = 0;
}

}  // namespace fw
