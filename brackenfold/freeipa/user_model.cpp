#include "brackenfold/freeipa/user_model.h"

#include <algorithm>

namespace brackenfold {

std::optional<std::string> ChosenManager(const fw::String& held, const std::optional<Texts>& server) {
  if (!server || server->empty()) return std::nullopt;
  if (held.IsKnown() && std::find(server->begin(), server->end(), held.ValueString()) != server->end()) {
    return held.ValueString();
  }
  return server->front();
}

}  // namespace brackenfold
