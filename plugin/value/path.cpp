/*
 * Compares path steps, derives longer or shorter paths by copying, and renders a path in two text
 * forms. Both renderers walk the steps from the root outwards and differ in how they separate and
 * label them.
 */
#include "plugin/value/path.h"

#include "plugin/value/go_text.h"

namespace tf {

bool operator==(const PathStep& a, const PathStep& b) {
  // The kind decides which field is meaningful, so index 1 and key "1" differ here before any
  // field is read.
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case PathStep::Kind::kAttribute:
    case PathStep::Kind::kElementKeyString:
      return a.name_ == b.name_;
    case PathStep::Kind::kElementKeyInt:
      return a.index_ == b.index_;
    case PathStep::Kind::kElementKeyValue:
      return a.value_ == b.value_;
  }
  return false;
}

Path Path::With(PathStep step) const {
  // Working on a copy leaves this path unchanged, so one prefix can serve as the base for several
  // children.
  Path p = *this;
  p.steps_.push_back(std::move(step));
  return p;
}

Path Path::Parent() const {
  Path p = *this;
  if (!p.steps_.empty()) p.steps_.pop_back();
  return p;
}

std::string Path::to_string() const {
  std::string out;
  for (const auto& step : steps_) {
    switch (step.kind()) {
      case PathStep::Kind::kAttribute:
        // Only attributes take a dot, and not at the start: steps l, 0, x give l[0].x.
        if (!out.empty()) out += '.';
        out += step.name();
        break;
      case PathStep::Kind::kElementKeyString:
        out += "[\"" + step.name() + "\"]";
        break;
      case PathStep::Kind::kElementKeyInt:
        out += "[" + std::to_string(step.index()) + "]";
        break;
      case PathStep::Kind::kElementKeyValue:
        out += "[Value(" + step.value().to_string() + ")]";
        break;
    }
  }
  return out;
}

std::string Path::to_step_string() const {
  std::string out;
  for (const auto& step : steps_) {
    // Here every step after the first takes a dot, elements included.
    if (!out.empty()) out += '.';
    switch (step.kind()) {
      case PathStep::Kind::kAttribute:
        out += "AttributeName(" + GoQuote(step.name()) + ")";
        break;
      case PathStep::Kind::kElementKeyString:
        out += "ElementKeyString(" + GoQuote(step.name()) + ")";
        break;
      case PathStep::Kind::kElementKeyInt:
        out += "ElementKeyInt(" + std::to_string(step.index()) + ")";
        break;
      case PathStep::Kind::kElementKeyValue:
        out += "ElementKeyValue(" + step.value().to_string() + ")";
        break;
    }
  }
  return out;
}

}  // namespace tf
