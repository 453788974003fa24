/*
 * Reads JSON into a tree of JsonNode that owns its text. BuildArray and BuildObject step through a
 * container and call BuildValue for each child, which calls them again for nested containers.
 * Simdjson's on-demand parser only moves forward, so a child is built in full before the loop goes
 * on to the next. The first error code stops the walk and is passed up to ParseJsonTree, which
 * turns it into an Error.
 */
#include "plugin/value/internal/json_tree.h"

#include <simdjson.h>

#include "plugin/value/internal/nesting_limit.h"

namespace tf {

namespace {

namespace od = simdjson::ondemand;

// JSON's number grammar; simdjson leaves big or precise numbers to us.
bool ValidNumber(std::string_view s) {
  // `i` moves past each part of the grammar in turn; the text is valid only if it ends up at the
  // very end.
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  // A leading zero stands alone: for "01" `i` stops at 1 and the final length check fails.
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    // At least one digit must follow the point, so "1." is rejected, as is "1e" further down.
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' ||
                        s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Declared ahead because it and the two container builders call each other.
simdjson::error_code BuildValue(od::value v, JsonNode& out, int depth);

simdjson::error_code BuildArray(od::array arr, JsonNode& out, int depth) {
  out.kind = JsonNode::Kind::kArray;
  for (auto element : arr) {
    od::value v;
    if (auto err = element.get(v)) return err;
    out.items.emplace_back();
    // The reference to the new item stays valid during the call, since the recursion grows only
    // vectors inside that item, not `out.items` itself.
    if (auto err = BuildValue(v, out.items.back(), depth + 1)) return err;
  }
  return simdjson::SUCCESS;
}

simdjson::error_code BuildObject(od::object obj, JsonNode& out, int depth) {
  out.kind = JsonNode::Kind::kObject;
  for (auto field : obj) {
    std::string_view key;
    if (auto err = field.unescaped_key().get(key)) return err;
    // Repeated keys are all kept, in document order; nothing here merges or rejects them.
    out.members.push_back({std::string(key), JsonNode()});
    od::value v;
    if (auto err = field.value().get(v)) return err;
    if (auto err = BuildValue(v, out.members.back().value, depth + 1)) return err;
  }
  return simdjson::SUCCESS;
}

// `depth` counts the containers around `v`; simdjson's on-demand parser does
// not bound it, so a hostile document would otherwise exhaust the stack.
simdjson::error_code BuildValue(od::value v, JsonNode& out, int depth) {
  // Checked before the value is touched. A value inside exactly kMaxNestingDepth containers still
  // passes; one level more fails.
  if (depth > kMaxNestingDepth) return simdjson::DEPTH_ERROR;
  od::json_type type;
  if (auto err = v.type().get(type)) return err;
  switch (type) {
    case od::json_type::array: {
      od::array arr;
      if (auto err = v.get_array().get(arr)) return err;
      return BuildArray(arr, out, depth);
    }
    case od::json_type::object: {
      od::object obj;
      if (auto err = v.get_object().get(obj)) return err;
      return BuildObject(obj, out, depth);
    }
    case od::json_type::number: {
      // The raw token can run on over the whitespace up to the next token, which ValidNumber would
      // reject.
      std::string_view raw = TrimRight(v.raw_json_token());
      if (!ValidNumber(raw)) return simdjson::NUMBER_ERROR;
      out.kind = JsonNode::Kind::kNumber;
      // Kept as text, so no digits are lost to a double.
      out.text = std::string(raw);
      return simdjson::SUCCESS;
    }
    case od::json_type::string: {
      std::string_view s;
      if (auto err = v.get_string().get(s)) return err;
      out.kind = JsonNode::Kind::kString;
      out.text = std::string(s);
      return simdjson::SUCCESS;
    }
    case od::json_type::boolean: {
      bool b;
      if (auto err = v.get_bool().get(b)) return err;
      out.kind = JsonNode::Kind::kBool;
      out.boolean = b;
      return simdjson::SUCCESS;
    }
    case od::json_type::null: {
      bool is_null;
      if (auto err = v.is_null().get(is_null)) return err;
      // A token can start like null and still be something else, so the type alone is not enough.
      if (!is_null) return simdjson::INCORRECT_TYPE;
      out.kind = JsonNode::Kind::kNull;
      return simdjson::SUCCESS;
    }
  }
  return simdjson::INCORRECT_TYPE;
}

}  // namespace

Result<JsonNode> ParseJsonTree(std::string_view json) {
  // Parsed inside a one-element array: simdjson then treats scalar roots like
  // any other value, and anything after the document shows up as a second
  // element or a syntax error.
  std::string wrapped;
  // Three more bytes for the opening bracket, the newline and the closing bracket.
  wrapped.reserve(json.size() + 3);
  wrapped += '[';
  wrapped += json;
  wrapped += "\n]";
  simdjson::padded_string padded(wrapped);
  od::parser parser;
  od::document doc;
  JsonNode root;
  simdjson::error_code err = parser.iterate(padded).get(doc);
  od::array arr;
  if (!err) err = doc.get_array().get(arr);
  // Starts at -1 so that the added array does not count: the document's root gets depth 0.
  if (!err) err = BuildArray(arr, root, -1);
  // A location that can still be read means input is left behind the added array: "1] [2" closes
  // it early and is caught here.
  if (!err && !doc.current_location().error()) err = simdjson::TRAILING_CONTENT;
  // Blank input leaves no item and "1,2" leaves two; neither is a single document.
  if (!err && root.items.size() != 1) {
    err = root.items.empty() ? simdjson::EMPTY : simdjson::TRAILING_CONTENT;
  }
  if (err == simdjson::DEPTH_ERROR) {
    return Error("invalid JSON: nested more than " + std::to_string(kMaxNestingDepth) + " levels deep");
  }
  if (err) return Error(std::string("invalid JSON: ") + simdjson::error_message(err));
  return std::move(root.items[0]);
}

}  // namespace tf
