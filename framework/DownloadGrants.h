#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "framework/Clock.h"

namespace fw {

// Which addresses of one view may be downloaded. A download goes ahead only
// when the user asked for its address: a click (or key) on the page that
// navigated there, or one of the program's own menu items. Each such request
// grants its address once, for a while: a server may take a while to answer
// with the file. A page cannot pile grants up: only the latest ones count.
class DownloadGrants {
 public:
  static constexpr Duration kLifetime = std::chrono::seconds(60);
  static constexpr std::size_t kMaxGrants = 8;

  // The user asked for `uri` at `now`.
  void Grant(const std::string& uri, MonotonicTime now);
  // Whether a download of `uri` starting at `now` was asked for; the grant it
  // uses is spent.
  bool Take(const std::string& uri, MonotonicTime now);

 private:
  struct Entry {
    std::string uri;
    MonotonicTime time;
  };
  std::deque<Entry> grants_;
};

}  // namespace fw
