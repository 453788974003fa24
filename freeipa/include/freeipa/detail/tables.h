// Member tables that the generated records hand to the runtime. Generated
// code only declares data of these types; the runtime walks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace freeipa::detail {

// How one member of an entity record is decoded and written.
enum class Category : uint8_t {
  kRequiredText,       // std::string
  kOptionalText,       // std::optional<std::string>
  kOptionalFlag,       // std::optional<bool>
  kOptionalInteger,    // std::optional<int64_t>
  kOptionalTime,       // std::optional<Time>
  kTextList,           // std::optional<std::vector<std::string>>
  kRawList,            // std::optional<std::vector<Json>>
  kRequiredInteger,    // int64_t
  kOptionalNumber,     // std::optional<double>
  kRequiredTime,       // Time
  kRequiredTextList,   // std::vector<std::string>
  kRawValue,           // Json
  kOptionalRawValue,   // std::optional<Json>
  kLenientRawList,     // std::optional<std::vector<Json>>, never refused
  kRequiredSerial,     // std::string of decimal digits
  kRequiredCertTime,   // Time
  kOptionalScalarInteger,  // std::optional<int64_t>
};

enum MemberFlags : uint8_t { kSecret = 1 };

struct MemberInfo {
  std::string_view key;
  const char* name;
  uint32_t offset;
  Category category;
  uint8_t flags;
};

// Type-erased access to std::vector<Record>.
struct VectorOps {
  void (*reserve)(void* vec, size_t n);
  void* (*emplace_back)(void* vec);
  size_t (*size)(const void* vec);
  const void* (*at)(const void* vec, size_t i);
};

template <class T>
inline constexpr VectorOps kVectorOps = {
    [](void* v, size_t n) { static_cast<std::vector<T>*>(v)->reserve(n); },
    [](void* v) -> void* { return &static_cast<std::vector<T>*>(v)->emplace_back(); },
    [](const void* v) { return static_cast<const std::vector<T>*>(v)->size(); },
    [](const void* v, size_t i) -> const void* { return &(*static_cast<const std::vector<T>*>(v))[i]; },
};

// Object keys whose values are masked wherever a raw value is written or
// printed (matched without regard to case); null-terminated.
using SecretKeys = const char* const*;

// FNV-1a over the key, started from a seed the generator chose so that the
// record's keys land in distinct slots.
constexpr uint32_t KeyHash(std::string_view key, uint32_t seed) {
  uint32_t h = 2166136261u ^ seed;
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

struct RecordInfo {
  const char* type_name;
  const MemberInfo* members;
  uint16_t count;
  const int16_t* slots;  // member index per hash slot, -1 when empty
  uint32_t slot_mask;    // slot count - 1 (a power of two)
  uint32_t seed;
  const VectorOps* vector_ops;
  SecretKeys secret_keys;
};

// Argument types; required members are plain, optional ones std::optional.
enum class ArgType : uint8_t {
  kText,      // std::string
  kFlag,      // bool
  kInteger,   // int64_t
  kNumber,    // double
  kTime,      // Time
  kTextList,  // std::vector<std::string>
  kRawList,   // std::vector<Json>
  kRawValue,  // Json
  kSerial,    // std::string of decimal digits, sent as a JSON integer
};

struct ArgInfo {
  const char* key;
  uint32_t offset;
  ArgType type;
};

struct ArgsInfo {
  const ArgInfo* members;
  uint16_t count;
  bool optional;  // members are std::optional<...>
};

// Members of result records, read by plain JSON rules.
enum class OutKind : uint8_t {
  kSummary,     // std::optional<std::string>
  kText,        // std::string
  kInteger,     // int64_t
  kFlag,        // bool
  kRaw,         // Json
  kTextList,    // std::vector<std::string>
  kRawList,     // std::vector<Json>
  kOptRawList,  // std::optional<std::vector<Json>>: written whenever present
  kEntity,      // the entity record; always written in the text form
  kEntityList,  // std::vector<entity record>
  kFailed,      // FailedOperations
  kSerial,      // std::string of decimal digits
};

struct OutInfo {
  std::string_view key;
  uint32_t offset;
  OutKind kind;
  const RecordInfo* entity;
  uint8_t flags;
};

struct ResultInfo {
  const char* type_name;
  const OutInfo* members;
  uint16_t count;
  SecretKeys secret_keys;
};

struct CommandInfo {
  const char* version;  // the API level sent as "version"
  const char* family;   // the .api file that describes the command
  const char* name;     // FreeIPA's command name, "user_add"
  const char* method;   // "UserAdd"
  uint8_t positional;   // number of positional texts
  // For each positional text, the keyword it goes under, or null to send it
  // by position. FreeIPA fills its arguments by position, so a text that is
  // not the command's first argument must go by name.
  const char* by_name[2];
  const ArgsInfo* req;
  const ArgsInfo* opt;
  const ResultInfo* result;
};

}  // namespace freeipa::detail
