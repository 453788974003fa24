// Whether a failed command was answered by FreeIPA. A command whose answer
// never arrived may still have run on the server, so what it would have made
// cannot be told from what was there before.
#pragma once

#include "freeipa/status.h"

namespace freeipa {

// For the status a command method returned: true when FreeIPA answered,
// with its own error or with a reply that could not be read; false when the
// exchange failed first (no connection, a timeout, the connection lost after
// the request was sent, an HTTP status other than 200, a renewed login that
// failed, a cancellation) or nothing was sent. Decided by the status's kind.
bool ServerAnswered(const Status& failure);

// For the status a command method returned: true when FreeIPA may have run
// the command although the caller cannot tell what it did: the request went
// out (or nothing tells that it did not) and no answer was read, or the
// answer could not be read. False for an answer FreeIPA gave, and for a
// request that never left.
bool MayHaveRun(const Status& failure);

}  // namespace freeipa
