/*
 * Classifies a failure by whether the server replied, and by whether the command may have taken
 * effect despite it.
 */
#include "freeipa/server_answered.h"

namespace freeipa {

bool ServerAnswered(const Status& failure) {
  return failure.kind() == Status::Kind::kServerError || failure.kind() == Status::Kind::kUnreadableReply;
}

bool MayHaveRun(const Status& failure) {
  // A reply came but could not be read, so the outcome is unknown; a kServerError gives false
  // below.
  if (failure.kind() == Status::Kind::kUnreadableReply) return true;
  const bool unanswered = failure.kind() == Status::Kind::kNoAnswer || failure.kind() == Status::Kind::kCancelled;
  return unanswered && failure.delivery() != Status::Delivery::kNotSent;
}

}  // namespace freeipa
