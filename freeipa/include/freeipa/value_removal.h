// How the values to take off a parent that keeps external values (a sudo
// rule) reach it. A remove command takes a member off by its name; a name
// it finds no member for instead takes off the external value of that
// spelling, in the kind's attribute (remove_external_post_callback). So an
// external value goes by a remove of its text under a kind that shares its
// attribute and holds no member of that name, or holds one the same
// removal takes off first. External hosts go by delattr instead: the remove
// would look a short name up as the host enrolled since.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "freeipa/name_values.h"

namespace freeipa {

struct ValueRemovalPlan {
  // By kind (the index of `lists`), the texts each remove call sends: the
  // first call, then the second, which reaches external values whose text
  // names a member the first took off.
  std::vector<std::vector<std::string>> first, second;
  // By kind, the external hosts to take off by delattr.
  std::vector<std::vector<std::string>> external_hosts;
  // By list, the one delattr of each attribute that goes empty: planned
  // where an external value no remove reaches (its text names a member of
  // every kind sharing the attribute, each staying) goes with every other
  // value the parent holds in the attribute. FreeIPA validates what such an
  // attribute is left with, and takes it only empty, so the delattr
  // carries every external value of the attribute that goes, under the
  // first list keeping it; no remove carries one.
  std::vector<std::vector<std::string>> external_delattr;
  // The indexes of `values` that nothing reaches.
  std::vector<size_t> unreachable;

  bool SendsAny() const;
};

// A value of the list `list` (an index of the lists a plan is made for).
struct ListedValue {
  size_t list;
  NameValue value;
};

// Plans the removal of `values` from a parent holding `held` (by the lists'
// index). Values the parent does not hold are left out. `delattr_hosts`:
// the parent takes external hosts off by delattr. `claimed` says which
// members another resource puts on the parent in this run: a remove that
// names one could take it off, so it never carries an external value.
using ClaimedMember = std::function<bool(size_t list, const NameValue& member)>;
ValueRemovalPlan PlanValueRemoval(const std::vector<NameList>& lists, const std::vector<HeldList>& held,
                                  const std::vector<ListedValue>& values, bool delattr_hosts,
                                  const ClaimedMember& claimed = {});

// The error for values (described) that no request reaches while a member
// of their name stays on `parent`: nothing was sent for them.
std::string UnreachedValues(const std::string& parent, const std::vector<std::string>& described);

// The members a remove may name to reach the external value `text` of list
// `list`'s attribute, by list: each list sharing the attribute, its member
// of that name. Their claims are held while the removal runs.
std::vector<ListedValue> MembersNamedLike(const std::vector<NameList>& lists, size_t list, const std::string& text);

}  // namespace freeipa
