/*
 * Stores the released keys in the object's record as JSON, such as {"released":["a","b"]}, and
 * reads them back. The set keeps them sorted and free of duplicates.
 */
#include "quillmoss/freeipa/released_values.h"

#include "freeipa/json.h"

namespace quillmoss::legacyipa {

// A record that is no JSON object, or has no "released" array, gives the empty set; elements that
// are not texts are skipped.
std::set<std::string> ReleasedValues(const legacy::ResourceData& d) {
  std::set<std::string> out;
  auto parsed = ::freeipa::Json::Parse(d.Record());
  if (!parsed.ok() || parsed->kind() != ::freeipa::Json::Kind::kObject) return out;
  auto& o = parsed->as_object();
  auto it = o.find("released");
  if (it == o.end() || it->second.kind() != ::freeipa::Json::Kind::kArray) return out;
  for (const auto& key : it->second.as_array()) {
    if (key.kind() == ::freeipa::Json::Kind::kString) out.insert(key.as_string());
  }
  return out;
}

void KeepReleased(legacy::ResourceData& d, const std::set<std::string>& keys) {
  if (keys.empty()) return d.SetRecord("");
  ::freeipa::Json::Array array;
  for (const auto& key : keys) array.push_back(::freeipa::Json(key));
  ::freeipa::Json::Object o;
  o["released"] = ::freeipa::Json(std::move(array));
  auto dumped = ::freeipa::Json(std::move(o)).Dump();
  // If the dump fails, the earlier record stays.
  if (dumped.ok()) d.SetRecord(*dumped);
}

}  // namespace quillmoss::legacyipa
