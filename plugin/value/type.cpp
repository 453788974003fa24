/*
 * Builds, inspects, compares and prints Terraform types. A type is a kind plus, for compound
 * kinds, a Detail that its factory fills once and then shares as const, so copies are cheap and
 * cannot affect each other. The accessors return empty parts when the kind does not match, and the
 * recursive operations are built on them.
 */
#include "plugin/value/type.h"

#include "plugin/value/go_text.h"

namespace tf {

// Holds Type members by value, so a Type can refer to it only through a pointer. Each kind uses
// its own part: collections the element, objects the attributes and optional names, tuples the
// list.
struct Type::Detail {
  Type element;
  std::map<std::string, Type> attributes;
  std::set<std::string> optional;
  std::vector<Type> tuple;
};

namespace {

// The static object outlives every caller, which lets accessors return references even when a type
// has no such part.
const Type::Detail& EmptyDetail() {
  static const Type::Detail kEmpty;
  return kEmpty;
}

}  // namespace

Type Type::List(Type element) {
  Type t(Kind::kList);
  // The initialiser is positional (element, attributes, optional, tuple), so reordering Detail's
  // fields means changing every factory.
  t.detail_ = std::make_shared<const Detail>(Detail{std::move(element), {}, {}, {}});
  return t;
}

Type Type::Set(Type element) {
  Type t(Kind::kSet);
  t.detail_ = std::make_shared<const Detail>(Detail{std::move(element), {}, {}, {}});
  return t;
}

Type Type::Map(Type element) {
  Type t(Kind::kMap);
  t.detail_ = std::make_shared<const Detail>(Detail{std::move(element), {}, {}, {}});
  return t;
}

Type Type::Object(std::map<std::string, Type> attributes, std::set<std::string> optional) {
  // Optional names that match no attribute are dropped, since they would otherwise affect equality
  // and the JSON. With attributes {a} and optional {a, b}, only a stays optional.
  for (auto it = optional.begin(); it != optional.end();) {
    // erase() invalidates the iterator, so the loop continues from the one it returns.
    it = attributes.count(*it) ? std::next(it) : optional.erase(it);
  }
  Type t(Kind::kObject);
  t.detail_ = std::make_shared<const Detail>(
      Detail{Type(), std::move(attributes), std::move(optional), {}});
  return t;
}

Type Type::Tuple(std::vector<Type> elements) {
  Type t(Kind::kTuple);
  t.detail_ = std::make_shared<const Detail>(Detail{Type(), {}, {}, std::move(elements)});
  return t;
}

bool Type::is_primitive() const {
  return kind_ == Kind::kString || kind_ == Kind::kNumber || kind_ == Kind::kBool;
}

bool Type::is_collection() const {
  return kind_ == Kind::kList || kind_ == Kind::kSet || kind_ == Kind::kMap;
}

// Looks at every depth: a list of objects with one dynamic attribute counts as dynamic.
bool Type::has_dynamic() const {
  switch (kind_) {
    case Kind::kDynamic:
      return true;
    case Kind::kList:
    case Kind::kSet:
    case Kind::kMap:
      return element_type().has_dynamic();
    case Kind::kObject:
      for (const auto& [name, t] : attribute_types()) {
        if (t.has_dynamic()) return true;
      }
      return false;
    case Kind::kTuple:
      for (const auto& t : tuple_element_types()) {
        if (t.has_dynamic()) return true;
      }
      return false;
    default:
      return false;
  }
}

const Type& Type::element_type() const {
  // The kind is tested first, so detail_ is dereferenced only for kinds whose factory has set it.
  return is_collection() ? detail_->element : EmptyDetail().element;
}

const std::map<std::string, Type>& Type::attribute_types() const {
  return is_object() ? detail_->attributes : EmptyDetail().attributes;
}

// Gives null both for a missing name and for a type that is not an object. The pointer leads into
// the shared detail, so it must not outlive the last Type holding that detail.
const Type* Type::attribute_type(const std::string& name) const {
  const auto& attrs = attribute_types();
  auto it = attrs.find(name);
  return it == attrs.end() ? nullptr : &it->second;
}

const std::set<std::string>& Type::optional_attributes() const {
  return is_object() ? detail_->optional : EmptyDetail().optional;
}

const std::vector<Type>& Type::tuple_element_types() const {
  return is_tuple() ? detail_->tuple : EmptyDetail().tuple;
}

// Collections spell out their element, as in "list of map of string", but objects and tuples are
// named without their contents.
std::string Type::friendly_name() const {
  switch (kind_) {
    case Kind::kString:
      return "string";
    case Kind::kNumber:
      return "number";
    case Kind::kBool:
      return "bool";
    case Kind::kDynamic:
      return "dynamic";
    case Kind::kList:
      return "list of " + element_type().friendly_name();
    case Kind::kSet:
      return "set of " + element_type().friendly_name();
    case Kind::kMap:
      return "map of " + element_type().friendly_name();
    case Kind::kObject:
      return "object";
    case Kind::kTuple:
      return "tuple";
  }
  return "dynamic";
}

// Writes the compact form recursively, for example ["list","string"]. Attributes come out in name
// order because they sit in a sorted map, so equal types give identical text.
std::string Type::to_json() const {
  switch (kind_) {
    case Kind::kString:
      return "\"string\"";
    case Kind::kNumber:
      return "\"number\"";
    case Kind::kBool:
      return "\"bool\"";
    case Kind::kDynamic:
      return "\"dynamic\"";
    case Kind::kList:
      return "[\"list\"," + element_type().to_json() + "]";
    case Kind::kSet:
      return "[\"set\"," + element_type().to_json() + "]";
    case Kind::kMap:
      return "[\"map\"," + element_type().to_json() + "]";
    case Kind::kObject: {
      std::string out = "[\"object\",{";
      bool first = true;
      for (const auto& [name, t] : attribute_types()) {
        if (!first) out += ',';
        first = false;
        AppendGoJsonString(out, name);
        out += ':';
        out += t.to_json();
      }
      out += '}';
      // The third array member appears only when something is optional: a number a and an optional
      // string b give ["object",{"a":"number","b":"string"},["b"]].
      if (!optional_attributes().empty()) {
        out += ",[";
        // The flag is still false from the attribute loop; without the reset the list would open
        // with a comma.
        first = true;
        for (const auto& name : optional_attributes()) {
          if (!first) out += ',';
          first = false;
          AppendGoJsonString(out, name);
        }
        out += ']';
      }
      return out + "]";
    }
    case Kind::kTuple: {
      std::string out = "[\"tuple\",[";
      bool first = true;
      for (const auto& t : tuple_element_types()) {
        if (!first) out += ',';
        first = false;
        out += t.to_json();
      }
      return out + "]]";
    }
  }
  return "\"dynamic\"";
}

bool operator==(const Type& a, const Type& b) {
  if (a.kind_ != b.kind_) return false;
  // Copies share one detail, so they compare equal without walking the tree. Types built
  // separately go on to the comparison by content.
  if (a.detail_ == b.detail_) return true;
  switch (a.kind_) {
    case Type::Kind::kList:
    case Type::Kind::kSet:
    case Type::Kind::kMap:
      return a.element_type() == b.element_type();
    case Type::Kind::kObject:
      // Optionality is part of the type: the same attributes with different optional names are
      // unequal.
      return a.attribute_types() == b.attribute_types() &&
             a.optional_attributes() == b.optional_attributes();
    case Type::Kind::kTuple:
      return a.tuple_element_types() == b.tuple_element_types();
    // The remaining kinds have no parts, so matching kinds are enough.
    default:
      return true;
  }
}

}  // namespace tf
