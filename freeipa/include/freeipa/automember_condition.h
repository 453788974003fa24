// What an automember condition may send. FreeIPA's automember_add_condition
// merges the expressions it is sent with the rule's only when none of them
// is on the rule yet; when one is, it writes that list as exactly the
// expressions sent, deleting the rule's other expressions of that kind
// (other conditions' included), and still reports success.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "freeipa/record_text.h"

namespace freeipa {

// The regexes of a condition on `key` that the rule's list of their kind
// (`stored`, each "key=regex") does not hold, in order and without repeats:
// the only ones safe to send. None: the call is to be skipped.
std::vector<std::string> RegexesNotHeld(std::string_view key, const std::vector<std::string>& regexes,
                                        const OptionalTexts& stored);

// The key to hold (ClientCore::LockKey) while reading a rule and changing
// its conditions, so that two conditions of one rule never interleave;
// FreeIPA keeps rule names in lower case.
std::string AutomemberRuleLockKey(std::string_view type, std::string_view name);

// The claim keys (AutomemberClaimKey) of every expression a rule holds, its
// inclusive and exclusive lists as FreeIPA stores them ("key=regex").
std::set<std::string> HeldExpressionKeys(const OptionalTexts& inclusive, const OptionalTexts& exclusive);

}  // namespace freeipa
