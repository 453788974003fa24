/*
 * Converts the framework's typed values to and from tf::Value and renders them as text. Each type
 * follows one pattern: null and unknown are dealt with first, and the payload is used only for a
 * known value. Reading starts in StateOf, which checks the type before the state, and a mismatch
 * comes back as an error result. List and Set hold String elements and convert them one by one
 * through String's own methods, so an element can be null or unknown by itself.
 */
#include "plugin/framework/values.h"

#include <algorithm>

#include "plugin/value/go_text.h"
#include "plugin/value/integer_conversion.h"

namespace fw {

namespace {

// Printed without quotes, while known strings are quoted, so a string that happens to hold this
// text still looks different.
constexpr const char* kNullText = "<null>";
constexpr const char* kUnknownText = "<unknown>";

tf::Error WrongType(const tf::Type& want, const tf::Value& v) {
  return tf::Error("expected " + want.friendly_name() + ", got " + v.type().friendly_name());
}

// The state of `v`, or an error when it is not of type `want`.
tf::Result<ValueState> StateOf(const tf::Value& v, const tf::Type& want) {
  // The type comes first, so a null of the wrong type is an error and not a null value.
  if (v.type() != want) return WrongType(want, v);
  if (v.is_null()) return ValueState::kNull;
  if (!v.is_known()) return ValueState::kUnknown;
  return ValueState::kKnown;
}

// Stops at the first element that is not a string. Null and unknown elements are kept as such, so
// a known collection may contain them. Call it only for a known value.
tf::Result<std::vector<String>> ElementsOf(const tf::Value& v) {
  std::vector<String> out;
  out.reserve(v.elements().size());
  for (const auto& e : v.elements()) {
    auto s = String::FromTerraform(e);
    if (!s.ok()) return s.error();
    out.push_back(std::move(*s));
  }
  return out;
}

// The reverse of ElementsOf; order and null or unknown elements are carried over.
std::vector<tf::Value> TerraformElements(const std::vector<String>& elements) {
  std::vector<tf::Value> out;
  out.reserve(elements.size());
  for (const auto& e : elements) out.push_back(e.ToTerraform());
  return out;
}

}  // namespace

std::string String::ToString() const {
  if (IsNull()) return kNullText;
  if (IsUnknown()) return kUnknownText;
  return tf::GoQuote(value_);
}

tf::Value String::ToTerraform() const {
  if (IsNull()) return tf::Value::Null(TerraformType());
  if (IsUnknown()) return tf::Value::Unknown(TerraformType());
  return tf::Value::StringVal(value_);
}

tf::Result<String> String::FromTerraform(const tf::Value& v) {
  auto state = StateOf(v, TerraformType());
  if (!state.ok()) return state.error();
  if (*state == ValueState::kKnown) return Known(v.as_string());
  // The payload is an empty filler here; the state tells null and unknown apart from a known empty
  // string.
  return String(*state, {});
}

std::string Bool::ToString() const {
  if (IsNull()) return kNullText;
  if (IsUnknown()) return kUnknownText;
  return value_ ? "true" : "false";
}

tf::Value Bool::ToTerraform() const {
  if (IsNull()) return tf::Value::Null(TerraformType());
  if (IsUnknown()) return tf::Value::Unknown(TerraformType());
  return tf::Value::BoolVal(value_);
}

tf::Result<Bool> Bool::FromTerraform(const tf::Value& v) {
  auto state = StateOf(v, TerraformType());
  if (!state.ok()) return state.error();
  if (*state == ValueState::kKnown) return Known(v.as_bool());
  // false is only a filler, so code that cares must check the state before the value.
  return Bool(*state, false);
}

std::string Int32::ToString() const {
  if (IsNull()) return kNullText;
  if (IsUnknown()) return kUnknownText;
  return std::to_string(value_);
}

tf::Value Int32::ToTerraform() const {
  if (IsNull()) return tf::Value::Null(TerraformType());
  if (IsUnknown()) return tf::Value::Unknown(TerraformType());
  // Widening to 64 bits loses nothing.
  return tf::Value::NumberVal(tf::Number(static_cast<int64_t>(value_)));
}

tf::Result<Int32> Int32::FromTerraform(const tf::Value& v) {
  auto state = StateOf(v, TerraformType());
  if (!state.ok()) return state.error();
  // Must return before as_number, as a null or unknown value has no number to read.
  if (*state != ValueState::kKnown) return Int32(*state, 0);
  // The conversion can fail even though the type is right, since a Terraform number is not limited
  // to 32-bit integers. The error is passed on and the value is not cut down.
  auto n = tf::NumberToInt32(v.as_number());
  if (!n.ok()) return n.error();
  return Known(*n);
}

std::string Int64::ToString() const {
  if (IsNull()) return kNullText;
  if (IsUnknown()) return kUnknownText;
  return std::to_string(value_);
}

tf::Value Int64::ToTerraform() const {
  if (IsNull()) return tf::Value::Null(TerraformType());
  if (IsUnknown()) return tf::Value::Unknown(TerraformType());
  return tf::Value::NumberVal(tf::Number(value_));
}

tf::Result<Int64> Int64::FromTerraform(const tf::Value& v) {
  auto state = StateOf(v, TerraformType());
  if (!state.ok()) return state.error();
  if (*state != ValueState::kKnown) return Int64(*state, 0);
  // As for Int32, a number that does not convert is an error and not a rounded value.
  auto n = tf::NumberToInt64(v.as_number());
  if (!n.ok()) return n.error();
  return Known(*n);
}

std::string Number::ToString() const {
  if (IsNull()) return kNullText;
  if (IsUnknown()) return kUnknownText;
  return value_.to_string();
}

tf::Value Number::ToTerraform() const {
  if (IsNull()) return tf::Value::Null(TerraformType());
  if (IsUnknown()) return tf::Value::Unknown(TerraformType());
  return tf::Value::NumberVal(value_);
}

// Keeps the tf::Number as it is, so unlike the integer types there is no narrowing step that could
// fail.
tf::Result<Number> Number::FromTerraform(const tf::Value& v) {
  auto state = StateOf(v, TerraformType());
  if (!state.ok()) return state.error();
  if (*state != ValueState::kKnown) return Number(*state, {});
  return Known(v.as_number());
}

// The lenient way out: it does not look at the state of the collection or its elements, and yields
// one string per element. Use AsStrings where null or unknown must be noticed.
std::vector<std::string> StringCollection::ValueStrings() const {
  std::vector<std::string> out;
  out.reserve(elements_.size());
  for (const auto& e : elements_) out.push_back(e.ValueString());
  return out;
}

// The strict counterpart of ValueStrings: plain strings cannot express null or unknown, so such an
// element fails the whole call. A null collection is not rejected; one made by FromTerraform has
// no elements and gives an empty vector.
tf::Result<std::vector<std::string>> StringCollection::AsStrings() const {
  if (IsUnknown()) {
    return tf::Error("Received unknown value, however the target type cannot handle unknown values.");
  }
  std::vector<std::string> out;
  out.reserve(elements_.size());
  for (size_t i = 0; i < elements_.size(); ++i) {
    const auto& e = elements_[i];
    // Lets the error point at the element: a null in third place is reported at index 2.
    tf::Path at = tf::Path().Index(static_cast<int64_t>(i));
    if (e.IsUnknown()) {
      return tf::Error("Received unknown value, however the target type cannot handle unknown values.", at);
    }
    if (e.IsNull()) {
      return tf::Error("Received null value, however the target type cannot handle null values.", at);
    }
    out.push_back(e.ValueString());
  }
  return out;
}

// A known "a" followed by an unknown element prints as ["a",<unknown>], with no space after the
// comma. An empty collection prints as [], which differs from the null text.
std::string StringCollection::ToString() const {
  if (IsNull()) return kNullText;
  if (IsUnknown()) return kUnknownText;
  std::string out = "[";
  for (size_t i = 0; i < elements_.size(); ++i) {
    if (i > 0) out += ',';
    out += elements_[i].ToString();
  }
  return out + "]";
}

// No items gives a known, empty list, not a null one.
List List::FromStrings(const std::vector<std::string>& items) {
  std::vector<String> elements;
  elements.reserve(items.size());
  for (const auto& s : items) elements.push_back(String::Known(s));
  return Known(std::move(elements));
}

tf::Value List::ToTerraform() const {
  if (IsNull()) return tf::Value::Null(TerraformType());
  if (IsUnknown()) return tf::Value::Unknown(TerraformType());
  // The element type is passed explicitly because an empty list has no element to take it from.
  return tf::Value::ListVal(tf::Type::String(), TerraformElements(elements_));
}

tf::Result<List> List::FromTerraform(const tf::Value& v) {
  auto state = StateOf(v, TerraformType());
  if (!state.ok()) return state.error();
  if (*state != ValueState::kKnown) return List(*state, {});
  auto elements = ElementsOf(v);
  if (!elements.ok()) return elements.error();
  return Known(std::move(*elements));
}

// As with List, no items means a known empty set.
Set Set::FromStrings(const std::vector<std::string>& items) {
  std::vector<String> elements;
  elements.reserve(items.size());
  for (const auto& s : items) elements.push_back(String::Known(s));
  return Known(std::move(elements));
}

tf::Value Set::ToTerraform() const {
  if (IsNull()) return tf::Value::Null(TerraformType());
  if (IsUnknown()) return tf::Value::Unknown(TerraformType());
  return tf::Value::SetVal(tf::Type::String(), TerraformElements(elements_));
}

tf::Result<Set> Set::FromTerraform(const tf::Value& v) {
  auto state = StateOf(v, TerraformType());
  if (!state.ok()) return state.error();
  if (*state != ValueState::kKnown) return Set(*state, {});
  auto elements = ElementsOf(v);
  if (!elements.ok()) return elements.error();
  // The elements keep the order they arrived in; comparison does not depend on it.
  return Known(std::move(*elements));
}

// Compares without regard to order, so {a, b} equals {b, a}. The state counts too: a null set
// differs from a known empty one. Every element is searched for in the other set, so the cost
// grows with the square of the size.
bool operator==(const Set& a, const Set& b) {
  if (a.state_ != b.state_ || a.elements_.size() != b.elements_.size()) return false;
  auto contains_all = [](const std::vector<String>& from, const std::vector<String>& in) {
    return std::all_of(from.begin(), from.end(),
                       [&](const String& e) { return std::find(in.begin(), in.end(), e) != in.end(); });
  };
  // One direction is not enough when elements repeat: all of {a, a} is found in {a, b}, but b is
  // not found in {a, a}.
  return contains_all(a.elements_, b.elements_) && contains_all(b.elements_, a.elements_);
}

}  // namespace fw
