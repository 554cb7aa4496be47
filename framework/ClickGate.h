#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "framework/Clock.h"

namespace fw {

// The engine's popup rule lets a page open windows only while it handles the
// user's click or key press, but within that one handler it lets every call
// through: one click could hand a thousand addresses to the desktop. So a
// click is worth one new window here. "One click" is everything a page asks
// for between one press of a mouse button or key on a web view and the next:
// the user meant one thing by that press, however long the page takes to ask
// for it (a sign-in window opened after a slow script still counts), and a
// user who clicks again, however soon, gets the next window. A time window
// would do neither. The rest of a click's requests are refused and counted,
// and the count is reported in one line once the page has stopped asking.
//
// The rule keeps no timer and reads no clock: it is handed the time of each
// request, and says when its report falls due; whoever hosts it reports at
// that time (ReportIfDue), and at once when the program ends (ReportNow).
class ClickGate {
 public:
  // How long after the last refused request of a click its count is reported.
  static constexpr Duration kReportDelay = std::chrono::milliseconds(500);
  // A page whose requests were refused this recently is taken to be still
  // inside the loop that asks for them.
  static constexpr Duration kBusyTime = std::chrono::milliseconds(300);

  // A press of a mouse button or key reached a page: the refusals of the
  // click before are reported first.
  void UserInput();
  // True for the first request since the user's last press; every later one
  // is refused and counted.
  bool Admit(MonotonicTime now);
  // Refuses a request and counts it.
  void Refuse(MonotonicTime now);
  // Whether a page is asking for windows still: each refused request costs
  // its web process about 1.5 ms, so a click's loop of a thousand keeps it
  // from taking any navigation for over a second.
  bool RefusingLately(MonotonicTime now) const;
  // When the refusals counted so far are to be reported; none when nothing
  // waits.
  std::optional<MonotonicTime> ReportDue() const;
  // Reports the refusals when their time has come by `now`.
  void ReportIfDue(MonotonicTime now);
  // Reports the refusals not reported yet, at once.
  void ReportNow();

 private:
  // Presses seen so far, and the press whose one request was let through.
  std::uint64_t inputs_ = 0;
  std::uint64_t admittedAt_ = 0;
  std::size_t refused_ = 0;
  std::optional<MonotonicTime> lastRefusal_;
};

}  // namespace fw
