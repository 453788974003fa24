/*
 * Settles one element type for a decoded list, set or map, then moves the elements into the value.
 * Both builders ask CommonType first and return its error, which carries the collection's path,
 * before anything is moved.
 */
#include "plugin/value/internal/collection_build.h"

namespace tf {

namespace {

// `get` must return a reference into `items`, not a copy, because `found` is still used after the
// iteration that set it.
template <typename Range, typename Get>
Result<Type> CommonType(const Type& declared, const Range& items, Get get, const Path& path,
                        const char* what) {
  if (!declared.has_dynamic()) return declared;
  const Type* found = nullptr;
  for (const auto& item : items) {
    const Value& v = get(item);
    // Null and unknown elements have no say in the type: null, string, null settles on string,
    // while string, null, number fails.
    if (!v.is_known() || v.is_null()) continue;
    if (found == nullptr) {
      found = &v.type();
    } else if (*found != v.type()) {
      return Error(std::string("inconsistent ") + what + " element types (" +
                       found->friendly_name() + " and " + v.type().friendly_name() + ")",
                   path);
    }
  }
  // With no known, non-null element, as in an empty collection, the type stays dynamic as
  // declared.
  return found ? *found : declared;
}

}  // namespace

Result<Value> BuildSequence(Type::Kind kind, const Type& declared, std::vector<Value> elements,
                            const Path& path) {
  bool is_set = kind == Type::Kind::kSet;
  auto type = CommonType(declared, elements, [](const Value& v) -> const Value& { return v; },
                         path, is_set ? "set" : "list");
  if (!type.ok()) return type.error();
  return is_set ? Value::SetVal(*type, std::move(elements))
                : Value::ListVal(*type, std::move(elements));
}

Result<Value> BuildMap(const Type& declared, std::map<std::string, Value> entries,
                       const Path& path) {
  auto type = CommonType(
      declared, entries, [](const auto& kv) -> const Value& { return kv.second; }, path, "map");
  if (!type.ok()) return type.error();
  return Value::MapVal(*type, std::move(entries));
}

}  // namespace tf
