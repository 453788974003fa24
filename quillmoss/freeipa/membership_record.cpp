// A membership's record in the private state: the value FreeIPA stored for
// its member, and what a failed destroy left to other memberships.
#include "freeipa/json.h"
#include "quillmoss/freeipa/membership_detail.h"

namespace quillmoss::legacyipa::membership_detail {

MemberRecord MemberRecord::Of(const legacy::ResourceData& d) {
  MemberRecord out;
  auto parsed = ::freeipa::Json::Parse(d.Record());
  if (!parsed.ok() || parsed->kind() != ::freeipa::Json::Kind::kObject) return out;
  auto& o = parsed->as_object();
  if (auto it = o.find("value"); it != o.end() && it->second.kind() == ::freeipa::Json::Kind::kString) {
    out.value = it->second.as_string();
  }
  if (auto it = o.find("left"); it != o.end() && it->second.kind() == ::freeipa::Json::Kind::kArray) {
    for (const auto& key : it->second.as_array()) {
      if (key.kind() == ::freeipa::Json::Kind::kString) out.left.insert(key.as_string());
    }
  }
  return out;
}

void MemberRecord::Keep(legacy::ResourceData& d) const {
  ::freeipa::Json::Object o;
  if (!value.empty()) o["value"] = ::freeipa::Json(value);
  if (!left.empty()) {
    ::freeipa::Json::Array keys;
    for (const auto& key : left) keys.push_back(::freeipa::Json(key));
    o["left"] = ::freeipa::Json(std::move(keys));
  }
  if (o.empty()) return d.SetRecord("");
  auto dumped = ::freeipa::Json(std::move(o)).Dump();
  if (dumped.ok()) d.SetRecord(*dumped);
}

void SetRecordedValue(legacy::ResourceData& d, const std::string& claim) {
  MemberRecord record = MemberRecord::Of(d);
  record.value = claim;
  record.Keep(d);
}

std::optional<::freeipa::NameValue> RecordedValue(const legacy::ResourceData& d, const ::freeipa::NameList& list) {
  return ::freeipa::NameValue::FromClaim(list, MemberRecord::Of(d).value);
}

}  // namespace quillmoss::legacyipa::membership_detail
