// A parent that keeps the names it cannot find as external values (a sudo
// rule) may hold one name in two forms: the member it found and an external
// value of that spelling. FreeIPA turns only refused names into external
// values, so a name added before the directory knew it and again after is
// kept both ways. A removal takes off each form the name stands for, and
// claims each by the attribute that stores it: a sudo rule keeps unknown
// users and unknown groups in one attribute, so a name moved from the one
// kind to the other is one value.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace freeipa {

// The forms in which a parent holds one name, as the parent lists them.
struct HeldForms {
  std::vector<std::string> members;     // the members the name stands for
  std::optional<std::string> external;  // its external value, as stored
  bool any() const { return !members.empty() || external.has_value(); }
};

// The forms of `name`, of member kind `kind`: the members whose keys are
// `member_keys` (MemberNameKey of each object the name stands for; for a
// short host name, the full names of the hosts it found or finds), and the
// external value of exactly that name, compared as FreeIPA stores it.
// `held` lists what the parent holds of the kind, its members and external
// values together; `external` the external values alone.
HeldForms HeldFormsOf(std::string_view kind, std::string_view name, const std::set<std::string>& member_keys,
                      const std::vector<std::string>& held, const std::vector<std::string>& external);

// The key under which a process claims a member of `kind` whose
// MemberNameKey is `key`.
std::string MemberClaimKey(std::string_view kind, std::string_view key);
// The key under which it claims the external value of `name`, kept in the
// parent's `attribute`.
std::string ExternalClaimKey(std::string_view attribute, std::string_view kind, std::string_view name);

}  // namespace freeipa
