// Configured zeros: a 0 the configuration set on an integer, which a
// resource sends (GetOkExists) and FreeIPA stores as a value of its own (an
// order 0, a TTL 0), and which the legacy SDK's null-versus-zero
// equivalence cannot tell from no value. An apply that succeeds keeps their
// names in the private state, until the next apply: the plan then takes out
// a configured 0 the configuration dropped, and a refresh forgets a 0 in the
// state that no configuration set (one a release without this record wrote
// for a value taken out), so that a configured 0 is sent again. A false is
// left to the SDK's rules: FreeIPA keeps no flag apart from false, and a
// removed true already sends false.
#pragma once

#include <string>

#include "plugin/legacy/diff.h"
#include "plugin/legacy/schema.h"
#include "plugin/value/result.h"

namespace legacy {

// An int attribute without a default: its configured 0 is a value of its
// own. (A defaulted one is never null in a configuration; a kept one's 0
// sets nothing; a computed one is never configured.)
bool ZeroIsAValue(const Attribute& a);

// The names of the attributes whose configured value is a known zero.
AttributeNames ConfiguredZeros(const AttributeMap& schema, const AttributeValues& config);

// The names kept in private bytes; none for bytes without them. Bytes that
// are not JSON are an error.
tf::Result<AttributeNames> ReadConfiguredZeros(const std::string& private_state);

// `private_state` (JSON, or empty) with `names` kept, or without the key
// when there are none; "null" and empty bytes stay as they are then.
tf::Result<std::string> WithConfiguredZeros(const std::string& private_state, const AttributeNames& names);

// Takes out of the diff each configured zero of `configured` (a prior
// plan's or apply's record) that the prior state still holds and the new
// values leave null: a removal, as of any other value.
void AddZeroRemovals(const AttributeMap& schema, const AttributeValues& prior, const AttributeValues& next,
                     const AttributeNames& configured, ResourceDiff& diff);

// The state's zeros of ZeroIsAValue attributes not among `configured`
// become null.
AttributeValues WithoutUnconfiguredZeros(const AttributeMap& schema, AttributeValues state,
                                         const AttributeNames& configured);

}  // namespace legacy
