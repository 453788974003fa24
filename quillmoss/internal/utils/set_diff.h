// What to add and what to remove to turn one list, read as a set, into
// another.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace quillmoss::utils {

// Returns (added, removed): the elements of `desired` that `current` lacks
// and those of `current` that `desired` lacks, each ascending. Duplicates
// count one by one. Both inputs are sorted in place.
template <class T>
std::pair<std::vector<T>, std::vector<T>> SetDiff(std::vector<T>& current, std::vector<T>& desired) {
  std::sort(current.begin(), current.end());
  std::sort(desired.begin(), desired.end());
  std::vector<T> added, removed;
  std::size_t c = 0, d = 0;
  while (c < current.size()) {
    if (d == desired.size()) {
      removed.insert(removed.end(), current.begin() + c, current.end());
      return {std::move(added), std::move(removed)};
    }
    if (current[c] < desired[d]) {
      removed.push_back(current[c++]);
    } else if (current[c] == desired[d]) {
      ++c;
      ++d;
    } else {
      added.push_back(desired[d++]);
    }
  }
  added.insert(added.end(), desired.begin() + d, desired.end());
  return {std::move(added), std::move(removed)};
}

}  // namespace quillmoss::utils
