/*
 * Converts between JSON text and typed values. Decoding first parses the whole text into a
 * JsonNode tree, then Decoder walks tree and type side by side; without a schema, ImpliedType
 * derives the type from the same tree. Encoding walks value and type together and appends to one
 * string, which EncodeJson returns only on success. Each level passes down a LazyPath step, so an
 * error can name the place where it arose, and the first error ends the walk.
 */
#include "plugin/value/json_codec.h"

#include "plugin/value/internal/collection_build.h"
#include "plugin/value/go_text.h"
#include "plugin/value/internal/json_tree.h"
#include "plugin/value/internal/lazy_path.h"
#include "plugin/value/internal/type_json_node.h"

namespace tf {

namespace {

using K = JsonNode::Kind;

std::string Itos(size_t v) { return std::to_string(v); }

// Holds nothing but the options: the position in the walk is the pair of node and type that a call
// receives.
class Decoder {
 public:
  explicit Decoder(const JsonDecodeOptions& options) : options_(options) {}

  Result<Value> Decode(const JsonNode& node, const Type& type, const LazyPath& path) {
    // Null is settled before the type is looked at, so it fits any type, and a dynamic null needs
    // no wrapper object.
    if (node.kind == K::kNull) return Value::Null(type);
    switch (type.kind()) {
      case Type::Kind::kDynamic:
        return DecodeDynamic(node, path);
      case Type::Kind::kString:
        return DecodeString(node, path);
      case Type::Kind::kNumber:
        return DecodeNumber(node, path);
      case Type::Kind::kBool:
        return DecodeBool(node, path);
      case Type::Kind::kList:
      case Type::Kind::kSet: {
        if (node.kind != K::kArray) return Error("missing expected [", path);
        std::vector<Value> elements;
        elements.reserve(node.items.size());
        for (size_t i = 0; i < node.items.size(); ++i) {
          // The step from path.Index is a temporary that lives until the call returns, long enough
          // for the nested steps that point at it. An error raised below converts its step to an
          // owned Path, so it may outlive them.
          auto e = Decode(node.items[i], type.element_type(), path.Index(static_cast<int64_t>(i)));
          if (!e.ok()) return e.error();
          elements.push_back(std::move(*e));
        }
        return BuildSequence(type.kind(), type.element_type(), std::move(elements), path);
      }
      case Type::Kind::kMap: {
        if (node.kind != K::kObject) return Error("missing expected {", path);
        std::map<std::string, Value> entries;
        for (const auto& [key, item] : node.members) {
          auto e = Decode(item, type.element_type(), path.Key(key));
          if (!e.ok()) return e.error();
          // A later entry with the same key replaces the earlier one.
          entries.insert_or_assign(key, std::move(*e));
        }
        return BuildMap(type.element_type(), std::move(entries), path);
      }
      case Type::Kind::kTuple: {
        const auto& types = type.tuple_element_types();
        if (node.kind != K::kArray) return Error("missing expected [", path);
        // Both lengths are checked first, as the loop below indexes node.items by the type's
        // positions.
        if (node.items.size() > types.size()) {
          return Error("too many tuple elements (need " + Itos(types.size()) + ")", path);
        }
        if (node.items.size() < types.size()) {
          return Error("not enough tuple elements (need " + Itos(types.size()) + ")", path);
        }
        std::vector<Value> elements;
        for (size_t i = 0; i < types.size(); ++i) {
          auto e = Decode(node.items[i], types[i], path.Index(static_cast<int64_t>(i)));
          if (!e.ok()) return e.error();
          elements.push_back(std::move(*e));
        }
        return Value::TupleVal(std::move(elements));
      }
      case Type::Kind::kObject: {
        const auto& types = type.attribute_types();
        if (node.kind != K::kObject) return Error("missing expected {", path);
        std::map<std::string, Value> attrs;
        for (const auto& [key, item] : node.members) {
          auto it = types.find(key);
          if (it == types.end()) {
            // Skipped without decoding, so the value under a dropped key may have any shape.
            if (options_.ignore_unknown_attributes) continue;
            return Error("unsupported attribute " + GoQuote(key), path);
          }
          auto e = Decode(item, it->second, path.Attribute(key));
          if (!e.ok()) return e.error();
          attrs.insert_or_assign(key, std::move(*e));
        }
        // Fill in what the JSON left out, so the object carries an entry for every attribute of
        // its type: {"a":1} against a and b gets b = null.
        for (const auto& [name, t] : types) {
          if (!attrs.count(name)) attrs.emplace(name, Value::Null(t));
        }
        return Value::ObjectValOfType(type, std::move(attrs));
      }
    }
    return Error("unsupported type " + type.friendly_name(), path);
  }

