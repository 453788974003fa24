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
// wrappers can still be asked for its code. A failure also has a kind, set
// where it was made and kept by every wrapper: callers decide by the kind
// and FreeIPA's code, never by the text, which holds names users chose.
class Status {
 public:
  enum class Kind {
    kOk,
    // FreeIPA answered with one of its errors: FindError() gives the code.
    kServerError,
    // No reply came; delivery() tells whether the request went out.
    kNoAnswer,
    // The provider was told to stop; delivery() as for kNoAnswer.
    kCancelled,
    // A reply came that could not be read: the command may have run.
    kUnreadableReply,
    // FreeIPA refused the login: FindError() gives the reason's code.
    kLoginRefused,
  };
  // Whether a request that got no FreeIPA answer reached the server.
  enum class Delivery {
    // Not whole: the server cannot have acted on it.
    kNotSent,
    // It went out whole: the server may have acted on it.
    kSent,
    // Nothing tells: counts as sent.
    kMaybeSent,
  };

  Status() = default;

  // A failure that says nothing of itself counts as maybe sent.
  static Status FromText(std::string text, Kind kind = Kind::kNoAnswer, Delivery delivery = Delivery::kMaybeSent);
  static Status FromError(Error error, Kind kind = Kind::kServerError);
  // Keeps the cause's kind and delivery.
  static Status Wrap(std::string context, Status cause);
  // The same failure (text, cause, error) as another kind: for the layer
  // that learns what its callee's failure means. Ok stays ok.
  Status As(Kind kind, Delivery delivery) const;

  bool ok() const { return rep_ == nullptr; }
  std::string ToString() const;
  Kind kind() const { return rep_ ? rep_->kind : Kind::kOk; }
  // kSent for the kinds that FreeIPA answered.
  Delivery delivery() const { return rep_ ? rep_->delivery : Delivery::kNotSent; }

  // The nearest cause (null when this status is not a wrapper).
  const Status* Cause() const;
  // The FreeIPA error behind this status and its causes, if any.
  const Error* FindError() const;

 private:
  struct Rep {
    std::string text;  // a leaf's message or a wrapper's context
    std::optional<Error> error;
    std::unique_ptr<Status> cause;
    Kind kind = Kind::kNoAnswer;
    Delivery delivery = Delivery::kMaybeSent;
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
