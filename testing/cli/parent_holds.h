// What a sudo rule, an HBAC rule, a user group, a host group, a group's
// automember rule or a DNS record name holds, members, external values,
// options, expressions and record values alike, read from the simulator
// as an administrator would: each value tagged with the attribute FreeIPA
// shows it under ("ipasudorunas_user:mona", "externalhost:web5",
// "automemberinclusiveregex:uid=^a1", "arecord:10.0.0.1").
#pragma once

#include <set>
#include <string>

#include "testing/e2e/e2e_kit.h"

namespace cli {

enum class Parent { kSudoRule, kHbacRule, kGroup, kHostgroup, kAutomemberRule, kDnsRecord };

// The zone of every DNS record name a test's parents are.
inline constexpr const char* kDnsZone = "example.test";

using Holding = std::set<std::string>;

// A show that fails gives one value saying why; a DNS record name that is
// not there holds nothing.
Holding ParentHolds(const e2e::Sim& sim, Parent parent, const std::string& name);

// "[a b c]", for messages.
std::string Describe(const Holding& values);

// The values of `wanted` that `held` lacks, and those of `held` that
// neither `wanted` nor `allowed` names.
Holding Missing(const Holding& held, const Holding& wanted);
Holding Unexpected(const Holding& held, const Holding& wanted, const Holding& allowed);

}  // namespace cli
