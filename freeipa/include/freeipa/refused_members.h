// Refused members of a member command whose reply carries the parent entry.
// Kept apart from failed_operations.h, which every generated record reads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "freeipa/failed_operations.h"
#include "freeipa/json.h"

namespace freeipa {

// As RefusedMembers(failed), with the parent entry the command returned
// (`result`). A bare name (an entry without reason) that the entry lists
// under "<attribute>_<kind>" or in the kind's external list is present as
// well: when a parent keeps unknown names as external members, FreeIPA
// reports the kind's failures as bare names, and the members that were
// there already are among them.
std::vector<RefusedMember> RefusedMembers(const FailedOperations& failed, const Json& result);
// The same, a bare name keyed by `sent_key` (kind, name) before it is looked
// for: a short host name is held only as the host the server finds for it
// (MemberKeys), which the reply alone cannot tell.
using SentMemberKey = std::function<std::string(const std::string& kind, const std::string& name)>;
std::vector<RefusedMember> RefusedMembers(const FailedOperations& failed, const Json& result,
                                          const SentMemberKey& sent_key);
FailedOperations OnlyRefused(const FailedOperations& failed, const Json& result);

// Whether the parent entry a remove command returned (`result`) still lists
// `name` of `kind` (keyed by `sent_key`) under an attribute `failed`
// reports that kind for, or in that attribute's external list: the remove
// left it there, whatever the report says of it (FreeIPA reports a name it
// looked up as another entry under that entry's name).
bool StillListed(const FailedOperations& failed, const Json& result, const std::string& kind,
                 const std::string& name, const SentMemberKey& sent_key);

}  // namespace freeipa
