// What a refresh finds left to settle on a parent that keeps external
// values: a name the parent holds in some form, but not as what it stands
// for now, stays in sight until an apply settles it.
#include <string>

#include "brackenfold/freeipa/membership_resource.h"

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
                                 const std::string& name, Texts& leftover) const {
  if (!type_.commands.keeps_external) return;
  const auto recorded = keys.Recorded(attribute, ListOf(i), name);
  if (!recorded) return;
  const auto value = keys.Value(attribute, ListOf(i), name, nullptr);
  if (!value || *value == *recorded || !HeldOf(held, i).Holds(ListOf(i), *recorded)) return;
  AddDescribed(leftover, recorded->Describe(ListOf(i)));
  keys.KeepRecorded(attribute, name);
}

}  // namespace brackenfold::membership_detail
