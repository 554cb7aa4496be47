#pragma once

// How often a view reloads its page after the page's web process ended by
// itself. A page that brings its own process down again and again would
// otherwise be reloaded for ever; past the budget the view stops reloading.
// The budget belongs to the page: a page the user goes to, from the toolbar
// or by a click (or key) of their own on a link, starts with a whole budget,
// so a page that spent its own cannot leave the next one unrecovered. A page
// that sends the view on by itself does not renew it: a page could otherwise
// crash, be reloaded, move on and crash again for ever. Ends the program
// asked for are never counted.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "framework/Clock.h"

namespace fw {

class CrashBudget {
 public:
  static constexpr std::size_t kReloadsPerWindow = 3;
  static constexpr Duration kWindow = std::chrono::minutes(1);
  // How long a navigation the user started may take to show its page, and
  // how many such navigations are remembered at once.
  static constexpr Duration kUserNavigationLifetime = std::chrono::seconds(60);
  static constexpr std::size_t kMaxUserNavigations = 8;

  enum class Answer { Reload, GiveUp };

  // The page's web process ended by itself (or the engine ended it for the
  // page's own doing, such as its memory): one crash of this page.
  Answer Crashed(MonotonicTime now);
  // The user went to another page with the toolbar.
  void NewPage() { reloads_.clear(); }
  // The user's own click (or key) on the page started a navigation to `url`.
  void UserNavigation(std::string_view url, MonotonicTime now);
  // The view committed a new document at `url`. The first commit of an
  // address the user navigated to is a new page; a reload of it is not.
  void Committed(std::string_view url, MonotonicTime now);

 private:
  // When the page was reloaded lately, oldest first.
  std::deque<MonotonicTime> reloads_;
  struct UserNavigationEntry {
    std::string url;
    MonotonicTime time;
  };
  std::deque<UserNavigationEntry> userNavigations_;
};

}  // namespace fw
