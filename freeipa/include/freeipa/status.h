// Error values: FreeIPA's own error record, a status that chains context
// before cause, and a result holding a value or a status.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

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

namespace detail {
[[noreturn]] void DieOnUncheckedResult(const Status& status);
}  // namespace detail

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  // A default value to fill in place.
  explicit Result(std::in_place_t) : value_(std::in_place) {}
  Result(Status status) : status_(std::move(status)) {
    if (status_.ok()) status_ = Status::FromText("error without text");
  }

  bool ok() const { return value_.has_value(); }
  // Reading the value of a failed call ends the process with the status's
  // text: a caller that forgot ok() must not go on with garbage.
  const T& value() const& { return Checked(), *value_; }
  T& value() & { return Checked(), *value_; }
  T&& value() && { return Checked(), *std::move(value_); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }

  // Ok when a value is held.
  const Status& status() const { return status_; }

 private:
  void Checked() const {
    if (!value_) detail::DieOnUncheckedResult(status_);
  }

  std::optional<T> value_;
  Status status_;
};

}  // namespace freeipa
