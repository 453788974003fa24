/*
 * Ties a membership type's kinds to the model's fixed slots by row, and checks configured names
 * over the same rows so that a fault is reported under the single or list attribute holding it.
 */
#include "brackenfold/freeipa/membership_model.h"

#include "freeipa/member_names.h"

namespace brackenfold::membership_detail {

Fields FieldsOf(const MembershipType& type) {
  using M = MembershipModel;
  // Indexed by the kind's row, in step with MembershipModel::Single(i) and List(i): row 1 binds
  // Single1 and List1. A type with a fourth kind would read past these arrays.
  constexpr fw::String M::*singles[] = {&M::Single0, &M::Single1, &M::Single2};
  constexpr fw::List M::*lists[] = {&M::List0, &M::List1, &M::List2};
  Fields out{{"id", &M::Id}, {"name", &M::Name}, {"identifier", &M::Identifier}};
  for (size_t i = 0; i < type.kinds.size(); ++i) {
    out.push_back({type.kinds[i].single, singles[i]});
    out.push_back({type.kinds[i].list, lists[i]});
  }
  if (type.commands.keeps_external) out.push_back({kLeftoverFormsKey, &M::Leftover});
  return out;
}

// Stops at the first hit, by row and with the single before its list; nullopt when there is none.
std::optional<std::string> EmptyMember(const MembershipType& type, const MembershipModel& m) {
  for (size_t i = 0; i < type.kinds.size(); ++i) {
    const fw::String& single = m.Single(i);
    if (single.IsKnown() && single.ValueString().empty()) return std::string(type.kinds[i].single);
    for (const auto& element : m.List(i).Elements()) {
      // An element still unknown is passed over, since it has no text to judge yet.
      if (element.IsKnown() && element.ValueString().empty()) return std::string(type.kinds[i].list);
    }
  }
  return std::nullopt;
}

// Gathers each refusal instead of stopping: two refused names in one list give two pairs with the
// same attribute.
std::vector<std::pair<std::string, std::string>> MembersRefused(const MembershipType& type, const MembershipModel& m) {
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t i = 0; i < type.kinds.size(); ++i) {
    const std::string_view kind = type.kinds[i].ipa_kind;
    auto check = [&](std::string_view attribute, const std::string& name) {
      if (auto why = freeipa::MemberNameRefusal(kind, name); !why.empty()) out.emplace_back(attribute, why);
    };
    if (m.Single(i).IsKnown() && !m.Single(i).IsNull()) check(type.kinds[i].single, m.Single(i).ValueString());
    for (const auto& element : m.List(i).Elements()) {
      if (element.IsKnown() && !element.IsNull()) check(type.kinds[i].list, element.ValueString());
    }
  }
  return out;
}

std::string EmptyMemberError(const std::string& attribute) {
  return "\"" + attribute + "\" names an empty member; FreeIPA has no member without a name";
}

}  // namespace brackenfold::membership_detail
