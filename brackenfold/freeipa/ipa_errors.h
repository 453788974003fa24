// FreeIPA's errors as the resources meet them, and the diagnostics they
// become.
#pragma once

#include <string>

#include "freeipa/status.h"
#include "plugin/value/diagnostics.h"

namespace brackenfold {

// A missing object: "NotFound" anywhere in the error's text.
bool IsNotFound(const freeipa::Status& status);
// The stricter test of the membership reads: "NotFound (4001)".
bool IsNotFound4001(const freeipa::Status& status);
// A modify that would change nothing.
bool IsEmptyModlist(const freeipa::Status& status);

// "Client Error" with `detail`.
void AddClientError(tf::Diagnostics& diags, std::string detail);

// The outcome of a mod command: "EmptyModlist" becomes the warning "Client
// Warning" and counts as success; any other failure is "Client Error" with
// `error_detail`. True when the operation goes on.
bool ModifySucceeded(const freeipa::Status& status, const std::string& error_detail, tf::Diagnostics& diags);

// The outcome of a delete command: an object that is already gone counts as
// deleted, so a destroy can finish. True when the object is gone.
bool DeleteSucceeded(const freeipa::Status& status, const std::string& error_detail, tf::Diagnostics& diags);

}  // namespace brackenfold
