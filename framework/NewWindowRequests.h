#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// The new-window requests a view has taken and that wait for their address.
// A request names its address from the start, or (window.open() whose
// address the page sets later) opens blank and is given it afterwards; only
// the page that opened it can still name it, so a blank request waits for as
// long as that page is shown. A page can open blank windows one click after
// another and keep each waiting: past kMaxWaiting the oldest is let go. A
// form that sends data is refused: the browser is handed an address only and
// would ask for it without the data the user sent, as a different request.
// Every request that ends without an address says why in one line.
//
// The rule only decides; the backend keeps whatever engine object stands for
// each request and carries out the answers.
class NewWindowRequests {
 public:
  using Id = std::uint64_t;
  static constexpr std::size_t kMaxWaiting = 4;

  struct Taken {
    Id id;
    // Waiting requests let go to make room, oldest first.
    std::vector<Id> letGo;
  };
  // A page asked for a new window naming `declared` ("" for window.open()).
  Taken Take(const std::string& declared);

  enum class Step {
    Show,    // let the navigation go on: the blank page window.open() shows first
    Ignore,  // refuse the navigation; nothing else to do
    HandOn,  // refuse the navigation; `address` is the request's address
    LetGo,   // refuse the navigation; the request ended without an address
  };
  struct Answer {
    Step step;
    std::string address;
    bool operator==(const Answer&) const = default;
  };
  // The request's view is about to navigate to `uri`.
  Answer Navigation(Id id, const std::string& uri, bool sendsForm);
  // The page that opened the request was left (another page committed in
  // its view).
  Answer OpenerLeft(Id id);
  // The request ends without an address, for the reason `why`; nothing is
  // said of a request that had its address already.
  void LetGo(Id id, std::string_view why);
  // The request is gone from the backend; a request forgotten while it waits
  // is let go first.
  void Forget(Id id, std::string_view why);

  // Whether the request still waits for its address.
  bool Waiting(Id id) const;
  std::size_t WaitingCount() const;

 private:
  struct Request {
    std::string declared;
    bool waiting = true;
  };
  std::map<Id, Request> requests_;  // in the order taken
  Id next_ = 1;
};

// A page with nothing of its own yet, as window.open() shows first.
bool IsBlankPage(const std::string& uri);

}  // namespace fw