 private:
  Result<Value> DecodeString(const JsonNode& node, const LazyPath& path) {
    switch (node.kind) {
      case K::kString:
      case K::kNumber:
        // A number keeps the text the tree holds and is not reformatted through Number.
        return Value::StringVal(node.text);
      case K::kBool:
        return Value::StringVal(node.boolean ? "true" : "false");
      default:
        return Error("string is required", path);
    }
  }

  Result<Value> DecodeNumber(const JsonNode& node, const LazyPath& path) {
    if (node.kind != K::kNumber && node.kind != K::kString) {
      return Error("number is required", path);
    }
    // Strings take the same route as numbers, so "300" and 300 both parse to 300.
    auto n = Number::Parse(node.text);
    if (!n) return Error("a number is required", path);
    return Value::NumberVal(std::move(*n));
  }

  // Strings are matched exactly, so "TRUE" fails. Numbers count only under lenient_scalars, and
  // then just 1 and 0; 2 falls through to the error at the end.
  Result<Value> DecodeBool(const JsonNode& node, const LazyPath& path) {
    if (node.kind == K::kBool) return Value::BoolVal(node.boolean);
    if (node.kind == K::kString) {
      if (node.text == "true" || node.text == "1") return Value::BoolVal(true);
      if (node.text == "false" || node.text == "0") return Value::BoolVal(false);
      return Error("a bool is required", path);
    }
    if (node.kind == K::kNumber && options_.lenient_scalars) {
      auto n = Number::Parse(node.text);
      if (n && *n == Number(1)) return Value::BoolVal(true);
      if (n && *n == Number(0)) return Value::BoolVal(false);
    }
    return Error("bool is required", path);
  }

  // Reads the wrapper form, such as {"value":"a","type":"string"}. The members may come in either
  // order, so both nodes are located first and the type is decoded before the value that depends
  // on it.
  Result<Value> DecodeDynamic(const JsonNode& node, const LazyPath& path) {
    if (node.kind != K::kObject) return Error("missing expected {", path);
    const JsonNode* type_node = nullptr;
    const JsonNode* value_node = nullptr;
    for (const auto& [key, item] : node.members) {
      if (key == "type") {
        type_node = &item;
      } else if (key == "value") {
        value_node = &item;
      } else {
        return Error("invalid key " + GoQuote(key) + " in dynamically-typed value", path);
      }
    }
    if (type_node == nullptr) return Error("missing type in dynamically-typed value", path);
    if (value_node == nullptr) return Error("missing value in dynamically-typed value", path);
    auto type = TypeFromJsonNode(*type_node);
    if (!type.ok()) {
      return Error("failed to decode type for dynamic value: " + type.error().message(), path);
    }
    // The wrapper is not a step of its own: errors inside the value start from the wrapper's path.
    return Decode(*value_node, *type, path);
  }

