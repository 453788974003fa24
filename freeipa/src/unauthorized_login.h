// The Error for a login answered 401, from FreeIPA's rejection reason.
#pragma once

#include "freeipa/status.h"
#include "http.h"

namespace freeipa::detail {

Error unauthorizedHTTPResponseToFreeipaError(const HttpResponse& response);

}  // namespace freeipa::detail
