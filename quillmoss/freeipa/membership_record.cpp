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
  if (auto it = o.find("released"); it != o.end() && it->second.kind() == ::freeipa::Json::Kind::kBool) {
    out.released = it->second.as_bool();
  }
  return out;
}

// An earlier release's "left" (what a failed destroy left to others) is
// not written back: nothing of it outlives the apply that wrote it.
void MemberRecord::Keep(legacy::ResourceData& d) const {
  ::freeipa::Json::Object o;
  if (!value.empty()) o["value"] = ::freeipa::Json(value);
  if (released) o["released"] = ::freeipa::Json(true);
  if (o.empty()) return d.SetRecord("");
  auto dumped = ::freeipa::Json(std::move(o)).Dump();
  if (dumped.ok()) d.SetRecord(*dumped);
}

void SetRecordedValue(legacy::ResourceData& d, const std::string& claim) {
  MemberRecord record = MemberRecord::Of(d);
  record.value = claim;
  record.released = false;
  record.Keep(d);
}

void ReleaseMember(const MembershipType& type, size_t kind, legacy::ResourceData& d, bool keep_name) {
  MemberRecord record = MemberRecord::Of(d);
  record.value.clear();
  record.released = true;
  record.Keep(d);
  if (!keep_name) d.Set(type.kinds[kind].attribute, std::string());
}

std::optional<::freeipa::NameValue> RecordedValue(const legacy::ResourceData& d, const ::freeipa::NameList& list) {
  return ::freeipa::NameValue::FromClaim(list, MemberRecord::Of(d).value);
}

}  // namespace quillmoss::legacyipa::membership_detail
