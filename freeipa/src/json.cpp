#include "freeipa/json.h"

#include "go_format.h"
#include "json_reader.h"
#include "json_writer.h"

namespace freeipa {

Result<Json> Json::Parse(std::string_view text) {
  detail::JsonReader reader;
  Result<simdjson::dom::element> root = reader.Read(text);
  if (!root.ok()) return root.status();
  return detail::ToJson(*root);
}

Result<std::string> Json::Dump() const {
  std::string out;
  detail::JsonWriter w(out);
  w.Value(*this);
  if (!w.status().ok()) return w.status();
  return out;
}

std::string Json::Format() const {
  std::string out;
  detail::AppendGoValue(out, *this);
  return out;
}

}  // namespace freeipa
