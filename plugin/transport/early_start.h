// Work a provider process begins before main: mapping its start-up code in
// one go, and, when the host asked for TLS, making the per-start
// certificate. Static initialisers and main's set-up then run alongside.
// Only programs linked with the start-up order script do either; every
// program that links this keeps two malloc arenas for all its threads.
#pragma once

#include <optional>

#include "plugin/transport/certificate.h"
#include "plugin/transport/result.h"

namespace plugin::transport {

// The certificate made before main, once, waiting for it if need be; none
// if none was begun. Every way out of the process that runs exit handlers
// must call it first: OpenSSL's clean-up must not meet a thread inside it.
std::optional<Result<Certificate>> TakeEarlyCertificate();

}  // namespace plugin::transport
