/*
 * Turns type JSON into a Type in two steps: the text is parsed into a JSON tree, then the tree is
 * walked recursively, with one call per nested type. A bare string names a primitive or dynamic
 * type, while an array holds a kind name followed by its argument. The first error found at any
 * depth is returned unchanged, so the caller sees the innermost message without a path to it.
 */
#include "plugin/value/type_json.h"

#include "plugin/value/go_text.h"
#include "plugin/value/internal/json_tree.h"
#include "plugin/value/internal/type_json_node.h"

namespace tf {

Result<Type> TypeFromJsonNode(const JsonNode& node) {
  using K = JsonNode::Kind;
  if (node.kind == K::kString) {
    if (node.text == "string") return Type::String();
    if (node.text == "number") return Type::Number();
    if (node.text == "bool") return Type::Bool();
    if (node.text == "dynamic") return Type::Dynamic();
    return Error("invalid primitive type name " + GoQuote(node.text));
  }
  if (node.kind != K::kArray) return Error("invalid type description");
  if (node.items.empty() || node.items[0].kind != K::kString) {
    return Error("invalid complex type kind name");
  }
  const std::string& kind = node.items[0].text;
  // Only an object may have a third item, its optional attribute names. An object array with four
  // items gets 2 here and so fails the size check below.
  size_t want = kind == "object" && node.items.size() == 3 ? 3 : 2;
  // An unknown kind must stop here, because the code after the tuple branch treats whatever
  // remains as an object.
  if (kind != "list" && kind != "set" && kind != "map" && kind != "object" && kind != "tuple") {
    return Error("invalid complex type kind name");
  }
  // Too few items fail here as well, and reading items[1] below relies on that.
  if (node.items.size() != want) return Error("unexpected extra data in type description");
  const JsonNode& arg = node.items[1];
  if (kind == "list" || kind == "set" || kind == "map") {
    auto element = TypeFromJsonNode(arg);
    if (!element.ok()) return element.error();
    if (kind == "list") return Type::List(std::move(*element));
    if (kind == "set") return Type::Set(std::move(*element));
    return Type::Map(std::move(*element));
  }
  if (kind == "tuple") {
    if (arg.kind != K::kArray) return Error("invalid tuple element types");
    std::vector<Type> types;
    for (const auto& item : arg.items) {
      auto t = TypeFromJsonNode(item);
      if (!t.ok()) return t.error();
      types.push_back(std::move(*t));
    }
    return Type::Tuple(std::move(types));
  }
  if (arg.kind != K::kObject) return Error("invalid object attribute types");
  std::map<std::string, Type> attrs;
  for (const auto& [name, item] : arg.members) {
    auto t = TypeFromJsonNode(item);
    if (!t.ok()) return t.error();
    // If a name comes up twice, the later type wins.
    attrs.insert_or_assign(name, std::move(*t));
  }
  std::set<std::string> optional;
  if (want == 3) {
    if (node.items[2].kind != K::kArray) return Error("invalid optional attribute names");
    for (const auto& item : node.items[2].items) {
      if (item.kind != K::kString) return Error("invalid optional attribute names");
      optional.insert(item.text);
    }
  }
  return Type::Object(std::move(attrs), std::move(optional));
}

Result<Type> ParseTypeJson(std::string_view json) {
  auto node = ParseJsonTree(json);
  if (!node.ok()) return node.error();
  return TypeFromJsonNode(*node);
}

}  // namespace tf
