#include "freeipa/status.h"

#include <cstdio>
#include <cstdlib>

namespace freeipa {

std::string Error::String() const {
  return Name + " (" + std::to_string(Code) + "): " + Message;
}

Status Status::FromText(std::string text) {
  Status s;
  auto rep = std::make_shared<Rep>();
  rep->text = std::move(text);
  s.rep_ = std::move(rep);
  return s;
}

Status Status::FromError(Error error) {
  Status s;
  auto rep = std::make_shared<Rep>();
  rep->error = std::move(error);
  s.rep_ = std::move(rep);
  return s;
}

Status Status::Wrap(std::string context, Status cause) {
  if (cause.ok()) return cause;
  Status s;
  auto rep = std::make_shared<Rep>();
  rep->text = std::move(context);
  rep->cause = std::make_unique<Status>(std::move(cause));
  s.rep_ = std::move(rep);
  return s;
}

std::string Status::ToString() const {
  if (!rep_) return "ok";
  if (rep_->error) return rep_->error->String();
  if (rep_->cause) return rep_->text + ": " + rep_->cause->ToString();
  return rep_->text;
}

const Status* Status::Cause() const { return rep_ ? rep_->cause.get() : nullptr; }

const Error* Status::FindError() const {
  for (const Status* s = this; s && s->rep_; s = s->Cause()) {
    if (s->rep_->error) return &*s->rep_->error;
  }
  return nullptr;
}

namespace detail {

void DieOnUncheckedResult(const Status& status) {
  std::fprintf(stderr, "freeipa::Result::value() called on an error: %s\n", status.ToString().c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace detail

}  // namespace freeipa
