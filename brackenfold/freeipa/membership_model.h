// The attributes every membership type shares, as the resource reads and
// writes them, and the check that no member names nothing.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brackenfold/freeipa/membership.h"
#include "plugin/framework/data.h"

namespace brackenfold::membership_detail {

// Every membership type's attributes: the kinds' values sit in slots by
// the kind's row.
struct MembershipModel {
  fw::String Id;
  fw::String Name;
  fw::String Identifier;
  fw::String Single0, Single1, Single2;
  fw::List List0, List1, List2;
  // Types whose parent keeps external values: what a refresh found left
  // to settle ("externaluser carl"); null when nothing is.
  fw::List Leftover;

  fw::String& Single(size_t i) { return i == 0 ? Single0 : i == 1 ? Single1 : Single2; }
  const fw::String& Single(size_t i) const { return i == 0 ? Single0 : i == 1 ? Single1 : Single2; }
  fw::List& List(size_t i) { return i == 0 ? List0 : i == 1 ? List1 : List2; }
  const fw::List& List(size_t i) const { return i == 0 ? List0 : i == 1 ? List1 : List2; }
};

static_assert(kMaxMemberKinds == 3, "one slot per kind in MembershipModel");

using Fields = std::vector<fw::Field<MembershipModel>>;

// The computed attribute of types whose parent keeps external values.
inline constexpr const char* kLeftoverFormsKey = "leftover_forms";

Fields FieldsOf(const MembershipType& type);

// The attribute that names an empty member; FreeIPA would add nothing for
// it and the identifier would not read back.
std::optional<std::string> EmptyMember(const MembershipType& type, const MembershipModel& m);
std::string EmptyMemberError(const std::string& attribute);
// By attribute, why a member command would not find a known member name
// as written (freeipa::MemberNameRefusal).
std::vector<std::pair<std::string, std::string>> MembersRefused(const MembershipType& type, const MembershipModel& m);

}  // namespace brackenfold::membership_detail
