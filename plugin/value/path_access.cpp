/*
 * Reads or replaces a nested part of a value by following a path one step at a time. Reading loops
 * over GetStep, while writing recurses through SetFrom to the end of the path and rebuilds each
 * enclosing value on the way back, so the root passed in is never modified. Errors raised here
 * carry the path up to and including the step that failed.
 */
#include "plugin/value/path_access.h"

#include <algorithm>

#include "plugin/value/go_text.h"

namespace tf {

namespace {

using StepKind = PathStep::Kind;

// A placeholder child: null inside null, unknown inside unknown.
Value Placeholder(const Value& parent, const Type& t) {
  // Only null is tested, so callers must already have ruled out a known parent, which would
  // otherwise come out as unknown.
  return parent.is_null() ? Value::Null(t) : Value::Unknown(t);
}

// Takes a single step; `at` serves only to label errors. For keys, indices and set elements the
// type is checked before the null or unknown case, so a step that does not fit fails even where
// there is no content.
Result<Value> GetStep(const Value& parent, const PathStep& step, const Path& at) {
  const Type& t = parent.type();
  bool known = parent.is_known() && !parent.is_null();
  switch (step.kind()) {
    case StepKind::kAttribute: {
      // No placeholder is needed here: attribute() also answers for null and unknown objects.
      auto v = parent.attribute(step.name());
      if (!v) {
        return Error(t.is_object() ? "no attribute " + GoQuote(step.name())
                                   : "cannot access an attribute of a " + t.friendly_name(),
                     at);
      }
      return *v;
    }
    case StepKind::kElementKeyString: {
      if (!t.is_map()) return Error("cannot use a key on a " + t.friendly_name(), at);
      if (!known) return Placeholder(parent, t.element_type());
      auto it = parent.entries().find(step.name());
      if (it == parent.entries().end()) return Error("no element for key " + GoQuote(step.name()), at);
      return it->second;
    }
    case StepKind::kElementKeyInt: {
      if (!t.is_list() && !t.is_tuple()) {
        return Error("cannot use an index on a " + t.friendly_name(), at);
      }
      int64_t i = step.index();
      if (t.is_tuple()) {
        // A tuple's type fixes its length, so a bad index is refused even on an unknown tuple. A
        // list's length is not part of its type, so a null or unknown list accepts any index.
        const auto& types = t.tuple_element_types();
        if (i < 0 || static_cast<size_t>(i) >= types.size()) return Error("index out of range", at);
        if (!known) return Placeholder(parent, types[i]);
      } else if (!known) {
        return Placeholder(parent, t.element_type());
      }
      if (i < 0 || static_cast<size_t>(i) >= parent.elements().size()) {
        return Error("index out of range", at);
      }
      return parent.elements()[i];
    }
    case StepKind::kElementKeyValue: {
      if (!t.is_set()) return Error("cannot select an element of a " + t.friendly_name(), at);
      if (!known) return Placeholder(parent, t.element_type());
      const auto& elements = parent.elements();
      // Set elements have no key, so this is a linear search by whole-value equality.
      auto it = std::find(elements.begin(), elements.end(), step.value());
      if (it == elements.end()) return Error("no such set element", at);
      return *it;
    }
  }
  return Error("invalid path step", at);
}

// `i` is the step to take next, and `v` replaces the value once all steps are used up. For
// tags[0], call 0 picks tags, call 1 picks element 0 and call 2 returns `v`; then the list and the
// object around it are rebuilt.
Result<Value> SetFrom(const Value& parent, const Path& path, size_t i, Value v) {
  const auto& steps = path.steps();
  if (i == steps.size()) return v;
  const PathStep& step = steps[i];
  Path at(std::vector<PathStep>(steps.begin(), steps.begin() + static_cast<long>(i) + 1));
  const Type& t = parent.type();
  bool known = parent.is_known() && !parent.is_null();

  // Map keys bypass GetStep, which treats a missing key as an error. Here the key is added
  // instead, starting from a null element that deeper steps can build on.
  if (step.kind() == StepKind::kElementKeyString && t.is_map()) {
    auto it = parent.entries().find(step.name());
    Value child = it != parent.entries().end() ? it->second : Value::Null(t.element_type());
    auto updated = SetFrom(child, path, i + 1, std::move(v));
    if (!updated.ok()) return updated;
    // A null or unknown map starts out empty, so the result holds just the new key.
    std::map<std::string, Value> entries = known ? parent.entries() : std::map<std::string, Value>();
    entries.insert_or_assign(step.name(), std::move(*updated));
    return Value::MapVal(t.element_type(), std::move(entries));
  }

  auto child = GetStep(parent, step, at);
  if (!child.ok()) return child;
  auto updated = SetFrom(*child, path, i + 1, std::move(v));
  if (!updated.ok()) return updated;
  switch (step.kind()) {
    case StepKind::kAttribute:
      return parent.with_attribute(step.name(), std::move(*updated));
    case StepKind::kElementKeyInt: {
      // GetStep lets a null or unknown parent through with a placeholder, but there are no
      // elements to copy and assign into, so it is refused here. For a known parent, GetStep has
      // already checked the index.
      if (!known) return Error("cannot set an element of a null or unknown value", at);
      std::vector<Value> elements = parent.elements();
      elements[step.index()] = std::move(*updated);
      if (t.is_tuple()) return Value::TupleVal(std::move(elements));
      return Value::ListVal(t.element_type(), std::move(elements));
    }
    default:
      // Only set element steps get here: a key on a map returned earlier, and a key on anything
      // else failed in GetStep.
      return Error("set elements cannot be replaced by path", at);
  }
}

}  // namespace

Result<Value> GetAtPath(const Value& root, const Path& path) {
  Value current = root;
  const auto& steps = path.steps();
  for (size_t i = 0; i < steps.size(); ++i) {
    Path at(std::vector<PathStep>(steps.begin(), steps.begin() + static_cast<long>(i) + 1));
    auto next = GetStep(current, steps[i], at);
    if (!next.ok()) return next;
    current = std::move(*next);
  }
  return current;
}

Result<Value> SetAtPath(const Value& root, const Path& path, Value v) {
  return SetFrom(root, path, 0, std::move(v));
}

}  // namespace tf
