// tf::Value: a Terraform value of some tf::Type (cty's value model).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/value/number.h"
#include "plugin/value/type.h"

namespace tf {

struct NumberBound {
  Number value;
  bool inclusive = true;
  friend bool operator==(const NumberBound& a, const NumberBound& b) {
    return a.value == b.value && a.inclusive == b.inclusive;
  }
};

// What is already known about an unknown value. Each refinement only
// applies to some types: string_prefix to strings, number bounds to
// numbers, length bounds to lists, sets and maps; not_null to all but
// dynamic. The codecs drop refinements that do not apply.
struct Refinements {
  bool not_null = false;
  std::string string_prefix;  // empty: no prefix known
  std::optional<NumberBound> number_lower, number_upper;
  std::optional<int64_t> length_lower, length_upper;

  bool empty() const {
    return !not_null && string_prefix.empty() && !number_lower && !number_upper &&
           !length_lower && !length_upper;
  }
  friend bool operator==(const Refinements& a, const Refinements& b) {
    return a.not_null == b.not_null && a.string_prefix == b.string_prefix &&
           a.number_lower == b.number_lower && a.number_upper == b.number_upper &&
           a.length_lower == b.length_lower && a.length_upper == b.length_upper;
  }
};

// A value: null, unknown (possibly refined) or known. Immutable; copies
// share storage, so passing by value is cheap and sharing across threads
// is safe.
//
// type() is the value's own type. Where the schema says "dynamic" a known
// value carries its concrete type (as in cty), so an object decoded against
// object({a: dynamic}) has type object({a: string}) when a is a string.
//
// Collections must hold elements of their element type; null and unknown
// elements of type dynamic are retyped to it. Sets keep cty's order (strings
// by byte order, numbers by value, false before true, known before unknown
// before null, other types by a stable structural key) and drop duplicates,
// except elements that contain unknowns, which never count as equal.
class Value {
 public:
  // A null of type dynamic.
  Value();

  static Value Null(Type type);
  static Value Unknown(Type type, Refinements refinements = {});
  static Value StringVal(std::string s);
  static Value NumberVal(Number n);
  static Value BoolVal(bool b);
  static Value ListVal(Type element, std::vector<Value> elements);
  static Value SetVal(Type element, std::vector<Value> elements);
  static Value MapVal(Type element, std::map<std::string, Value> entries);
  // The object's type follows from its attributes' types.
  static Value ObjectVal(std::map<std::string, Value> attributes);
  // The same value as ObjectVal(attributes), sharing `object_type` when the
  // attributes have exactly its names and types instead of building the
  // type anew: for objects rebuilt against a schema's type.
  static Value ObjectValOfType(const Type& object_type, std::map<std::string, Value> attributes);
  static Value TupleVal(std::vector<Value> elements);
  static Value StringList(const std::vector<std::string>& items);
  static Value StringSet(const std::vector<std::string>& items);

  const Type& type() const;
  bool is_null() const;
  bool is_known() const;          // false only for unknown (refined or not)
  bool is_wholly_known() const;   // known, and no unknown anywhere inside
  const Refinements& refinements() const;  // empty unless unknown

  // Accessors return an empty value ("", 0, false, no elements) when the
  // value is null, unknown or of another kind, as the framework's accessors do.
  const std::string& as_string() const;
  const Number& as_number() const;
  bool as_bool() const;
  // Elements of a list, set or tuple (sets in their canonical order).
  const std::vector<Value>& elements() const;
  // Entries of a map, or attributes of an object, ordered by key.
  const std::map<std::string, Value>& entries() const;
  size_t length() const;  // number of elements or entries

  // An object's attribute: for a null object a null of the attribute's
  // type, for an unknown object an unknown one. nullopt if the type has no
  // such attribute.
  std::optional<Value> attribute(const std::string& name) const;
  // A copy of this object with one attribute replaced (or added). Setting an
  // attribute of a null object yields an object whose other attributes are
  // null; of an unknown object, one whose other attributes are unknown.
  Value with_attribute(const std::string& name, Value v) const;

  // The text form Terraform's framework prints: <null>, <unknown>, "quoted"
  // (Go %q), true, 12.5, ["a","b"], {"k":1}.
  std::string to_string() const;

  // Structural equality: same type and state; known values compare by
  // content (sets by membership, which their canonical order makes
  // positional). Two unknowns of the same type are equal whatever their
  // refinements.
  friend bool operator==(const Value& a, const Value& b);
  friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

  struct Rep;  // storage, private to this library

 private:
  explicit Value(std::shared_ptr<const Rep> rep) : rep_(std::move(rep)) {}
  static std::shared_ptr<const Rep> NewPlaceholder(Type type, bool null);
  // The shared null or plain unknown of a primitive or dynamic type; null
  // for other types.
  static const std::shared_ptr<const Rep>* SharedPlaceholder(const Type& type, bool null);
  std::shared_ptr<const Rep> rep_;
};

}  // namespace tf
