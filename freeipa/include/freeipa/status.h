// Error values: FreeIPA's own error record, a status that chains context
// before cause, and a result holding a value or a status.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace freeipa {

// An error as FreeIPA reports it (or as the client derives it from a
// refused login).
struct Error {
  std::string Message;
  int64_t Code = 0;
  std::string Name;

  // "name (code): message"
  std::string String() const;
};

// Success, or an error whose text is context, ": ", then the cause's text.
// The cause stays reachable, so a FreeIPA Error behind any number of
// wrappers can still be asked for its code.
class Status {
 public:
  Status() = default;

  static Status FromText(std::string text);
  static Status FromError(Error error);
  static Status Wrap(std::string context, Status cause);

  bool ok() const { return rep_ == nullptr; }
  std::string ToString() const;

  // The nearest cause (null when this status is not a wrapper).
  const Status* Cause() const;
  // The FreeIPA error behind this status and its causes, if any.
  const Error* FindError() const;

 private:
  struct Rep {
    std::string text;  // a leaf's message or a wrapper's context
    std::optional<Error> error;
    std::unique_ptr<Status> cause;
  };
  std::shared_ptr<const Rep> rep_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Status status) : v_(std::in_place_index<1>, std::move(status)) {
    if (std::get<1>(v_).ok()) v_.template emplace<1>(Status::FromText("error without text"));
  }

  bool ok() const { return v_.index() == 0; }
  const T& value() const& { return std::get<0>(v_); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }

  // Ok status when a value is held.
  Status status() const { return ok() ? Status() : std::get<1>(v_); }

 private:
  std::variant<T, Status> v_;
};

}  // namespace freeipa
