#include "freeipa/server_answered.h"

#include <string>
#include <string_view>

namespace freeipa {

bool ServerAnswered(const Status& failure) {
  // The texts the client and its transport give a call that got no reply.
  static constexpr std::string_view kUnanswered[] = {
      "Post \"", "unexpected http status code: ", "renewed login failed: ", "reqArgs cannot be nil"};
  const std::string text = failure.ToString();
  for (std::string_view prefix : kUnanswered) {
    if (text.starts_with(prefix)) return false;
  }
  return true;
}

}  // namespace freeipa
