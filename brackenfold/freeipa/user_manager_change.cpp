/*
 * Swaps one manager of a user for another with at most two calls, and turns each reply into a
 * single status. A call may succeed and still list refused names in its result, so both the call's
 * own status and that list are checked.
 */
#include "brackenfold/freeipa/user_manager_change.h"

#include <vector>

#include "freeipa/failed_operations.h"
#include "freeipa/member_names.h"

namespace brackenfold {

namespace {

// The managers FreeIPA refused, with its reasons. A remove that finds one
// gone is where it was asked to be.
std::string RefusedManagerNames(const freeipa::FailedOperations& failed, bool removing) {
  std::string names;
  for (const auto& m : freeipa::RefusedMembers(failed)) {
    if (removing && freeipa::NotAMember(m)) continue;
    // Two refusals read "bob: reason; eve: reason". An empty string means that no refusal counts,
    // which ManagerCallStatus takes as success.
    names += (names.empty() ? "" : "; ") + m.Name + ": " + m.Reason;
  }
  return names;
}

template <class Result>
freeipa::Status ManagerCallStatus(const std::string& context, const freeipa::Result<Result>& res, bool removing) {
  if (!res.ok()) return freeipa::Status::Wrap(context, res.status());
  std::string refused = RefusedManagerNames(res->Failed, removing);
  if (refused.empty()) return {};
  return freeipa::Status::FromText(context + ": " + refused, freeipa::Status::Kind::kServerError,
                                   freeipa::Status::Delivery::kSent);
}

}  // namespace

freeipa::Status ChangeManager(const freeipa::Client& client, const std::string& uid, const std::string& from,
                              const std::string& to) {
  // Also ends the call when both names are empty.
  if (freeipa::SameIgnoringCase(from, to)) return {};
  if (!to.empty()) {
    freeipa::UserAddManagerArgs args;
    freeipa::UserAddManagerOptionalArgs opt{.UID = uid, .User = std::vector<std::string>{to}};
    freeipa::Status added = ManagerCallStatus("adding manager " + to, client.UserAddManager(&args, &opt), false);
    // Returning here skips the remove, so the old manager stays when the new one could not be
    // added.
    if (!added.ok()) return added;
  }
  if (!from.empty()) {
    freeipa::UserRemoveManagerArgs args;
    freeipa::UserRemoveManagerOptionalArgs opt{.UID = uid, .User = std::vector<std::string>{from}};
    return ManagerCallStatus("removing manager " + from, client.UserRemoveManager(&args, &opt), true);
  }
  return {};
}

}  // namespace brackenfold
