// Member tables that the generated records hand to the runtime. Generated
// code only declares data of these types; the runtime walks them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace freeipa::detail {

// How one member of an entity record is decoded and written.
enum class Category : uint8_t {
  kRequiredText,       // std::string
  kOptionalText,       // OptionalText
  kOptionalFlag,       // std::optional<bool>
  kOptionalInteger,    // std::optional<int64_t>
  kOptionalTime,       // std::optional<Time>
  kTextList,           // OptionalTexts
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

// Hash of a key from its length and at most 24 of its bytes (the first and
// last eight, and eight from the middle of a key longer than 16), mixed
// from a seed that the generator chose so that the record's keys land in
// distinct slots; the generator refuses keys it cannot tell apart. Whole
// words instead of a byte loop: a reply holds hundreds of thousands of keys.
inline uint64_t KeyWord(const char* p, size_t n) {
  uint64_t w = 0;
  std::memcpy(&w, p, n);
  return w;
}

inline uint32_t KeyHash(std::string_view key, uint32_t seed) {
  static_assert(std::endian::native == std::endian::little, "key words are read little-endian");
  const char* p = key.data();
  const size_t n = key.size();
  uint64_t a = 0, b = 0, c = 0;
  if (n >= 8) {
    a = KeyWord(p, 8);
    b = KeyWord(p + n - 8, 8);
    if (n > 16) c = KeyWord(p + n / 2 - 4, 8);
  } else if (n >= 4) {
    a = KeyWord(p, 4) | KeyWord(p + n - 4, 4) << 32;
  } else if (n > 0) {
    a = uint64_t{static_cast<unsigned char>(p[0])} | uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
        uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
  }
  // A product carries a bit only upwards; folding the high half down after
  // each one lets every byte reach the low bits that pick the slot.
  auto mix = [](uint64_t h, uint64_t k) {
    h *= k;
    return h ^ (h >> 32);
  };
  uint64_t h = mix(a ^ seed, 0x9E3779B97F4A7C15u);
  h = mix(h ^ b ^ n, 0xC2B2AE3D27D4EB4Fu);
  h = mix(h ^ c, 0x165667B19E3779F9u);
  return static_cast<uint32_t>(mix(h, 0xD6E8FEB86659FD93u));
}

struct RecordInfo {
  const char* type_name;
  const MemberInfo* members;
  uint16_t count;
  const int16_t* slots;  // member index per hash slot, -1 when empty
  uint32_t slot_mask;    // slot count - 1 (a power of two)
  uint32_t seed;
  const uint64_t* required;  // bit i set when member i is required
  const VectorOps* vector_ops;
  SecretKeys secret_keys;
  uint32_t storage_offset;  // the record's RecordStorage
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
  kClearableInteger,  // ClearableInteger, optional only: an integer or ""
};

struct ArgInfo {
  const char* key;
  uint32_t offset;
  ArgType type;
  uint8_t flags;  // kSecret: masked where a call is described
};

struct ArgsInfo {
  const ArgInfo* members;
  uint16_t count;
  bool optional;  // members are std::optional<...>
};

// Whether a member command's list names no member. FreeIPA converts a list
// of no text but "" to None and keeps its key, and its callbacks test the
// key (a protected group's removal check, the external-member checks): such
// a list is never sent, nor a member command whose lists all name none.
inline bool NamesNoMember(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (!name.empty()) return false;
  }
  return true;
}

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
  // Changes nothing on the server, so a request whose connection broke
  // may be sent again.
  bool read;
  // An add-member or remove-member command (result `member`): each of its
  // list options names members (NamesNoMember).
  bool members;
  const ArgsInfo* req;
  const ArgsInfo* opt;
  const ResultInfo* result;
};

}  // namespace freeipa::detail
