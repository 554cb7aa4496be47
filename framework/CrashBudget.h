#pragma once

// How often a view reloads its page after the page's web process ended by
// itself. A page that brings its own process down again and again would
// otherwise be reloaded for ever; past the budget the view stops reloading.
// The budget belongs to the page: a page the user goes to from the toolbar
// starts with a whole budget, so a page that spent its own cannot leave the
// next one unrecovered. Ends the program asked for are never counted.

#include <chrono>
#include <cstddef>
#include <deque>

#include "framework/Clock.h"

namespace fw {

class CrashBudget {
 public:
  static constexpr std::size_t kReloadsPerWindow = 3;
  static constexpr Duration kWindow = std::chrono::minutes(1);

  enum class Answer { Reload, GiveUp };

  // The page's web process ended by itself (or the engine ended it for the
  // page's own doing, such as its memory): one crash of this page.
  Answer Crashed(MonotonicTime now);
  // The user went to another page.
  void NewPage() { reloads_.clear(); }

 private:
  // When the page was reloaded lately, oldest first.
  std::deque<MonotonicTime> reloads_;
};

}  // namespace fw
