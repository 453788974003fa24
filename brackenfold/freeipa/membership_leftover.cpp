// What a refresh finds left to settle on a parent that keeps external
// values: a name the parent holds in some form, but not as what it stands
// for now, stays in sight until an apply settles it.
#include <string>

#include "brackenfold/freeipa/membership_resource.h"
#include "freeipa/value_ownership.h"

namespace brackenfold::membership_detail {

bool MembershipResource::FormsLeft(NameKeys& keys, std::string_view attribute, const MemberLists& held, size_t i,
                                   const std::string& name, Texts& leftover) const {
  // A short host name of several hosts without a record may stand for any
  // of them: the read fails with FreeIPA's answer instead (NotHeld).
  if (!type_.commands.keeps_external || keys.Ambiguous(type_.kinds[i], name)) return false;
  const auto forms = keys.FormsHeld(attribute, ListOf(i), name, HeldOf(held, i));
  for (const auto& form : forms) AddDescribed(leftover, form.Describe(ListOf(i)));
  return !forms.empty();
}

void MembershipResource::StaleOf(NameKeys& keys, std::string_view attribute, const MemberLists& held, size_t i,
                                 const std::string& name, Texts& leftover, Texts& unreachable) const {
  if (!type_.commands.keeps_external) return;
  const auto recorded = keys.Recorded(attribute, ListOf(i), name);
  if (!recorded) return;
  const auto value = keys.Value(attribute, ListOf(i), name, nullptr);
  if (!value || *value == *recorded || !HeldOf(held, i).Holds(ListOf(i), *recorded)) return;
  keys.KeepRecorded(attribute, name);
  // Listed only while a request can take it off: the update would send
  // nothing for it otherwise.
  std::vector<freeipa::NameList> lists;
  std::vector<freeipa::HeldList> shown;
  for (size_t j = 0; j < type_.kinds.size(); ++j) {
    lists.push_back(ListOf(j));
    shown.push_back(HeldOf(held, j));
  }
  const bool delattr = static_cast<bool>(type_.commands.remove_external_hosts);
  const bool reaches = freeipa::RemovalReaches(lists, shown, {i, *recorded}, delattr);
  AddDescribed(reaches ? leftover : unreachable, recorded->Describe(ListOf(i)));
}

bool MembershipResource::BesideAHeldName(NameKeys& keys, const MembershipModel& state, const MemberLists& held,
                                         size_t i, const freeipa::NameValue& value) const {
  if (!value.external) return false;
  for (size_t j = 0; j < type_.kinds.size(); ++j) {
    if (ExternalAttribute(j).empty() || ExternalAttribute(j) != ExternalAttribute(i)) continue;
    const std::string_view attribute = type_.kinds[j].list;
    for (const auto& name : state.List(j).ValueStrings()) {
      if (freeipa::NameValue::External(type_.kinds[j].ipa_kind, name).key != value.key) continue;
      // The resource's own value of the name is still to go.
      const auto recorded = keys.Recorded(attribute, ListOf(j), name);
      if (recorded && recorded->external && recorded->key == value.key) return false;
      if (HoldsName(keys, attribute, held, j, name)) return true;
    }
  }
  return false;
}

}  // namespace brackenfold::membership_detail
