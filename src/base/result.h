#pragma once

// A value or an error, for results that cross a boundary (std::expected arrives in C++23).

#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace qm {

// What failed and why, ready to print.
struct Error {
  std::string message;
};

template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

inline Unexpected<Error> fail(std::string message) { return {Error{std::move(message)}}; }

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  template <class G>
  Result(Unexpected<G> unexpected)  // NOLINT: implicit by design
      : state_(std::in_place_index<1>, E(std::move(unexpected.error))) {}

  bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& value() & { return *get_if_value(); }
  const T& value() const& { return *get_if_value(); }
  T&& value() && { return std::move(*get_if_value()); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*get_if_value()); }
  T* operator->() { return get_if_value(); }
  const T* operator->() const { return get_if_value(); }

  const E& error() const& { return *get_if_error(); }
  E&& error() && { return std::move(*get_if_error()); }

 private:
  // Using the wrong side is a programming error: end the process instead of going on.
  T* get_if_value() {
    if (auto* v = std::get_if<0>(&state_)) return v;
    std::abort();
  }
  const T* get_if_value() const {
    if (auto* v = std::get_if<0>(&state_)) return v;
    std::abort();
  }
  E* get_if_error() {
    if (auto* e = std::get_if<1>(&state_)) return e;
    std::abort();
  }
  const E* get_if_error() const {
    if (auto* e = std::get_if<1>(&state_)) return e;
    std::abort();
  }

  std::variant<T, E> state_;
};

// Success without a value.
struct Ok {};
template <class E = Error>
using Status = Result<Ok, E>;

}  // namespace qm
