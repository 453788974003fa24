// FreeIPA's errors as the resources meet them, and the diagnostics they
// become.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "freeipa/error_codes.h"
#include "freeipa/status.h"
#include "plugin/value/diagnostics.h"

namespace brackenfold {

// FreeIPA's codes and the questions asked of a failure are the library's.
using freeipa::IsAttrValueNotFound;
using freeipa::IsEmptyModlist;
using freeipa::IsNotFound;

// "Client Error" with `detail`.
void AddClientError(tf::Diagnostics& diags, std::string detail);

// The outcome of a mod command: "EmptyModlist" becomes the warning "Client
// Warning" and counts as success; any other failure is "Client Error" with
// `error_detail`. True when the operation goes on.
bool ModifySucceeded(const freeipa::Status& status, const std::string& error_detail, tf::Diagnostics& diags);

// The outcome of a delete command: an object that is already gone counts as
// deleted, so a destroy can finish. True when the object is gone.
bool DeleteSucceeded(const freeipa::Status& status, const std::string& error_detail, tf::Diagnostics& diags);

// The outcome of a delete that takes values off an object. AttrValueNotFound
// says some went outside Terraform: `still_held` reads which of them the
// object still holds and only those go, by `remove`; none left, or the
// object gone, counts as deleted. A failure is "Client Error" with
// `error_prefix` and the error. True when the values are gone; `ended`,
// where given, gets the last removal's status.
bool DeleteValuesSucceeded(const freeipa::Status& status,
                           const std::function<freeipa::Result<std::vector<std::string>>()>& still_held,
                           const std::function<freeipa::Status(const std::vector<std::string>&)>& remove,
                           const std::string& error_prefix, tf::Diagnostics& diags,
                           freeipa::Status* ended = nullptr);

}  // namespace brackenfold
