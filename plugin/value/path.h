// tf::Path: a path to an attribute or element inside a value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/value/value.h"

namespace tf {

// One step: an object attribute, a map key, a list or tuple index, or a set
// element (identified by its value; the wire's AttributePath cannot carry
// those, so protocol adapters stop a path before such a step).
class PathStep {
 public:
  enum class Kind { kAttribute, kElementKeyString, kElementKeyInt, kElementKeyValue };

  static PathStep Attribute(std::string name) { return PathStep(Kind::kAttribute, std::move(name)); }
  static PathStep ElementKeyString(std::string key) {
    return PathStep(Kind::kElementKeyString, std::move(key));
  }
  static PathStep ElementKeyInt(int64_t index) {
    PathStep s(Kind::kElementKeyInt, {});
    s.index_ = index;
    return s;
  }
  static PathStep ElementKeyValue(Value v) {
    PathStep s(Kind::kElementKeyValue, {});
    s.value_ = std::move(v);
    return s;
  }

  Kind kind() const { return kind_; }
  // Attribute name or map key.
  const std::string& name() const { return name_; }
  int64_t index() const { return index_; }
  const Value& value() const { return value_; }

  friend bool operator==(const PathStep& a, const PathStep& b);
  friend bool operator!=(const PathStep& a, const PathStep& b) { return !(a == b); }

 private:
  PathStep(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
  Kind kind_;
  std::string name_;
  int64_t index_ = 0;
  Value value_;
};

// A sequence of steps from the root of a value; empty means the root.
// Building methods return a longer copy: Path().Attribute("a").Index(0).
class Path {
 public:
  Path() = default;
  explicit Path(std::vector<PathStep> steps) : steps_(std::move(steps)) {}
  // A root attribute: the usual path of a diagnostic.
  static Path Root(std::string attribute) { return Path().Attribute(std::move(attribute)); }

  Path Attribute(std::string name) const { return With(PathStep::Attribute(std::move(name))); }
  Path Key(std::string key) const { return With(PathStep::ElementKeyString(std::move(key))); }
  Path Index(int64_t index) const { return With(PathStep::ElementKeyInt(index)); }
  Path Element(Value v) const { return With(PathStep::ElementKeyValue(std::move(v))); }
  Path With(PathStep step) const;
  Path Parent() const;  // the root's parent is the root

  bool empty() const { return steps_.empty(); }
  size_t size() const { return steps_.size(); }
  const std::vector<PathStep>& steps() const { return steps_; }

  // The framework's text form, used in diagnostic details and for sorting
  // replace paths: a.b, list[0], map["k"], set[Value("x")]; a root
  // attribute prints as its bare name, the root as "".
  std::string to_string() const;
  // The plugin library's form that prefixes decoder errors:
  // AttributeName("a").ElementKeyInt(0).ElementKeyString("k").
  std::string to_step_string() const;

  friend bool operator==(const Path& a, const Path& b) { return a.steps_ == b.steps_; }
  friend bool operator!=(const Path& a, const Path& b) { return !(a == b); }

 private:
  std::vector<PathStep> steps_;
};

}  // namespace tf
