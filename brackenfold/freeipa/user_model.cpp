/*
 * Picks one manager from the server's list, or none when the list is absent or empty.
 */
#include "brackenfold/freeipa/user_model.h"

#include <algorithm>

#include "freeipa/member_names.h"

namespace brackenfold {

std::optional<std::string> ChosenManager(const fw::String& held, const std::optional<Texts>& server) {
  if (!server || server->empty()) return std::nullopt;
  const bool kept = held.IsKnown() && std::any_of(server->begin(), server->end(), [&](const std::string& uid) {
                      return freeipa::SameIgnoringCase(uid, held.ValueString());
                    });
  // The held spelling wins: "Bob" against {"amy", "bob"} gives "Bob", while "Carl" matches nothing
  // and gives "amy".
  if (kept) return held.ValueString();
  return server->front();
}

std::optional<std::string> SoleManager(const std::optional<Texts>& server) {
  if (!server || server->size() != 1) return std::nullopt;
  return server->front();
}

}  // namespace brackenfold
