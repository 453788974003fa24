/*
 * Implements the error values of the library. A Status without a Rep is success; otherwise the Rep
 * holds a text or a server Error, a kind, a delivery state and perhaps a cause. Wrap puts context
 * around a cause, As relabels a failure, and ToString and FindError walk the resulting chain.
 */
#include "freeipa/status.h"

#include <cstdio>
#include <cstdlib>

namespace freeipa {

std::string Error::String() const {
  return Name + " (" + std::to_string(Code) + "): " + Message;
}

namespace {

// Whatever FreeIPA answered was sent.
Status::Delivery DeliveryOf(Status::Kind kind, Status::Delivery delivery) {
  // These kinds imply a reply, so they override the delivery passed in: kLoginRefused with
  // kNotSent is still stored as kSent.
  switch (kind) {
    case Status::Kind::kServerError:
    case Status::Kind::kUnreadableReply:
    case Status::Kind::kLoginRefused:
      return Status::Delivery::kSent;
    default:
      return delivery;
  }
}

}  // namespace

Status Status::FromText(std::string text, Kind kind, Delivery delivery) {
  Status s;
  auto rep = std::make_shared<Rep>();
  rep->text = std::move(text);
  rep->kind = kind;
  rep->delivery = DeliveryOf(kind, delivery);
  s.rep_ = std::move(rep);
  return s;
}

Status Status::FromError(Error error, Kind kind) {
  Status s;
  auto rep = std::make_shared<Rep>();
  rep->error = std::move(error);
  rep->kind = kind;
  rep->delivery = DeliveryOf(kind, Delivery::kSent);
  s.rep_ = std::move(rep);
  return s;
}

Status Status::Wrap(std::string context, Status cause) {
  // Success has nothing to wrap and is passed through, so the context is dropped.
  if (cause.ok()) return cause;
  Status s;
  auto rep = std::make_shared<Rep>();
  rep->text = std::move(context);
  // Kind and delivery are copied up so that callers can judge the outer status alone; this has to
  // come before `cause` is moved from.
  rep->kind = cause.rep_->kind;
  rep->delivery = cause.rep_->delivery;
  rep->cause = std::make_unique<Status>(std::move(cause));
  s.rep_ = std::move(rep);
  return s;
}

Status Status::As(Kind kind, Delivery delivery) const {
  if (ok()) return *this;
  // Builds a new Rep instead of changing the present one, which copies of this status may share.
  Status s;
  auto rep = std::make_shared<Rep>();
  rep->text = rep_->text;
  rep->error = rep_->error;
  if (rep_->cause) rep->cause = std::make_unique<Status>(*rep_->cause);
  rep->kind = kind;
  rep->delivery = DeliveryOf(kind, delivery);
  s.rep_ = std::move(rep);
  return s;
}

std::string Status::ToString() const {
  if (!rep_) return "ok";
  // A server error speaks for itself; a wrapped one reads outermost first, such as "outer: inner:
  // Name (7): message".
  if (rep_->error) return rep_->error->String();
  if (rep_->cause) return rep_->text + ": " + rep_->cause->ToString();
  return rep_->text;
}

const Status* Status::Cause() const { return rep_ ? rep_->cause.get() : nullptr; }

const Error* Status::FindError() const {
  // Returns the outermost Error in the chain. The pointer leads into this status and is valid only
  // as long as its Rep is.
  for (const Status* s = this; s && s->rep_; s = s->Cause()) {
    if (s->rep_->error) return &*s->rep_->error;
  }
  return nullptr;
}

namespace detail {

void DieOnUncheckedResult(const Status& status) {
  std::fprintf(stderr, "freeipa::Result::value() called on an error: %s\n", status.ToString().c_str());
  // abort() need not flush streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

}  // namespace detail

}  // namespace freeipa
