/*
 * Passes each call on to the click rule with the current time, and keeps one timer that fires when
 * the rule next says a report is due. Every call that may change what is due removes the old timer
 * first, so at most one is ever pending.
 */
#include "framework/gtk/GtkClickGate.h"

#include "framework/gtk/Callbacks.h"

namespace fw::gtk {

void GtkClickGate::UserInput() {
  report_.Remove();
  rule_.UserInput();
}

bool GtkClickGate::Admit() {
  const bool admitted = rule_.Admit(Clock::now());
  ScheduleReport();
  return admitted;
}

void GtkClickGate::Refuse() {
  rule_.Refuse(Clock::now());
  ScheduleReport();
}

bool GtkClickGate::RefusingLately() const { return rule_.RefusingLately(Clock::now()); }

void GtkClickGate::ReportNow() {
  report_.Remove();
  rule_.ReportNow();
}

void GtkClickGate::ScheduleReport() {
  const std::optional<MonotonicTime> due = rule_.ReportDue();
  report_.Remove();
  if (!due) return;
  // Rounded up so the timer never fires before the report is due: 2.3 ms left waits 3 ms. A due
  // time already past gives zero, so the report runs at once.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
  report_ = RunAfter<&GtkClickGate::report_, &GtkClickGate::OnReportTime>(
      static_cast<guint>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)), this);
}

void GtkClickGate::OnReportTime() {
  rule_.ReportIfDue(Clock::now());
  ScheduleReport();
}

}  // namespace fw::gtk
