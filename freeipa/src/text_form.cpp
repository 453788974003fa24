/*
 * Writes records and command results as JSON text, driven by tables that give each member's key,
 * category or kind, and byte offset. For each table entry a presence check runs first, then
 * secrets are replaced by a mask, and only then is the value read and written. The presence checks
 * and the writers must agree on the C++ type behind each category, because members are reached
 * through untyped pointers. EntityText and ResultText put the type name in front and turn a writer
 * failure into a readable text.
 */
#include "text_form.h"

#include <optional>
#include <string>
#include <vector>

#include "freeipa/detail/runtime.h"
#include "freeipa/failed_operations.h"
#include "freeipa/json.h"
#include "freeipa/record_text.h"
#include "freeipa/time.h"
#include "go_format.h"
#include "member_access.h"

namespace freeipa::detail {
namespace {

using Texts = std::vector<std::string>;

// Serves both owned vectors and the view of an OptionalTexts. An empty list comes out as [], so
// callers that want null must check first.
template <class List>
void WriteTexts(JsonWriter& w, const List& list) {
  w.BeginArray();
  for (std::string_view s : list) w.String(s);
  w.EndArray();
}

void WriteRaws(JsonWriter& w, const std::vector<Json>& list, SecretKeys keys) {
  w.BeginArray();
  // Raw values have no member table of their own, so the secret keys are handed along to the
  // writer.
  for (const Json& v : list) w.Value(v, keys);
  w.EndArray();
}

// Whether the member has a value to write at all.
bool Present(const MemberInfo& m, const void* rec) {
  using C = Category;
  const uint32_t off = m.offset;
  // Optional members know whether they are set. Most required ones have no such state, so an empty
  // text, an empty list, a zero or a JSON null counts as absent.
  switch (m.category) {
    case C::kRequiredText: return !MemberAt<std::string>(rec, off).empty();
    case C::kOptionalText: return MemberAt<OptionalText>(rec, off).has_value();
    case C::kOptionalFlag: return MemberAt<std::optional<bool>>(rec, off).has_value();
    case C::kOptionalInteger: return MemberAt<std::optional<int64_t>>(rec, off).has_value();
    case C::kOptionalTime: return MemberAt<std::optional<Time>>(rec, off).has_value();
    case C::kTextList: return MemberAt<OptionalTexts>(rec, off).has_value();
    case C::kRawList:
    case C::kLenientRawList: return MemberAt<std::optional<std::vector<Json>>>(rec, off).has_value();
    // A required 0 is left out, while an optional integer that holds 0 is written.
    case C::kRequiredInteger: return MemberAt<int64_t>(rec, off) != 0;
    case C::kOptionalNumber: return MemberAt<std::optional<double>>(rec, off).has_value();
    // Required times are written even if nothing ever set them.
    case C::kRequiredTime: return true;
    case C::kRequiredTextList: return !MemberAt<Texts>(rec, off).empty();
    case C::kRawValue: return !MemberAt<Json>(rec, off).is_null();
    case C::kOptionalRawValue: return MemberAt<std::optional<Json>>(rec, off).has_value();
    case C::kRequiredSerial: return !MemberAt<std::string>(rec, off).empty();
    case C::kRequiredCertTime: return true;
    case C::kOptionalScalarInteger: return MemberAt<std::optional<int64_t>>(rec, off).has_value();
  }
  return false;
}

void WriteMember(JsonWriter& w, const MemberInfo& m, const void* rec, SecretKeys keys) {
  using C = Category;
  const uint32_t off = m.offset;
  // Call only after Present returned true for the same member: the optionals below are
  // dereferenced without a check.
  switch (m.category) {
    case C::kRequiredText: w.String(MemberAt<std::string>(rec, off)); return;
    case C::kOptionalText: w.String(*MemberAt<OptionalText>(rec, off)); return;
    case C::kOptionalFlag: w.Bool(*MemberAt<std::optional<bool>>(rec, off)); return;
    case C::kOptionalInteger: w.Int(*MemberAt<std::optional<int64_t>>(rec, off)); return;
    case C::kOptionalTime: w.Time(*MemberAt<std::optional<Time>>(rec, off)); return;
    case C::kTextList: {
      // A list decoded from an empty JSON list is written as null.
      TextsView l = *MemberAt<OptionalTexts>(rec, off);
      l.empty() ? w.Null() : WriteTexts(w, l);
      return;
    }
    case C::kRawList:
    case C::kLenientRawList: {
      const auto& l = *MemberAt<std::optional<std::vector<Json>>>(rec, off);
      // As with text lists, a list that is present but empty becomes null and not [].
      l.empty() ? w.Null() : WriteRaws(w, l, keys);
      return;
    }
    case C::kRequiredInteger: w.Int(MemberAt<int64_t>(rec, off)); return;
    case C::kOptionalNumber: w.Number(*MemberAt<std::optional<double>>(rec, off)); return;
    case C::kRequiredTime: w.Time(MemberAt<Time>(rec, off)); return;
    // Never empty here, as Present leaves an empty required list out.
    case C::kRequiredTextList: WriteTexts(w, MemberAt<Texts>(rec, off)); return;
    case C::kRawValue: w.Value(MemberAt<Json>(rec, off), keys); return;
    case C::kOptionalRawValue: w.Value(*MemberAt<std::optional<Json>>(rec, off), keys); return;
    // A serial is written as a text: a reader of JSON numbers as doubles would round it.
    case C::kRequiredSerial: w.String(MemberAt<std::string>(rec, off)); return;
    case C::kRequiredCertTime: w.Time(MemberAt<Time>(rec, off)); return;
    case C::kOptionalScalarInteger: w.Int(*MemberAt<std::optional<int64_t>>(rec, off)); return;
  }
}

// Nests attribute, then kind, then a list of failures:
// {"member":{"user":[{"Name":"x","Reason":"y"}]}}. Attributes and kinds come in the order the
// containers iterate.
void WriteFailed(JsonWriter& w, const FailedOperations& f) {
  w.BeginObject();
  for (const auto& [attr, kinds] : f) {
    w.Key(attr);
    w.BeginObject();
    for (const auto& [kind, list] : kinds) {
      w.Key(kind);
      w.BeginArray();
      for (const failedOperation& op : list) {
        w.BeginObject();
        w.Key("Name");
        w.String(op.Name);
        w.Key("Reason");
        w.String(op.Reason);
        w.EndObject();
      }
      w.EndArray();
    }
    w.EndObject();
  }
  w.EndObject();
}

bool OutPresent(const OutInfo& o, const void* res) {
  const uint32_t off = o.offset;
  // The same idea as Present, for a result's own members: a value that cannot say it is unset
  // counts as absent when empty, zero, false or null.
  switch (o.kind) {
    case OutKind::kSummary: return MemberAt<std::optional<std::string>>(res, off).has_value();
    case OutKind::kText: return !MemberAt<std::string>(res, off).empty();
    case OutKind::kInteger: return MemberAt<int64_t>(res, off) != 0;
    // A false flag is left out, so a flag that appears in the text is true.
    case OutKind::kFlag: return MemberAt<bool>(res, off);
    case OutKind::kRaw: return !MemberAt<Json>(res, off).is_null();
    case OutKind::kTextList: return !MemberAt<Texts>(res, off).empty();
    case OutKind::kRawList: return !MemberAt<std::vector<Json>>(res, off).empty();
    case OutKind::kOptRawList: return MemberAt<std::optional<std::vector<Json>>>(res, off).has_value();
    // A single record is always written; if none of its members is present it shows as {}.
    case OutKind::kEntity: return true;
    case OutKind::kEntityList:
      // The element type is known only to the entity's table, so the vector's size is asked
      // through its function pointers.
      return o.entity->vector_ops->size(static_cast<const char*>(res) + off) != 0;
    case OutKind::kFailed: return !MemberAt<FailedOperations>(res, off).empty();
    case OutKind::kSerial: return !MemberAt<std::string>(res, off).empty();
  }
  return false;
}

std::string Failed(const char* type_name, const Status& s) {
  return std::string(type_name) + "[failed writing JSON: " + s.ToString() + "]";
}

}  // namespace

// Members appear in table order. This also writes the records nested in results, so it adds no
// type name.
void WriteEntity(JsonWriter& w, const RecordInfo& info, const void* rec) {
  w.BeginObject();
  for (uint16_t i = 0; i < info.count; ++i) {
    const MemberInfo& m = info.members[i];
    // Runs before the mask, so an unset secret leaves no key, while a set one shows only that it
    // exists.
    if (!Present(m, rec)) continue;
    w.Key(m.key);
    // The mask is written as a string whatever the member's category is, so the value is not read
    // at all.
    if (m.flags & kSecret) {
      w.String(kMask);
    } else {
      WriteMember(w, m, rec, info.secret_keys);
    }
  }
  w.EndObject();
}

void WriteResult(JsonWriter& w, const ResultInfo& info, const void* res) {
  w.BeginObject();
  for (uint16_t i = 0; i < info.count; ++i) {
    const OutInfo& o = info.members[i];
    // Guards the dereferences in the switch below, as Present does for WriteMember.
    if (!OutPresent(o, res)) continue;
    w.Key(o.key);
    if (o.flags & kSecret) {
      w.String(kMask);
      // Skips the switch: a second value after the same key would break the JSON.
      continue;
    }
    const uint32_t off = o.offset;
    const SecretKeys keys = info.secret_keys;
    switch (o.kind) {
      case OutKind::kSummary: w.String(*MemberAt<std::optional<std::string>>(res, off)); break;
      case OutKind::kText: w.String(MemberAt<std::string>(res, off)); break;
      case OutKind::kInteger: w.Int(MemberAt<int64_t>(res, off)); break;
      case OutKind::kFlag: w.Bool(MemberAt<bool>(res, off)); break;
      case OutKind::kRaw: w.Value(MemberAt<Json>(res, off), keys); break;
      case OutKind::kTextList: WriteTexts(w, MemberAt<Texts>(res, off)); break;
      case OutKind::kRawList: WriteRaws(w, MemberAt<std::vector<Json>>(res, off), keys); break;
      // Unlike a record's optional raw list, one that is present but empty is written here as [].
      case OutKind::kOptRawList: WriteRaws(w, *MemberAt<std::optional<std::vector<Json>>>(res, off), keys); break;
      case OutKind::kEntity:
        // The record lies inside the result itself, so its address is the result's plus the
        // offset; member offsets then count from there.
        WriteEntity(w, *o.entity, static_cast<const char*>(res) + off);
        break;
      case OutKind::kEntityList: {
        const void* vec = static_cast<const char*>(res) + off;
        const VectorOps& ops = *o.entity->vector_ops;
        w.BeginArray();
        // ops.at gives the address of element k, since the element size is unknown here.
        for (size_t k = 0, n = ops.size(vec); k < n; ++k) WriteEntity(w, *o.entity, ops.at(vec, k));
        w.EndArray();
        break;
      }
      case OutKind::kFailed: WriteFailed(w, MemberAt<FailedOperations>(res, off)); break;
      case OutKind::kSerial: w.String(MemberAt<std::string>(res, off)); break;
    }
  }
  w.EndObject();
}

// Gives, for example, Loose{"otext":"literal","tlist":["x"]}.
std::string EntityText(const RecordInfo& info, const void* record) {
  std::string json;
  JsonWriter w(json);
  WriteEntity(w, info, record);
  // The writer collects its failure in a status, so one check at the end is enough; the partial
  // JSON is then dropped in favour of the failure text.
  if (!w.status().ok()) return Failed(info.type_name, w.status());
  return info.type_name + json;
}

std::string ResultText(const ResultInfo& info, const void* result) {
  std::string json;
  JsonWriter w(json);
  WriteResult(w, info, result);
  // Covers nested records too, since they are written through the same writer.
  if (!w.status().ok()) return Failed(info.type_name, w.status());
  return info.type_name + json;
}

}  // namespace freeipa::detail
