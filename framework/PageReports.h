#pragma once

// A line about what a page keeps asking for (to print, for dialogs nobody
// can see, for logins it may not ask for) is told once for each page a view
// shows, so that no page can flood the user's terminal. A page is known by
// its address, and is told of again only once another page has been told
// of: a page that reloads itself in a loop, or that the user comes back to,
// adds no lines.

#include <string>
#include <string_view>

namespace fw {

class OncePerPage {
 public:
  // Whether `page` has not been told of yet; remembers it.
  bool First(std::string_view page) {
    if (told_ && page == last_) return false;
    told_ = true;
    last_ = page;
    return true;
  }

 private:
  bool told_ = false;
  std::string last_;
};

}  // namespace fw
