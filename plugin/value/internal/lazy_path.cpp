/*
 * Turns a chain of parent-linked steps into an owned Path: ToPath climbs from the last step to the
 * root, copying names, then reverses what it collected.
 */
#include "plugin/value/internal/lazy_path.h"

#include <algorithm>
#include <vector>

namespace tf {

Path LazyPath::ToPath() const {
  std::vector<PathStep> steps;
  // The root has no parent and adds no step, so it yields an empty path.
  for (const LazyPath* p = this; p->parent_ != nullptr; p = p->parent_) {
    switch (p->kind_) {
      case PathStep::Kind::kElementKeyString:
        steps.push_back(PathStep::ElementKeyString(std::string(p->name_)));
        break;
      case PathStep::Kind::kElementKeyInt:
        steps.push_back(PathStep::ElementKeyInt(p->index_));
        break;
      default:
        steps.push_back(PathStep::Attribute(std::string(p->name_)));
        break;
    }
  }
  std::reverse(steps.begin(), steps.end());
  return Path(std::move(steps));
}

}  // namespace tf
