/*
 * Grants are kept oldest first: Grant appends one and drops the oldest beyond eight, and Take
 * spends the oldest unexpired grant for that exact address.
 */
#include "framework/DownloadGrants.h"

namespace fw {

void DownloadGrants::Grant(const std::string& uri, MonotonicTime now) {
  grants_.push_back(Entry{uri, now});
  while (grants_.size() > kMaxGrants) grants_.pop_front();
}

bool DownloadGrants::Take(const std::string& uri, MonotonicTime now) {
  for (auto it = grants_.begin(); it != grants_.end(); ++it) {
    if (it->uri == uri && now >= it->time && now - it->time <= kLifetime) {
      grants_.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace fw
