#include "freeipa/server_answered.h"

namespace freeipa {

bool ServerAnswered(const Status& failure) {
  return failure.kind() == Status::Kind::kServerError || failure.kind() == Status::Kind::kUnreadableReply;
}

}  // namespace freeipa
