// Short spellings of values for tests, one set for every test in the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/value/value.h"

namespace tf::testing {

inline Value S(std::string s) { return Value::StringVal(std::move(s)); }
inline Value B(bool b) { return Value::BoolVal(b); }
inline Value N(int64_t n) { return Value::NumberVal(Number(n)); }
// A list of strings.
inline Value L(const std::vector<std::string>& items) { return Value::StringList(items); }
// A set of strings.
inline Value Texts(const std::vector<std::string>& items) {
  std::vector<Value> out;
  for (const auto& i : items) out.push_back(S(i));
  return Value::SetVal(Type::String(), out);
}
inline Value NullList() { return Value::Null(Type::List(Type::String())); }
inline Value UnknownText() { return Value::Unknown(Type::String()); }

}  // namespace tf::testing
