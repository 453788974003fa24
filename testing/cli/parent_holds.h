// What a sudo rule, an HBAC rule, a user group or a host group holds,
// members and external values alike, read from the simulator as an
// administrator would: each value tagged with the attribute FreeIPA shows
// it under ("ipasudorunas_user:mona", "externalhost:web5").
#pragma once

#include <set>
#include <string>

#include "testing/e2e/e2e_kit.h"

namespace cli {

enum class Parent { kSudoRule, kHbacRule, kGroup, kHostgroup };

using Holding = std::set<std::string>;

// A show that fails gives one value saying why.
Holding ParentHolds(const e2e::Sim& sim, Parent parent, const std::string& name);

// "[a b c]", for messages.
std::string Describe(const Holding& values);

// The values of `wanted` that `held` lacks, and those of `held` that
// neither `wanted` nor `allowed` names.
Holding Missing(const Holding& held, const Holding& wanted);
Holding Unexpected(const Holding& held, const Holding& wanted, const Holding& allowed);

}  // namespace cli
