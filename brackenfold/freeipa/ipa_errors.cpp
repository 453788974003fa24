/*
 * Turns the status of a FreeIPA command into a yes or no for the caller and, on failure, a
 * diagnostic. Callers can act on the bool alone, since the text is already recorded. Removing
 * values ends in the same check as deleting an object, after at most one further removal.
 */
#include "brackenfold/freeipa/ipa_errors.h"

namespace brackenfold {

void AddClientError(tf::Diagnostics& diags, std::string detail) {
  diags.add_error("Client Error", std::move(detail));
}

bool ModifySucceeded(const freeipa::Status& status, const std::string& error_detail, tf::Diagnostics& diags) {
  if (status.ok()) return true;
  if (IsEmptyModlist(status)) {
    diags.add_warning("Client Warning", status.ToString());
    return true;
  }
  AddClientError(diags, error_detail);
  return false;
}

bool DeleteSucceeded(const freeipa::Status& status, const std::string& error_detail, tf::Diagnostics& diags) {
  if (status.ok() || IsNotFound(status)) return true;
  AddClientError(diags, error_detail);
  return false;
}

bool DeleteValuesSucceeded(const freeipa::Status& status,
                           const std::function<freeipa::Result<std::vector<std::string>>()>& still_held,
                           const std::function<freeipa::Status(const std::vector<std::string>&)>& remove,
                           const std::string& error_prefix, tf::Diagnostics& diags, freeipa::Status* ended) {
  freeipa::Status outcome = status;
  if (IsAttrValueNotFound(outcome)) {
    auto left = still_held();
    if (!left.ok()) {
      // The failed read takes the place of the first status, so an object that is gone altogether
      // still counts as deleted below.
      outcome = left.status();
    } else if (left->empty()) {
      return true;
    } else {
      outcome = remove(*left);
    }
  }
  if (ended) *ended = outcome;
  return DeleteSucceeded(outcome, error_prefix + outcome.ToString(), diags);
}

}  // namespace brackenfold
