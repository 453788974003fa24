// BasicResult<T, E>: a value or an error, for every fallible call in the plug-in
// layer. Each layer names it Result<T> with its own error type, which only
// needs to_string().
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

namespace plugin {

// Reading a value that is not there is a programming error: end the process
// with the error's text rather than go on with undefined behaviour.
[[noreturn]] inline void DieOnUncheckedResult(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

template <class T, class E>
class [[nodiscard]] BasicResult {
 public:
  BasicResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  BasicResult(E error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return CheckedValue(v_); }
  const T& value() const& { return CheckedValue(v_); }
  T&& value() && { return std::move(CheckedValue(v_)); }
  const E& error() const {
    if (ok()) DieOnUncheckedResult("Result::error() called on a result holding a value");
    return std::get<1>(v_);
  }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  template <class Variant>
  static auto& CheckedValue(Variant& v) {
    if (v.index() != 0) {
      DieOnUncheckedResult("Result::value() called on an error: " + std::get<1>(v).to_string());
    }
    return std::get<0>(v);
  }

  std::variant<T, E> v_;
};

}  // namespace plugin
