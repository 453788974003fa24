// Unsettled values: attributes a failed update may have changed on the
// server without the apply learning what the server holds (a request whose
// reply was lost or that Ctrl-C cut, and the read after it failing too).
// The failed apply leaves each one null in the state and keeps its name in
// the private state until an apply or a read settles it: the next refresh
// takes the server's value, and a plan made without a refresh sends the
// configuration's value again, whatever the state holds.
#pragma once

#include <string>

#include "plugin/legacy/diff.h"
#include "plugin/legacy/schema.h"
#include "plugin/value/result.h"

namespace legacy {

// Whether a failed update can leave the attribute unsettled: one an update
// sends. A force_new value only changes in place as another spelling of the
// object, which the state keeps.
bool Settleable(const Attribute& a);

// The names kept in private bytes; none for bytes without them. Bytes that
// are not JSON are an error.
tf::Result<AttributeNames> ReadUnsettled(const std::string& private_state);

// `private_state` (JSON, or empty) with `names` kept, or without the key
// when there are none.
tf::Result<std::string> WithUnsettled(const std::string& private_state, const AttributeNames& names);

// Makes `diff` send the configuration's value of each unsettled attribute
// (`config` holds the configured values, defaults filled), whatever the
// state holds: the value, or, where the configuration leaves it out, its
// removal. A kept_when_removed attribute left unset sends nothing.
void AddUnsettledChanges(const AttributeMap& schema, const AttributeValues& config, const AttributeNames& unsettled,
                         ResourceDiff& diff);

// The planned value of an unsettled attribute whose state is null: as
// PlannedValue, except that a removal plans the zero value, so that
// Terraform sees the change that sends it.
tf::Value PlannedUnsettled(const AttributeDiff& diff, ValueType type);

}  // namespace legacy
