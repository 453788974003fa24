// A path the codecs build only when an error needs it: each step lives on
// the caller's stack and points at its parent, so walking a value costs no
// allocation per attribute.
#pragma once

#include <cstdint>
#include <string_view>

#include "plugin/value/path.h"

namespace tf {

class LazyPath {
 public:
  LazyPath() = default;  // the root

  // The step's text is referenced, not copied: it must outlive the step.
  LazyPath Attribute(std::string_view name) const { return {this, PathStep::Kind::kAttribute, name, 0}; }
  LazyPath Key(std::string_view key) const { return {this, PathStep::Kind::kElementKeyString, key, 0}; }
  LazyPath Index(int64_t index) const { return {this, PathStep::Kind::kElementKeyInt, {}, index}; }

  Path ToPath() const;
  // Lets error sites keep writing Error(message, path).
  operator Path() const { return ToPath(); }  // NOLINT(google-explicit-constructor)

 private:
  LazyPath(const LazyPath* parent, PathStep::Kind kind, std::string_view name, int64_t index)
      : parent_(parent), kind_(kind), name_(name), index_(index) {}

  const LazyPath* parent_ = nullptr;  // null only at the root
  PathStep::Kind kind_ = PathStep::Kind::kAttribute;
  std::string_view name_;
  int64_t index_ = 0;
};

}  // namespace tf
