#pragma once

#include "framework/ClickGate.h"
#include "framework/gtk/GObjectPtr.h"

namespace fw::gtk {

// The program's one click gate (see fw::ClickGate), with the clock and the
// timer of its report. The backend owns it for the program's run and hands
// it to every web view: a press on any view is the user's next click, and a
// request view's own requests count against the click that opened it.
class GtkClickGate {
 public:
  GtkClickGate() = default;
  GtkClickGate(const GtkClickGate&) = delete;
  GtkClickGate& operator=(const GtkClickGate&) = delete;

  void UserInput();
  bool Admit();
  void Refuse();
  bool RefusingLately() const;
  // Reports what is left at once; called when the event loop has ended,
  // while the report can still be written.
  void ReportNow();

 private:
  // Sets the timer for the rule's next report, if one is due.
  void ScheduleReport();
  void OnReportTime();

  ClickGate rule_;
  SourceId report_;
};

}  // namespace fw::gtk
