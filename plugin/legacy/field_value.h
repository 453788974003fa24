// FieldValue: an attribute's value as resource callbacks see it. Null does
// not exist here: an attribute that is not there reads as its type's zero.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "plugin/value/result.h"
#include "plugin/value/value.h"

namespace legacy {

// The kinds of attribute the toolkit offers.
enum class ValueType { kString, kBool, kInt, kStringList };

class FieldValue {
 public:
  // Nil: what a key outside the attribute map reads as.
  FieldValue() = default;
  FieldValue(const char* s) : v_(std::string(s)) {}  // NOLINT: implicit on purpose
  FieldValue(std::string s) : v_(std::move(s)) {}    // NOLINT
  FieldValue(bool b) : v_(b) {}                      // NOLINT
  FieldValue(int v) : v_(static_cast<int64_t>(v)) {}  // NOLINT
  FieldValue(int64_t v) : v_(v) {}                   // NOLINT
  FieldValue(std::vector<std::string> list) : v_(std::move(list)) {}  // NOLINT

  static FieldValue Zero(ValueType type);

  bool is_nil() const { return v_.index() == 0; }
  bool is_string() const { return std::holds_alternative<std::string>(v_); }
  bool is_bool() const { return std::holds_alternative<bool>(v_); }
  bool is_int() const { return std::holds_alternative<int64_t>(v_); }
  bool is_list() const { return std::holds_alternative<std::vector<std::string>>(v_); }
  // Accessors give the zero value for any other kind.
  const std::string& as_string() const;
  bool as_bool() const;
  int64_t as_int() const;
  const std::vector<std::string>& as_list() const;

  bool is_zero() const;
  // Go's name of the held kind, for conversion messages: "string", "bool", "int", "[]string", "nil".
  std::string kind_name() const;

  friend bool operator==(const FieldValue&, const FieldValue&) = default;

 private:
  std::variant<std::monostate, std::string, bool, int64_t, std::vector<std::string>> v_;
};

tf::Type WireType(ValueType type);
ValueType TypeOf(const FieldValue& v);  // nil counts as a string

// A known value of the attribute's wire type (null stays null; a list
// element that is null or unknown becomes "").
FieldValue FromValue(const tf::Value& v, ValueType type);
tf::Value ToValue(const FieldValue& v, ValueType type);

// The text a value has in a state's string map: "" for null, "true",
// "12", the text itself. Two values with the same text make no change.
std::string FlatText(const tf::Value& v);

}  // namespace legacy
