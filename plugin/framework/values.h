// Framework values: what a model member holds. Each is null, unknown or
// known; accessors give the empty value ("", false, 0, no elements) for
// null and unknown, so an unknown text reads as "".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/value/result.h"
#include "plugin/value/value.h"

namespace fw {

enum class ValueState { kNull, kUnknown, kKnown };

// Shared by every kind: the three states and their tests.
class ValueBase {
 public:
  bool IsNull() const { return state_ == ValueState::kNull; }
  bool IsUnknown() const { return state_ == ValueState::kUnknown; }
  bool IsKnown() const { return state_ == ValueState::kKnown; }
  ValueState state() const { return state_; }

 protected:
  ValueBase() = default;
  explicit ValueBase(ValueState state) : state_(state) {}
  ValueState state_ = ValueState::kNull;
};

class String : public ValueBase {
 public:
  String() = default;  // null
  static String Null() { return String(); }
  static String Unknown() { return String(ValueState::kUnknown, {}); }
  static String Known(std::string v) { return String(ValueState::kKnown, std::move(v)); }

  const std::string& ValueString() const { return value_; }
  // "quoted" (Go's %q), <null> or <unknown>.
  std::string ToString() const;

  static tf::Type TerraformType() { return tf::Type::String(); }
  tf::Value ToTerraform() const;
  static tf::Result<String> FromTerraform(const tf::Value& v);

  friend bool operator==(const String& a, const String& b) {
    return a.state_ == b.state_ && a.value_ == b.value_;
  }

 private:
  String(ValueState s, std::string v) : ValueBase(s), value_(std::move(v)) {}
  std::string value_;  // empty unless known
};

class Bool : public ValueBase {
 public:
  Bool() = default;
  static Bool Null() { return Bool(); }
  static Bool Unknown() { return Bool(ValueState::kUnknown, false); }
  static Bool Known(bool v) { return Bool(ValueState::kKnown, v); }

  bool ValueBool() const { return value_; }
  // True only when known and true.
  bool IsTrue() const { return IsKnown() && value_; }
  std::string ToString() const;

  static tf::Type TerraformType() { return tf::Type::Bool(); }
  tf::Value ToTerraform() const;
  static tf::Result<Bool> FromTerraform(const tf::Value& v);

  friend bool operator==(const Bool& a, const Bool& b) {
    return a.state_ == b.state_ && a.value_ == b.value_;
  }

 private:
  Bool(ValueState s, bool v) : ValueBase(s), value_(v) {}
  bool value_ = false;
};

class Int32 : public ValueBase {
 public:
  Int32() = default;
  static Int32 Null() { return Int32(); }
  static Int32 Unknown() { return Int32(ValueState::kUnknown, 0); }
  static Int32 Known(int32_t v) { return Int32(ValueState::kKnown, v); }

  int32_t ValueInt32() const { return value_; }
  std::string ToString() const;

  static tf::Type TerraformType() { return tf::Type::Number(); }
  tf::Value ToTerraform() const;
  // Fails on a number that is not a 32-bit integer (the framework's texts).
  static tf::Result<Int32> FromTerraform(const tf::Value& v);

  friend bool operator==(const Int32& a, const Int32& b) {
    return a.state_ == b.state_ && a.value_ == b.value_;
  }

 private:
  Int32(ValueState s, int32_t v) : ValueBase(s), value_(v) {}
  int32_t value_ = 0;
};

class Int64 : public ValueBase {
 public:
  Int64() = default;
  static Int64 Null() { return Int64(); }
  static Int64 Unknown() { return Int64(ValueState::kUnknown, 0); }
  static Int64 Known(int64_t v) { return Int64(ValueState::kKnown, v); }

  int64_t ValueInt64() const { return value_; }
  std::string ToString() const;

  static tf::Type TerraformType() { return tf::Type::Number(); }
  tf::Value ToTerraform() const;
  static tf::Result<Int64> FromTerraform(const tf::Value& v);

  friend bool operator==(const Int64& a, const Int64& b) {
    return a.state_ == b.state_ && a.value_ == b.value_;
  }

 private:
  Int64(ValueState s, int64_t v) : ValueBase(s), value_(v) {}
  int64_t value_ = 0;
};

// Any Terraform number, held exactly: for values no machine integer holds,
// such as 128-bit identifiers.
class Number : public ValueBase {
 public:
  Number() = default;
  static Number Null() { return Number(); }
  static Number Unknown() { return Number(ValueState::kUnknown, {}); }
  static Number Known(tf::Number v) { return Number(ValueState::kKnown, std::move(v)); }

  // Zero unless known.
  const tf::Number& ValueNumber() const { return value_; }
  // Terraform's decimal text, <null> or <unknown>.
  std::string ToString() const;

  static tf::Type TerraformType() { return tf::Type::Number(); }
  tf::Value ToTerraform() const;
  static tf::Result<Number> FromTerraform(const tf::Value& v);

  friend bool operator==(const Number& a, const Number& b) {
    return a.state_ == b.state_ && a.value_ == b.value_;
  }

 private:
  Number(ValueState s, tf::Number v) : ValueBase(s), value_(std::move(v)) {}
  tf::Number value_;
};

// A collection of texts; its elements may themselves be null or unknown
// (a configured list that refers to a value not yet known).
class StringCollection : public ValueBase {
 public:
  const std::vector<String>& Elements() const { return elements_; }
  // Each element's text, in order; a null or unknown element gives "".
  std::vector<std::string> ValueStrings() const;
  // The elements as plain texts. Fails, naming the element's index, when an
  // element is null or unknown, or when the whole collection is unknown; a
  // null collection gives no elements.
  tf::Result<std::vector<std::string>> AsStrings() const;
  // ["a","b"], <null>, <unknown>; elements in stored order.
  std::string ToString() const;

 protected:
  StringCollection() = default;
  StringCollection(ValueState s, std::vector<String> e) : ValueBase(s), elements_(std::move(e)) {}
  std::vector<String> elements_;
};

class List : public StringCollection {
 public:
  List() = default;
  static List Null() { return List(); }
  static List Unknown() { return List(ValueState::kUnknown, {}); }
  static List Known(std::vector<String> elements) { return List(ValueState::kKnown, std::move(elements)); }
  // A known list of the texts; an empty vector gives a known empty list.
  static List FromStrings(const std::vector<std::string>& items);

  static tf::Type TerraformType() { return tf::Type::List(tf::Type::String()); }
  tf::Value ToTerraform() const;
  static tf::Result<List> FromTerraform(const tf::Value& v);

  // Element by element, in order.
  friend bool operator==(const List& a, const List& b) {
    return a.state_ == b.state_ && a.elements_ == b.elements_;
  }

 private:
  List(ValueState s, std::vector<String> e) : StringCollection(s, std::move(e)) {}
};

class Set : public StringCollection {
 public:
  Set() = default;
  static Set Null() { return Set(); }
  static Set Unknown() { return Set(ValueState::kUnknown, {}); }
  static Set Known(std::vector<String> elements) { return Set(ValueState::kKnown, std::move(elements)); }
  static Set FromStrings(const std::vector<std::string>& items);

  static tf::Type TerraformType() { return tf::Type::Set(tf::Type::String()); }
  tf::Value ToTerraform() const;
  static tf::Result<Set> FromTerraform(const tf::Value& v);

  // By membership: order does not matter.
  friend bool operator==(const Set& a, const Set& b);

 private:
  Set(ValueState s, std::vector<String> e) : StringCollection(s, std::move(e)) {}
};

}  // namespace fw
