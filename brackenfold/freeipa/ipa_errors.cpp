#include "brackenfold/freeipa/ipa_errors.h"

namespace brackenfold {

namespace {

bool TextHas(const freeipa::Status& status, std::string_view what) {
  return !status.ok() && status.ToString().find(what) != std::string::npos;
}

}  // namespace

bool IsNotFound(const freeipa::Status& status) { return TextHas(status, "NotFound"); }
bool IsNotFound4001(const freeipa::Status& status) { return TextHas(status, "NotFound (4001)"); }
bool IsEmptyModlist(const freeipa::Status& status) { return TextHas(status, "EmptyModlist"); }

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

}  // namespace brackenfold
