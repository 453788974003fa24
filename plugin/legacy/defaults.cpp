/*
 * Finds an attribute's default and converts field values to an attribute's type in two ways.
 * ConvertStrictly yields a Terraform value and accepts few spellings; ConvertLeniently yields a
 * field value and goes through text, so a scalar of another type is parsed as if it had been
 * written out. Both report failure as an error and not as a nil.
 */
#include "plugin/legacy/defaults.h"

#include <charconv>

#include "plugin/strconv/parse_bool.h"
#include "plugin/value/go_text.h"

namespace legacy {

namespace {

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts are needed because tolower is undefined for a negative char, which a byte above
    // 127 can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string ScalarText(const FieldValue& v) {
  if (v.is_bool()) return v.as_bool() ? "true" : "false";
  if (v.is_int()) return std::to_string(v.as_int());
  return v.as_string();
}

}  // namespace

tf::Result<FieldValue> ResolveDefault(const Attribute& attribute) {
  // A static default wins even when a function is set; the function then does not run.
  if (!attribute.default_value.is_nil()) return attribute.default_value;
  if (attribute.default_func) return attribute.default_func();
  return FieldValue();
}

tf::Result<tf::Value> ConvertStrictly(const FieldValue& v, ValueType type) {
  // Lists are settled before the switch, in both directions, so its cases deal with single values.
  if (type == ValueType::kStringList) {
    if (!v.is_list()) return tf::Error("list of string required");
    return ToValue(v, type);
  }
  if (v.is_list()) return tf::Error(type == ValueType::kString ? "string required" : "a value of that type is required");
  switch (type) {
    case ValueType::kString:
      return tf::Value::StringVal(ScalarText(v));
    case ValueType::kBool: {
      if (v.is_bool()) return tf::Value::BoolVal(v.as_bool());
      if (!v.is_string()) return tf::Error("a bool is required");
      const std::string& s = v.as_string();
      if (s == "true" || s == "1") return tf::Value::BoolVal(true);
      if (s == "false" || s == "0") return tf::Value::BoolVal(false);
      // "True" or "FALSE" still fails; these branches only add a hint on the spelling that works.
      if (EqualsIgnoringCase(s, "true")) return tf::Error("a bool is required; to convert from string, use lowercase \"true\"");
      if (EqualsIgnoringCase(s, "false")) {
        return tf::Error("a bool is required; to convert from string, use lowercase \"false\"");
      }
      return tf::Error("a bool is required");
    }
    case ValueType::kInt: {
      if (v.is_int()) return tf::Value::NumberVal(tf::Number(v.as_int()));
      if (!v.is_string()) return tf::Error("a number is required");
      std::optional<tf::Number> n = tf::Number::Parse(v.as_string());
      // An infinity can come out of the parse as a number, but it is refused like any other bad
      // text.
      if (!n || n->is_infinity()) return tf::Error("a number is required");
      return tf::Value::NumberVal(*n);
    }
    case ValueType::kStringList:
      break;
  }
  return tf::Error("unsupported attribute type");
}

tf::Result<FieldValue> ConvertLeniently(const FieldValue& v, ValueType type) {
  // A value already of the right type is returned untouched, which is also the one way a list gets
  // through; a nil goes on to the parsing below.
  if (TypeOf(v) == type && !v.is_nil()) return v;
  const std::string text = ScalarText(v);
  switch (type) {
    case ValueType::kString:
      return FieldValue(text);
    case ValueType::kBool: {
      // An int 0, for example, becomes the text "0" and then reads as false.
      if (std::optional<bool> b = plugin::strconv::ParseBool(text)) return FieldValue(*b);
      return tf::Error("strconv.ParseBool: parsing " + tf::GoQuote(text) + ": invalid syntax");
    }
    case ValueType::kInt: {
      int64_t n = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      // from_chars stops at the first character it cannot use: "12a" gives 12 with no error code,
      // so the end must be checked as well. Empty text and overflow set the error code.
      if (ec != std::errc() || end != text.data() + text.size()) {
        return tf::Error("strconv.ParseInt: parsing " + tf::GoQuote(text) + ": invalid syntax");
      }
      return FieldValue(n);
    }
    case ValueType::kStringList:
      break;
  }
  return tf::Error("a list default cannot be read from text");
}

}  // namespace legacy
