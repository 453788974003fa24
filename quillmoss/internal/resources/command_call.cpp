#include "quillmoss/internal/resources/command_call.h"

#include <optional>
#include <vector>

#include "freeipa/clearable_integer.h"
#include "freeipa/json.h"
#include "freeipa/time.h"

namespace quillmoss {

namespace {

constexpr std::string_view kMask = "********";

bool HoldsPassword(std::string_view key) {
  return key == "userpassword" || key == "password" || key == "randompassword";
}

template <class T>
const T& At(const void* record, uint32_t offset) {
  return *reinterpret_cast<const T*>(static_cast<const char*>(record) + offset);
}

freeipa::Json TimeJson(const freeipa::Time& t) {
  auto text = t.FormatRFC3339();
  return text.ok() ? freeipa::Json(*text) : freeipa::Json(text.status().ToString());
}

freeipa::Json TextListJson(const std::vector<std::string>& list) {
  freeipa::Json::Array out;
  for (const auto& s : list) out.emplace_back(s);
  return out;
}

// The member's value, or nothing when the command would not send it.
template <class T>
std::optional<T> Member(const freeipa::detail::ArgInfo& m, const void* record, bool optional) {
  if (optional) return At<std::optional<T>>(record, m.offset);
  return At<T>(record, m.offset);
}

std::optional<freeipa::Json> ValueOf(const freeipa::detail::ArgInfo& m, const void* record, bool optional) {
  using freeipa::detail::ArgType;
  auto wrap = [](auto v, auto convert) -> std::optional<freeipa::Json> {
    if (!v) return std::nullopt;
    return convert(*v);
  };
  auto same = [](const auto& v) { return freeipa::Json(v); };
  switch (m.type) {
    case ArgType::kText:
    case ArgType::kSerial:
      return wrap(Member<std::string>(m, record, optional), same);
    case ArgType::kFlag:
      return wrap(Member<bool>(m, record, optional), same);
    case ArgType::kInteger:
      return wrap(Member<int64_t>(m, record, optional), [](int64_t v) { return freeipa::Json(static_cast<long long>(v)); });
    case ArgType::kNumber:
      return wrap(Member<double>(m, record, optional), same);
    case ArgType::kTime:
      return wrap(Member<freeipa::Time>(m, record, optional), TimeJson);
    case ArgType::kTextList:
      return wrap(Member<std::vector<std::string>>(m, record, optional), TextListJson);
    case ArgType::kRawList:
      return wrap(Member<std::vector<freeipa::Json>>(m, record, optional),
                  [](const std::vector<freeipa::Json>& v) { return freeipa::Json(v); });
    case ArgType::kRawValue:
      return wrap(Member<freeipa::Json>(m, record, optional), same);    case ArgType::kClearableInteger:
      return wrap(Member<freeipa::ClearableInteger>(m, record, optional), [](const freeipa::ClearableInteger& v) {
        return v.value ? freeipa::Json(static_cast<long long>(*v.value)) : freeipa::Json("");
      });
  }
  return std::nullopt;
}

}  // namespace

bool HasErrorCode(const freeipa::Status& status, int64_t code) {
  const freeipa::Error* error = status.FindError();
  return error != nullptr && error->Code == code;
}

std::string ArgsJson(const freeipa::detail::ArgsInfo* info, const void* record) {
  if (info == nullptr || record == nullptr) return "null";
  freeipa::Json::Object out;
  for (uint16_t i = 0; i < info->count; ++i) {
    const auto& m = info->members[i];
    auto value = ValueOf(m, record, info->optional);
    if (!value) continue;
    out[m.key] = HoldsPassword(m.key) ? freeipa::Json(kMask) : std::move(*value);
  }
  auto text = freeipa::Json(std::move(out)).Dump();
  return text.ok() ? *text : "null";
}

void AddFailure(tf::Diagnostics& diags, std::string_view summary, const freeipa::Status& status) {
  diags.add_error(std::string(summary), "Reason: " + status.ToString());
}

}  // namespace quillmoss