  JsonDecodeOptions options_;
};

// Appends v to out and returns nullopt on success. After an error out holds partial text that the
// caller must drop. The value carries its own type, which may differ from the one asked for; the
// checks below reconcile the two.
std::optional<Error> Encode(const Value& v, const Type& type, const LazyPath& path,
                            std::string& out) {
  // This comes before the null test so that a null with a concrete type keeps it, as
  // {"value":null,"type":"string"}. The nested call passes the value's own type, which is not
  // dynamic, so the wrapper is not written twice.
  if (type.is_dynamic() && !v.type().is_dynamic()) {
    out += "{\"value\":";
    if (auto err = Encode(v, v.type(), path, out)) return err;
    out += ",\"type\":" + v.type().to_json() + "}";
    return std::nullopt;
  }
  if (v.is_null()) {
    out += "null";
    return std::nullopt;
  }
  if (!v.is_known()) return Error("value is not known", path);
  // Only the outer kinds are compared here; element types are checked as the walk reaches them.
  if (v.type().kind() != type.kind()) {
    return Error(type.friendly_name() + " is required, not " + v.type().friendly_name(), path);
  }
  switch (type.kind()) {
    case Type::Kind::kString:
      AppendGoJsonString(out, v.as_string());
      return std::nullopt;
    case Type::Kind::kNumber:
      if (v.as_number().is_infinity()) return Error("cannot serialize infinity as JSON", path);
      out += v.as_number().to_string();
      return std::nullopt;
    case Type::Kind::kBool:
      out += v.as_bool() ? "true" : "false";
      return std::nullopt;
    case Type::Kind::kList:
    case Type::Kind::kSet: {
      out += '[';
      int64_t i = 0;
      for (const auto& e : v.elements()) {
        if (i > 0) out += ',';
        if (auto err = Encode(e, type.element_type(), path.Index(i++), out)) return err;
      }
      out += ']';
      return std::nullopt;
    }
    case Type::Kind::kMap: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.entries()) {
        if (!first) out += ',';
        first = false;
        AppendGoJsonString(out, k);
        out += ':';
        if (auto err = Encode(e, type.element_type(), path.Key(k), out)) return err;
      }
      out += '}';
      return std::nullopt;
    }
    case Type::Kind::kTuple: {
      const auto& types = type.tuple_element_types();
      if (v.elements().size() != types.size()) {
        return Error("a tuple of length " + Itos(types.size()) + " is required", path);
      }
      out += '[';
      for (size_t i = 0; i < types.size(); ++i) {
        if (i > 0) out += ',';
        if (auto err = Encode(v.elements()[i], types[i], path.Index(static_cast<int64_t>(i)), out)) {
          return err;
        }
      }
      out += ']';
      return std::nullopt;
    }
    case Type::Kind::kObject: {
      const auto& types = type.attribute_types();
      // Extra attributes are refused here and missing ones in the loop below, so what gets written
      // has exactly the names of the type.
      for (const auto& [k, e] : v.entries()) {
        if (!types.count(k)) return Error("unsupported attribute", path.Attribute(k));
      }
      out += '{';
      bool first = true;
      for (const auto& [k, t] : types) {
        auto it = v.entries().find(k);
        if (it == v.entries().end()) return Error("attribute is missing", path.Attribute(k));
        if (!first) out += ',';
        first = false;
        AppendGoJsonString(out, k);
        out += ':';
        if (auto err = Encode(it->second, t, path.Attribute(k), out)) return err;
      }
      out += '}';
      return std::nullopt;
    }
    case Type::Kind::kDynamic:
      break;
  }
  return Error("cannot encode a value of type " + v.type().friendly_name(), path);
}

// An array becomes a tuple rather than a list because its items may differ in type: [1,"a"] gives
// a tuple of number and string. An empty array gives an empty tuple.
Type ImpliedType(const JsonNode& node) {
  switch (node.kind) {
    case K::kNull:
      return Type::Dynamic();
    case K::kBool:
      return Type::Bool();
    case K::kNumber:
      return Type::Number();
    case K::kString:
      return Type::String();
    case K::kArray: {
      std::vector<Type> types;
      for (const auto& item : node.items) types.push_back(ImpliedType(item));
      return Type::Tuple(std::move(types));
    }
    case K::kObject: {
      std::map<std::string, Type> attrs;
      for (const auto& [key, item] : node.members) attrs.insert_or_assign(key, ImpliedType(item));
      return Type::Object(std::move(attrs));
    }
  }
  return Type::Dynamic();
}

}  // namespace

Result<Value> DecodeJson(std::string_view json, const Type& type,
                         const JsonDecodeOptions& options) {
  auto node = ParseJsonTree(json);
  if (!node.ok()) return node.error();
  return Decoder(options).Decode(*node, type, LazyPath());
}

Result<std::string> EncodeJson(const Value& value, const Type& type) {
  std::string out;
  if (auto err = Encode(value, type, LazyPath(), out)) return *err;
  return out;
}

Result<Type> ImpliedJsonType(std::string_view json) {
  auto node = ParseJsonTree(json);
  if (!node.ok()) return node.error();
  return ImpliedType(*node);
}

Result<Value> DecodeJsonImplied(std::string_view json) {
  auto node = ParseJsonTree(json);
  if (!node.ok()) return node.error();
  // ImpliedType gives the dynamic type for null, and Decode handles null first. An object that
  // happens to have the keys type and value is therefore read as a plain object, not as the
  // wrapper form.
  return Decoder(JsonDecodeOptions()).Decode(*node, ImpliedType(*node), LazyPath());
}

}  // namespace tf
