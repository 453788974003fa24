// tf::Type: Terraform's type system (cty types).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tf {

// A Terraform type. Cheap to copy; immutable once built.
//   primitives: String(), Number(), Bool()
//   Dynamic(): "any type", decided per value at run time
//   collections: List(e), Set(e), Map(e)  (map keys are always strings)
//   structural: Object({name: type}, optional names), Tuple({types})
// A default-constructed Type is Dynamic().
class Type {
 public:
  enum class Kind { kString, kNumber, kBool, kDynamic, kList, kSet, kMap, kObject, kTuple };

  Type() = default;
  static Type String() { return Type(Kind::kString); }
  static Type Number() { return Type(Kind::kNumber); }
  static Type Bool() { return Type(Kind::kBool); }
  static Type Dynamic() { return Type(Kind::kDynamic); }
  static Type List(Type element);
  static Type Set(Type element);
  static Type Map(Type element);
  // Optional attributes only matter for type constraints; names not in
  // `attributes` are ignored.
  static Type Object(std::map<std::string, Type> attributes,
                     std::set<std::string> optional = {});
  static Type Tuple(std::vector<Type> elements);

  Kind kind() const { return kind_; }
  bool is_primitive() const;
  bool is_collection() const;  // list, set or map
  bool is_dynamic() const { return kind_ == Kind::kDynamic; }
  bool is_list() const { return kind_ == Kind::kList; }
  bool is_set() const { return kind_ == Kind::kSet; }
  bool is_map() const { return kind_ == Kind::kMap; }
  bool is_object() const { return kind_ == Kind::kObject; }
  bool is_tuple() const { return kind_ == Kind::kTuple; }
  // True if Dynamic() appears anywhere in the type.
  bool has_dynamic() const;

  // Element type of a list, set or map; Dynamic() for other kinds.
  const Type& element_type() const;
  // Attributes of an object, ordered by name; empty for other kinds.
  const std::map<std::string, Type>& attribute_types() const;
  // nullptr if this is not an object or has no such attribute.
  const Type* attribute_type(const std::string& name) const;
  const std::set<std::string>& optional_attributes() const;
  // Element types of a tuple; empty for other kinds.
  const std::vector<Type>& tuple_element_types() const;

  // cty's friendly name: "string", "list of number", "map of set of bool",
  // "object", "tuple", "dynamic".
  std::string friendly_name() const;
  // Type JSON exactly as Terraform writes it: "string", ["list","string"],
  // ["object",{"a":"bool"},["a"]], ["tuple",["number"]]. To read it back,
  // see type_json.h.
  std::string to_json() const;

  friend bool operator==(const Type& a, const Type& b);
  friend bool operator!=(const Type& a, const Type& b) { return !(a == b); }

 public:
  struct Detail;  // defined with the implementation

 private:
  explicit Type(Kind kind) : kind_(kind) {}

  Kind kind_ = Kind::kDynamic;
  std::shared_ptr<const Detail> detail_;  // only for composite kinds
};

}  // namespace tf
