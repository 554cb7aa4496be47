/*
 * Keeps new-window requests in a map keyed by an id that only grows, so walking the map goes
 * oldest first. Take adds a waiting request, and Navigation and OpenerLeft turn a waiting one into
 * an address to hand on or a loss. LetGo is the one place that ends a waiting request without an
 * address and reports it. Ended entries stay, and later answers for them are Ignore, until Forget
 * erases them.
 */
#include "framework/NewWindowRequests.h"

#include "framework/Report.h"

namespace fw {
namespace {

void ReportLost(std::string_view why) {
  Report("a new-window request handed no address on: " + std::string(why));
}

}  // namespace

bool IsBlankPage(const std::string& uri) { return uri.empty() || uri == "about:blank"; }

NewWindowRequests::Taken NewWindowRequests::Take(const std::string& declared) {
  Taken taken{next_++, {}};
  std::size_t waiting = WaitingCount();
  for (auto& [id, request] : requests_) {
    // Stops once fewer than kMaxWaiting wait, leaving room for the new one: with 4 waiting, the
    // oldest waiting one is let go and 3 remain before the fifth is added.
    if (waiting < kMaxWaiting) break;
    if (request.waiting) {
      // LetGo only marks the entry and erases nothing, so the loop's iterators stay valid.
      LetGo(id, "too many new-window requests were waiting; the oldest was let go");
      taken.letGo.push_back(id);
      --waiting;
    }
  }
  requests_.emplace(taken.id, Request{declared, true});
  return taken;
}

NewWindowRequests::Answer NewWindowRequests::Navigation(Id id, const std::string& uri,
                                                        bool sendsForm) {
  auto found = requests_.find(id);
  if (found == requests_.end() || !found->second.waiting) return {Step::Ignore, {}};
  // window.open() without an address shows a blank page first and is given
  // its address afterwards; the blank page is no request.
  if (IsBlankPage(uri)) return {Step::Show, {}};
  if (sendsForm) {
    LetGo(id, "a form that sends data cannot be handed to the browser");
    return {Step::LetGo, {}};
  }
  // Once handed on, the request no longer waits, so a later navigation of the same view is
  // Ignored.
  found->second.waiting = false;
  return {Step::HandOn, uri};
}

NewWindowRequests::Answer NewWindowRequests::OpenerLeft(Id id) {
  auto found = requests_.find(id);
  if (found == requests_.end() || !found->second.waiting) return {Step::Ignore, {}};
  if (!IsBlankPage(found->second.declared)) {
    // The request named its address from the start; that one stands.
    found->second.waiting = false;
    return {Step::HandOn, found->second.declared};
  }
  LetGo(id, "the page that opened it was left before it named an address");
  return {Step::LetGo, {}};
}

void NewWindowRequests::LetGo(Id id, std::string_view why) {
  auto found = requests_.find(id);
  if (found == requests_.end() || !found->second.waiting) return;
  found->second.waiting = false;
  ReportLost(why);
}

void NewWindowRequests::Forget(Id id, std::string_view why) {
  // LetGo reports only a request that still waits; erase then drops the entry either way, and an
  // unknown id changes nothing.
  LetGo(id, why);
  requests_.erase(id);
}

bool NewWindowRequests::Waiting(Id id) const {
  auto found = requests_.find(id);
  return found != requests_.end() && found->second.waiting;
}

std::size_t NewWindowRequests::WaitingCount() const {
  std::size_t waiting = 0;
  for (const auto& [id, request] : requests_) waiting += request.waiting ? 1 : 0;
  return waiting;
}

}  // namespace fw
