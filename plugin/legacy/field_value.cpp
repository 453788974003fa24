/*
 * Holds the conversions between FieldValue, which callbacks use, and tf::Value, which can also be
 * null or unknown. FromValue folds both of those into the type's zero and ToValue gives back a
 * known value, so a round trip turns a null into a zero. Code that must tell the two apart has to
 * look at the tf::Value or at whether an entry exists.
 */
#include "plugin/legacy/field_value.h"

namespace legacy {

namespace {

// The accessors return references, so the fallback for a value of another kind must outlive the
// call.
const std::string kEmptyString;
const std::vector<std::string> kEmptyList;

}  // namespace

FieldValue FieldValue::Zero(ValueType type) {
  switch (type) {
    case ValueType::kString: return FieldValue(std::string());
    case ValueType::kBool: return FieldValue(false);
    case ValueType::kInt: return FieldValue(int64_t{0});
    case ValueType::kStringList: return FieldValue(std::vector<std::string>());
  }
  return {};
}

const std::string& FieldValue::as_string() const {
  const auto* s = std::get_if<std::string>(&v_);
  return s ? *s : kEmptyString;
}
bool FieldValue::as_bool() const {
  const auto* b = std::get_if<bool>(&v_);
  return b && *b;
}
int64_t FieldValue::as_int() const {
  const auto* i = std::get_if<int64_t>(&v_);
  return i ? *i : 0;
}
const std::vector<std::string>& FieldValue::as_list() const {
  const auto* l = std::get_if<std::vector<std::string>>(&v_);
  return l ? *l : kEmptyList;
}

// A list counts as zero by length alone: [""] is not zero.
bool FieldValue::is_zero() const {
  if (is_nil()) return true;
  if (is_string()) return as_string().empty();
  if (is_bool()) return !as_bool();
  if (is_int()) return as_int() == 0;
  return as_list().empty();
}

std::string FieldValue::kind_name() const {
  if (is_nil()) return "nil";
  if (is_string()) return "string";
  if (is_bool()) return "bool";
  if (is_int()) return "int";
  return "[]string";
}

tf::Type WireType(ValueType type) {
  switch (type) {
    case ValueType::kString: return tf::Type::String();
    case ValueType::kBool: return tf::Type::Bool();
    case ValueType::kInt: return tf::Type::Number();
    case ValueType::kStringList: return tf::Type::List(tf::Type::String());
  }
  return tf::Type::Dynamic();
}

ValueType TypeOf(const FieldValue& v) {
  if (v.is_bool()) return ValueType::kBool;
  if (v.is_int()) return ValueType::kInt;
  if (v.is_list()) return ValueType::kStringList;
  return ValueType::kString;
}

FieldValue FromValue(const tf::Value& v, ValueType type) {
  if (v.is_null() || !v.is_known()) return FieldValue::Zero(type);
  switch (type) {
    case ValueType::kString: return FieldValue(v.as_string());
    case ValueType::kBool: return FieldValue(v.as_bool());
    case ValueType::kInt: {
      // A number that is not an int64 goes through a double, and the cast cuts off its fraction:
      // 2.5 becomes 2.
      const tf::Number& n = v.as_number();
      return FieldValue(n.is_int64() ? n.int64_value() : static_cast<int64_t>(n.to_double()));
    }
    case ValueType::kStringList: {
      std::vector<std::string> items;
      // An unknown element becomes "" instead of being skipped, so the length and the positions of
      // the others hold.
      for (const tf::Value& e : v.elements()) items.push_back(e.is_known() ? e.as_string() : std::string());
      return FieldValue(std::move(items));
    }
  }
  return {};
}

// The type picks the accessor, whatever kind v holds: a nil, or a string passed with kInt, comes
// out as a known 0, not as an error or a null.
tf::Value ToValue(const FieldValue& v, ValueType type) {
  switch (type) {
    case ValueType::kString: return tf::Value::StringVal(v.as_string());
    case ValueType::kBool: return tf::Value::BoolVal(v.as_bool());
    case ValueType::kInt: return tf::Value::NumberVal(tf::Number(v.as_int()));
    case ValueType::kStringList: return tf::Value::StringList(v.as_list());
  }
  return tf::Value();
}

// Lists and unknown values also give "", so this text cannot tell two lists apart; callers compare
// them element by element.
std::string FlatText(const tf::Value& v) {
  if (v.is_null() || !v.is_known()) return "";
  if (v.type() == tf::Type::String()) return v.as_string();
  if (v.type() == tf::Type::Bool()) return v.as_bool() ? "true" : "false";
  if (v.type() == tf::Type::Number()) return v.as_number().to_string();
  return "";
}

}  // namespace legacy
