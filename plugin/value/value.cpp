/*
 * Builds, reads and compares immutable values held in shared Rep objects. The factories fill a
 * fresh Rep, settle its type and its wholly_known flag, and then hand it over as const. Collection
 * factories first work out the element type and retype placeholders to it, so that the stored type
 * and the elements agree. Accessors check the state before they read a content field and fall back
 * to one shared empty Rep. Changing an attribute builds a new value and leaves the old one as it
 * was.
 */
#include "plugin/value/value.h"

#include <algorithm>

#include "plugin/value/go_text.h"
#include "plugin/value/internal/value_rep.h"

namespace tf {

namespace {

using State = Value::Rep::State;

// Accessors return references, so their empty results need storage that outlives the call. This
// one instance supplies them all.
const Value::Rep& EmptyRep() {
  static const Value::Rep kEmpty;
  return kEmpty;
}

// Looks only one level down, since each element already carries a flag that covers everything
// inside it. An empty collection counts as wholly known.
bool AllWhollyKnown(const std::vector<Value>& values) {
  for (const auto& v : values) {
    if (!v.is_wholly_known()) return false;
  }
  return true;
}

bool AllWhollyKnown(const std::map<std::string, Value>& values) {
  for (const auto& [k, v] : values) {
    if (!v.is_wholly_known()) return false;
  }
  return true;
}

// Null or unknown placeholders of another type take on `t`.
Value Retyped(const Value& v, const Type& t) {
  // is_known() is also true for a null, hence the extra test. A value with content is returned
  // untouched even if its type differs from t, because only placeholders can change type without
  // changing content.
  if (v.type() == t || (v.is_known() && !v.is_null())) return v;
  return v.is_null() ? Value::Null(t) : Value::Unknown(t, v.refinements());
}

// Where the declared element type leaves something dynamic, the first
// concrete element decides, as in cty.
Type ElementTypeOf(const Type& declared, const std::vector<Value>& elements) {
  if (!declared.has_dynamic()) return declared;
  for (const auto& e : elements) {
    // Placeholders are skipped because they have no concrete content to decide the type. For a
    // declared dynamic and the elements null, 1, unknown the result is number. If no element is
    // concrete, the declared type stays.
    if (e.is_known() && !e.is_null()) return e.type();
  }
  return declared;
}

// The flag starts out true, which suits primitives. Factories whose values hold other values must
// overwrite it from their contents.
std::shared_ptr<Value::Rep> Known(Type t) {
  auto rep = std::make_shared<Value::Rep>();
  rep->type = std::move(t);
  rep->state = State::kKnown;
  rep->wholly_known = true;
  return rep;
}

}  // namespace

std::shared_ptr<const Value::Rep> Value::NewPlaceholder(Type type, bool null) {
  auto rep = std::make_shared<Rep>();
  rep->type = std::move(type);
  rep->state = null ? State::kNull : State::kUnknown;
  // A null has nothing unknown inside, so it counts as wholly known, while an unknown does not.
  rep->wholly_known = null;
  return rep;
}

// Nulls and plain unknowns of the primitive types are shared: objects
// decoded from Terraform are mostly nulls, and each would cost an
// allocation.
const std::shared_ptr<const Value::Rep>* Value::SharedPlaceholder(const Type& type, bool null) {
  // The first index is the null flag: row 0 holds the unknowns and row 1 the nulls. The columns
  // must keep the order that the switch below uses. The table is filled on the first call, and the
  // language makes sure that happens once even if threads race.
  static const std::shared_ptr<const Rep> kShared[2][4] = {
      {NewPlaceholder(Type::String(), false), NewPlaceholder(Type::Number(), false),
       NewPlaceholder(Type::Bool(), false), NewPlaceholder(Type::Dynamic(), false)},
      {NewPlaceholder(Type::String(), true), NewPlaceholder(Type::Number(), true),
       NewPlaceholder(Type::Bool(), true), NewPlaceholder(Type::Dynamic(), true)},
  };
  switch (type.kind()) {
    case Type::Kind::kString: return &kShared[null][0];
    case Type::Kind::kNumber: return &kShared[null][1];
    case Type::Kind::kBool: return &kShared[null][2];
    case Type::Kind::kDynamic: return &kShared[null][3];
    // Composite types have no entry in the table, and nullptr tells the caller to allocate a
    // placeholder instead.
    default: return nullptr;
  }
}

Value::Value() : rep_(*SharedPlaceholder(Type::Dynamic(), true)) {}

Value Value::Null(Type type) {
  if (const auto* shared = SharedPlaceholder(type, true)) return Value(*shared);
  return Value(NewPlaceholder(std::move(type), true));
}

Value Value::Unknown(Type type, Refinements refinements) {
  // A refined unknown needs its own Rep, because the shared one stands for every plain unknown of
  // its type.
  if (refinements.empty()) {
    if (const auto* shared = SharedPlaceholder(type, false)) return Value(*shared);
  }
  auto rep = std::make_shared<Rep>();
  rep->type = std::move(type);
  rep->state = State::kUnknown;
  rep->refinements = std::move(refinements);
  return Value(std::move(rep));
}

Value Value::StringVal(std::string s) {
  auto rep = Known(Type::String());
  rep->string = std::move(s);
  return Value(std::move(rep));
}

Value Value::NumberVal(Number n) {
  auto rep = Known(Type::Number());
  rep->number = std::move(n);
  return Value(std::move(rep));
}

Value Value::BoolVal(bool b) {
  auto rep = Known(Type::Bool());
  rep->boolean = b;
  return Value(std::move(rep));
}

Value Value::ListVal(Type element, std::vector<Value> elements) {
  Type et = ElementTypeOf(element, elements);
  for (auto& e : elements) e = Retyped(e, et);
  auto rep = Known(Type::List(et));
  // Must be computed before the next line moves the elements away.
  rep->wholly_known = AllWhollyKnown(elements);
  rep->elements = std::move(elements);
  return Value(std::move(rep));
}

Value Value::SetVal(Type element, std::vector<Value> elements) {
  Type et = ElementTypeOf(element, elements);
  for (auto& e : elements) e = Retyped(e, et);
  // Runs after retyping, so that ordering and duplicate removal see elements of the final type. In
  // a set declared dynamic that holds "a", a dynamic null and a string null both become string
  // nulls and collapse into one.
  CanonicalizeSet(et, elements);
  auto rep = Known(Type::Set(et));
  rep->wholly_known = AllWhollyKnown(elements);
  rep->elements = std::move(elements);
  return Value(std::move(rep));
}

Value Value::MapVal(Type element, std::map<std::string, Value> entries) {
  Type et = element;
  // The same rule as in ElementTypeOf, applied to map entries: the first concrete entry in key
  // order decides, whatever order the entries were added in.
  if (et.has_dynamic()) {
    for (const auto& [k, v] : entries) {
      if (v.is_known() && !v.is_null()) {
        et = v.type();
        break;
      }
    }
  }
  for (auto& [k, v] : entries) v = Retyped(v, et);
  auto rep = Known(Type::Map(et));
  rep->wholly_known = AllWhollyKnown(entries);
  rep->entries = std::move(entries);
  return Value(std::move(rep));
}

Value Value::ObjectVal(std::map<std::string, Value> attributes) {
  std::map<std::string, Type> types;
  for (const auto& [k, v] : attributes) types.emplace(k, v.type());
  auto rep = Known(Type::Object(std::move(types)));
  rep->wholly_known = AllWhollyKnown(attributes);
  rep->entries = std::move(attributes);
  return Value(std::move(rep));
}

Value Value::ObjectValOfType(const Type& object_type, std::map<std::string, Value> attributes) {
  const auto& types = object_type.attribute_types();
  // A type with optional names cannot be shared: the type ObjectVal builds has none, and type
  // equality compares them.
  bool same = object_type.is_object() && object_type.optional_attributes().empty() &&
              types.size() == attributes.size();
  auto t = types.begin();
  // Both maps are ordered by name, so a single pass in step can compare them. The size check above
  // keeps t in range, and the loop stops at the first mismatch.
  for (auto a = attributes.begin(); same && a != attributes.end(); ++t, ++a) {
    same = t->first == a->first && t->second == a->second.type();
  }
  if (!same) return ObjectVal(std::move(attributes));
  auto rep = Known(object_type);
  rep->wholly_known = AllWhollyKnown(attributes);
  rep->entries = std::move(attributes);
  return Value(std::move(rep));
}

Value Value::TupleVal(std::vector<Value> elements) {
  std::vector<Type> types;
  types.reserve(elements.size());
  for (const auto& e : elements) types.push_back(e.type());
  auto rep = Known(Type::Tuple(std::move(types)));
  rep->wholly_known = AllWhollyKnown(elements);
  rep->elements = std::move(elements);
  return Value(std::move(rep));
}

Value Value::StringList(const std::vector<std::string>& items) {
  std::vector<Value> elements;
  elements.reserve(items.size());
  for (const auto& s : items) elements.push_back(StringVal(s));
  return ListVal(Type::String(), std::move(elements));
}

Value Value::StringSet(const std::vector<std::string>& items) {
  std::vector<Value> elements;
  elements.reserve(items.size());
  for (const auto& s : items) elements.push_back(StringVal(s));
  return SetVal(Type::String(), std::move(elements));
}

const Type& Value::type() const { return rep_->type; }
bool Value::is_null() const { return rep_->state == State::kNull; }
bool Value::is_known() const { return rep_->state != State::kUnknown; }
bool Value::is_wholly_known() const { return rep_->wholly_known; }

const Refinements& Value::refinements() const {
  return rep_->state == State::kUnknown ? rep_->refinements : EmptyRep().refinements;
}

// A value of another kind needs no test of its own: its string field was never set, so the default
// empty string comes out. The other accessors work the same way.
const std::string& Value::as_string() const {
  return rep_->state == State::kKnown ? rep_->string : EmptyRep().string;
}

const Number& Value::as_number() const {
  return rep_->state == State::kKnown ? rep_->number : EmptyRep().number;
}

bool Value::as_bool() const { return rep_->state == State::kKnown && rep_->boolean; }

const std::vector<Value>& Value::elements() const {
  return rep_->state == State::kKnown ? rep_->elements : EmptyRep().elements;
}

const std::map<std::string, Value>& Value::entries() const {
  return rep_->state == State::kKnown ? rep_->entries : EmptyRep().entries;
}

// Maps and objects keep their contents in entries, lists, sets and tuples in elements. Null,
// unknown and primitive values give 0.
size_t Value::length() const {
  const Type& t = type();
  return t.is_map() || t.is_object() ? entries().size() : elements().size();
}

std::optional<Value> Value::attribute(const std::string& name) const {
  const Type* at = type().attribute_type(name);
  if (at == nullptr) return std::nullopt;
  if (is_null()) return Null(*at);
  if (!is_known()) return Unknown(*at);
  // at() finds the name because both object factories keep the type's attribute names and the
  // entry keys the same.
  return rep_->entries.at(name);
}

Value Value::with_attribute(const std::string& name, Value v) const {
  std::map<std::string, Value> attrs;
  if (is_known() && !is_null()) {
    // Copies the map but not the contents of its values, which go on sharing their storage.
    attrs = rep_->entries;
  } else {
    for (const auto& [k, t] : type().attribute_types()) {
      attrs.emplace(k, is_null() ? Null(t) : Unknown(t));
    }
  }
  attrs[name] = std::move(v);
  // The current type is reused if the new value has exactly the type of the attribute it replaces.
  // Otherwise, as when a number replaces a string or a name is added, a new object type is built.
  return ObjectValOfType(type(), std::move(attrs));
}

std::string Value::to_string() const {
  if (is_null()) return "<null>";
  if (!is_known()) return "<unknown>";
  switch (type().kind()) {
    case Type::Kind::kString:
      return GoQuote(rep_->string);
    case Type::Kind::kNumber:
      return rep_->number.to_string();
    case Type::Kind::kBool:
      return rep_->boolean ? "true" : "false";
    case Type::Kind::kList:
    case Type::Kind::kSet:
    case Type::Kind::kTuple: {
      std::string out = "[";
      for (size_t i = 0; i < rep_->elements.size(); ++i) {
        if (i > 0) out += ',';
        out += rep_->elements[i].to_string();
      }
      return out + "]";
    }
    case Type::Kind::kMap:
    case Type::Kind::kObject: {
      std::string out = "{";
      bool first = true;
      for (const auto& [k, v] : rep_->entries) {
        if (!first) out += ',';
        first = false;
        out += '"' + k + "\":" + v.to_string();
      }
      return out + "}";
    }
    case Type::Kind::kDynamic:
      break;
  }
  return "<unknown>";
}

bool operator==(const Value& a, const Value& b) {
  // Copies and shared placeholders point to the same Rep, so they are settled without walking any
  // contents.
  if (a.rep_ == b.rep_) return true;
  const Value::Rep& x = *a.rep_;
  const Value::Rep& y = *b.rep_;
  if (x.state != y.state || x.type != y.type) return false;
  if (x.state != State::kKnown) return true;
  // Both sides have the same type and are known from here on, so the kind of x speaks for both.
  switch (x.type.kind()) {
    case Type::Kind::kString:
      return x.string == y.string;
    case Type::Kind::kNumber:
      return x.number == y.number;
    case Type::Kind::kBool:
      return x.boolean == y.boolean;
    case Type::Kind::kList:
    case Type::Kind::kTuple:
      return x.elements == y.elements;
    case Type::Kind::kSet: {
      // Canonical order normally lines up equal sets position by position, so this cheaper
      // comparison comes first.
      if (x.elements == y.elements) return true;
      // Elements whose order keys tie may sit in insertion order.
      if (x.elements.size() != y.elements.size()) return false;
      // This search is quadratic, but it runs only for sets of equal size that differ by position.
      for (const auto& e : x.elements) {
        if (std::find(y.elements.begin(), y.elements.end(), e) == y.elements.end()) return false;
      }
      return true;
    }
    case Type::Kind::kMap:
    case Type::Kind::kObject:
      return x.entries == y.entries;
    case Type::Kind::kDynamic:
      return true;
  }
  return false;
}

}  // namespace tf
