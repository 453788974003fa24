// FreeIPA's report of the members that a member command could not change.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace freeipa {

struct failedOperation {
  std::string Name;
  std::string Reason;
};

using failedOperations = std::vector<failedOperation>;

// Flattened view: "attribute/kind" to the failed members.
struct fromRootFailedOperations : std::map<std::string, failedOperations> {
  // "%+v" of "attribute/kind/name" to reason: map[k:v ...], later entries
  // for one name win.
  std::string String() const;
};

// Membership attribute (such as member) to member kind (such as user) to
// the failed members, in the order FreeIPA sent them.
struct FailedOperations : std::map<std::string, std::map<std::string, failedOperations>> {
  fromRootFailedOperations GetFailures() const;
  // Go's "%v" form: map[member:map[group:[] user:[{m1 reason}]]].
  std::string Format() const;
};

// A member that a member command did not take, for a reason other than
// already being in the state asked for.
struct RefusedMember {
  std::string Attribute;  // membership attribute, such as member
  std::string Kind;       // member kind, such as user
  std::string Name;
  std::string Reason;
};

// The members FreeIPA refused, in report order. A member reported as
// "This entry is already a member" is where it was asked to be, so it is
// not refused.
std::vector<RefusedMember> RefusedMembers(const FailedOperations& failed);

// A member that a remove found absent: where it was asked to be. FreeIPA
// reports no code for a member, only this reason.
bool NotAMember(const RefusedMember& member);

// The report cut down to the refused members, for error texts.
FailedOperations OnlyRefused(const FailedOperations& failed);

}  // namespace freeipa
