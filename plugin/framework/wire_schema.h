// A framework schema as Terraform sees it.
#pragma once

#include "plugin/framework/schema.h"
#include "plugin/server/schema.h"

namespace fw {

// Markdown descriptions win over plain ones; deprecated exactly when a
// message is set; attributes sorted by name. Defaults and plan modifiers
// never reach the wire.
plugin::server::Schema WireSchema(const Schema& schema);

}  // namespace fw
