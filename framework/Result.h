#pragma once

#include <utility>
#include <variant>

namespace fw {

// What failed, handed back instead of a value. The framework names what went
// wrong (an enum, perhaps with a detail); the program chooses the words the
// user reads.
template <typename E>
struct Failure {
  E error;
};

template <typename E>
Failure<E> Fail(E error) {
  return Failure<E>{std::move(error)};
}

// A value, or what kept it from being made. The framework's one way to report
// a failure that its caller is expected to handle; exceptions stay for
// objects that are missing where they must not be.
template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure<E> failure) : held_(std::in_place_index<1>, std::move(failure.error)) {}

  bool Ok() const { return held_.index() == 0; }
  explicit operator bool() const { return Ok(); }
  // Only when Ok().
  const T& Value() const { return std::get<0>(held_); }
  T& Value() { return std::get<0>(held_); }
  const T& operator*() const { return Value(); }
  // Only when not Ok().
  const E& Error() const { return std::get<1>(held_); }

 private:
  std::variant<T, E> held_;
};

// Nothing to hand back but whether it worked.
struct Done {};

}  // namespace fw
