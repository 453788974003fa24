// The host types' list attributes against what the server holds.
#pragma once

#include <optional>
#include <vector>

#include "brackenfold/freeipa/convert.h"
#include "freeipa/json.h"
#include "plugin/framework/values.h"

namespace brackenfold {

// The server's certificates as texts. FreeIPA sends them as
// {"__base64__": ...} objects; older servers and tests send plain text.
// Anything else becomes its JSON, so no reply stops a read.
std::optional<Texts> CertificateTexts(const std::optional<std::vector<freeipa::Json>>& certs);

}  // namespace brackenfold
