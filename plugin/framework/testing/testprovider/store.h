// The test provider's fake backend: one JSON file per object in a
// directory, so tests can see, change and remove what the provider keeps.
#pragma once

#include <optional>
#include <string>

#include "plugin/value/result.h"

namespace fwtest {

class Store {
 public:
  explicit Store(std::string dir) : dir_(std::move(dir)) {}

  // nullopt when there is no such object.
  tf::Result<std::optional<std::string>> Get(const std::string& kind, const std::string& id) const;
  // Fails when `create` is set and the object exists already.
  tf::Result<bool> Put(const std::string& kind, const std::string& id, const std::string& json,
                       bool create) const;
  // False when there was nothing to remove.
  tf::Result<bool> Remove(const std::string& kind, const std::string& id) const;

 private:
  std::string PathOf(const std::string& kind, const std::string& id) const;
  std::string dir_;
};

}  // namespace fwtest
