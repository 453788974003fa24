/*
 * Renders a command's argument records as JSON text that describes the call. DescribeCall passes
 * the required and the optional record to ArgsJson, which walks the matching argument table;
 * ValueOf then reads each member at its byte offset, as the C++ type its ArgType selects. Unset
 * members are left out, and members flagged secret appear only as a mask.
 */
#include "freeipa/call_text.h"

#include <optional>
#include <vector>

#include "freeipa/clearable_integer.h"
#include "freeipa/detail/tables.h"
#include "freeipa/json.h"
#include "freeipa/time.h"
#include "go_format.h"

namespace freeipa::detail {

namespace {

template <class T>
const T& At(const void* record, uint32_t offset) {
  // Nothing checks the type: T must be exactly what the record stores at this offset,
  // std::optional wrapper included, or the read is undefined.
  return *reinterpret_cast<const T*>(static_cast<const char*>(record) + offset);
}

Json TimeJson(const Time& t) {
  // A time that cannot be formatted shows the error text as its value, so the rest of the
  // description still comes out.
  auto text = t.FormatRFC3339();
  return text.ok() ? Json(*text) : Json(text.status().ToString());
}

Json TextListJson(const std::vector<std::string>& list) {
  Json::Array out;
  for (const auto& s : list) out.emplace_back(s);
  return out;
}

// The member's value, or nothing when the command would not send it.
template <class T>
std::optional<T> Member(const ArgInfo& m, const void* record, bool optional) {
  // In an optional record each member is itself a std::optional<T>; in a required record it is a
  // plain T, so the result always has a value.
  if (optional) return At<std::optional<T>>(record, m.offset);
  return At<T>(record, m.offset);
}

std::optional<Json> ValueOf(const ArgInfo& m, const void* record, bool optional) {
  auto wrap = [](auto v, auto convert) -> std::optional<Json> {
    if (!v) return std::nullopt;
    return convert(*v);
  };
  auto same = [](const auto& v) { return Json(v); };
  switch (m.type) {
    case ArgType::kText:
    case ArgType::kSerial:
      return wrap(Member<std::string>(m, record, optional), same);
    case ArgType::kFlag:
      return wrap(Member<bool>(m, record, optional), same);
    case ArgType::kInteger:
      return wrap(Member<int64_t>(m, record, optional), [](int64_t v) { return Json(static_cast<long long>(v)); });
    case ArgType::kNumber:
      return wrap(Member<double>(m, record, optional), same);
    case ArgType::kTime:
      return wrap(Member<Time>(m, record, optional), TimeJson);
    case ArgType::kTextList:
      return wrap(Member<std::vector<std::string>>(m, record, optional), TextListJson);
    case ArgType::kRawList:
      return wrap(Member<std::vector<Json>>(m, record, optional), [](const std::vector<Json>& v) { return Json(v); });
    case ArgType::kRawValue:
      return wrap(Member<Json>(m, record, optional), same);
    case ArgType::kClearableInteger:
      return wrap(Member<ClearableInteger>(m, record, optional), [](const ClearableInteger& v) {
        // A ClearableInteger that is set but holds no number shows as "", which differs from an
        // unset one, left out altogether.
        return v.value ? Json(static_cast<long long>(*v.value)) : Json("");
      });
  }
  return std::nullopt;
}

std::string ArgsJson(const ArgsInfo* info, const void* record, bool members) {
  // A missing table or record gives the text null, whereas a record with nothing set gives an
  // empty object.
  if (info == nullptr || record == nullptr) return "null";
  Json::Object out;
  for (uint16_t i = 0; i < info->count; ++i) {
    const auto& m = info->members[i];
    if (members && m.type == ArgType::kTextList) {
      // As sent: a member command's list that names no member is left out.
      auto list = Member<std::vector<std::string>>(m, record, info->optional);
      if (list && NamesNoMember(*list)) continue;
    }
    auto value = ValueOf(m, record, info->optional);
    if (!value) continue;
    // The mask comes after the check for unset members, so a set secret shows that it was given
    // without showing its value.
    out[m.key] = (m.flags & kSecret) ? Json(kMask) : std::move(*value);
  }
  auto text = Json(std::move(out)).Dump();
  return text.ok() ? *text : "null";
}

}  // namespace

CallText DescribeCall(const CommandInfo& cmd, const void* args, const void* opt_args) {
  return {cmd.method, ArgsJson(cmd.req, args, cmd.members), ArgsJson(cmd.opt, opt_args, cmd.members)};
}

}  // namespace freeipa::detail
