// What a destroy that failed left of a resource that owns values of one
// object apart from other resources (a sudo rule's option, an automember
// rule's expressions): the keys of its values that are no longer its own,
// because they went for certain or another resource of that apply claimed
// them (freeipa::OwnedAfterRemoval). Kept as the object's record until the
// next refresh drops them from the state, and skipped by the destroy tried
// again; nothing else is ever recorded for these resources.
#pragma once

#include <set>
#include <string>

#include "plugin/legacy/resource_data.h"

namespace quillmoss::legacyipa {

std::set<std::string> ReleasedValues(const legacy::ResourceData& d);
// Records `keys`; none takes the record out.
void KeepReleased(legacy::ResourceData& d, const std::set<std::string>& keys);

}  // namespace quillmoss::legacyipa
