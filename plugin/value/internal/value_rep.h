// Storage behind tf::Value; shared by the value sources only.
#pragma once

#include "plugin/value/value.h"

namespace tf {

struct Value::Rep {
  enum class State { kNull, kUnknown, kKnown };

  Type type;
  State state = State::kNull;
  bool wholly_known = false;
  Refinements refinements;
  bool boolean = false;
  Number number;
  std::string string;
  std::vector<Value> elements;
  std::map<std::string, Value> entries;
};

// Orders set elements as cty iterates them and drops duplicates.
void CanonicalizeSet(const Type& element, std::vector<Value>& elements);

}  // namespace tf
