#include "decode.h"

#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "decode_member.h"
#include "decode_values.h"
#include "freeipa/detail/runtime.h"
#include "freeipa/record_text.h"
#include "json_reader.h"
#include "member_access.h"
#include "refusal.h"

namespace freeipa::detail {
namespace {

using simdjson::dom::element;
using ET = simdjson::dom::element_type;

// Key equality by the words the hash read, without a call for short keys.
bool SameKey(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n >= 8) {
    return KeyWord(a.data(), 8) == KeyWord(b.data(), 8) && KeyWord(a.data() + n - 8, 8) == KeyWord(b.data() + n - 8, 8) &&
           (n <= 16 || std::memcmp(a.data() + 8, b.data() + 8, n - 16) == 0);
  }
  if (n >= 4) {
    return KeyWord(a.data(), 4) == KeyWord(b.data(), 4) && KeyWord(a.data() + n - 4, 4) == KeyWord(b.data() + n - 4, 4);
  }
  return a == b;
}

}  // namespace

int FindMember(const RecordInfo& info, std::string_view key) {
  int idx = info.slots[KeyHash(key, info.seed) & info.slot_mask];
  return idx >= 0 && SameKey(info.members[idx].key, key) ? idx : -1;
}

namespace {

// The member that a key names, asking `order` first.
int MemberAtPosition(const RecordInfo& info, std::string_view key, size_t pos, KeyOrder& order) {
  if (pos >= KeyOrder::kPositions) return FindMember(info, key);
  int idx = order.member[pos];
  if (idx < 0 || !SameKey(info.members[idx].key, key)) {
    idx = FindMember(info, key);
    order.member[pos] = static_cast<int16_t>(idx);
  }
  return idx;
}

// The shapes that most members of a reply come in (a text or an optional
// integer as a list of one text, a text list as a list of texts, a flag as
// a bool) stored without the general path and its refusals; false for any
// other shape or category.
bool StoreUsualShape(const MemberInfo& m, element v, TextArena& arena, void* record) {
  using C = Category;
  const C c = m.category;
  if (c == C::kOptionalFlag) {
    if (v.type() != ET::BOOL) return false;
    MemberAt<std::optional<bool>>(record, m.offset) = v.get_bool().value_unsafe();
    return true;
  }
  if (v.type() != ET::ARRAY) return false;
  auto arr = ArrayOf(v);
  if (c == C::kTextList) {
    return LayOutTexts(arr, arena, MemberAt<OptionalTexts>(record, m.offset));
  }
  if (c != C::kOptionalText && c != C::kRequiredText && c != C::kOptionalInteger) return false;
  if (arr.size() != 1) return false;
  element x = *arr.begin();
  if (x.type() != ET::STRING) return false;
  if (c == C::kOptionalText) {
    MemberAt<OptionalText>(record, m.offset).Borrow(OptionalText::Write(arena, Str(x)));
  } else if (c == C::kRequiredText) {
    MemberAt<std::string>(record, m.offset).assign(Str(x));
  } else {
    int64_t n;
    if (!ParseInt(Str(x), n)) return false;
    MemberAt<std::optional<int64_t>>(record, m.offset) = n;
  }
  return true;
}

}  // namespace

Status DecodeEntity(const RecordInfo& info, element value, void* record, const NumberTexts& numbers) {
  TextArena* arena = TextArena::New(512);
  KeyOrder order;
  Status s = DecodeEntity(info, value, record, numbers, *arena, order);
  arena->Release();
  return s;
}

Status DecodeEntity(const RecordInfo& info, element value, void* record, const NumberTexts& numbers,
                    TextArena& arena, KeyOrder& order) {
  if (value.type() != ET::NULL_VALUE && value.type() != ET::OBJECT) {
    return Status::FromText("cannot read " + KindOf(value) + " as " + info.type_name + ": expected a JSON object");
  }
  // The loose mirror: each member's raw value, absent when missing or null;
  // the last of repeated keys wins. Members are then read in declaration
  // order, so that the first refusal does not depend on the keys' order.
  union Slot {
    Slot() {}
    element e;
  };
  constexpr size_t kInline = 128;
  Slot inline_slots[kInline];
  uint64_t inline_seen[kInline / 64] = {};
  std::vector<Slot> heap_slots;
  std::vector<uint64_t> heap_seen;
  Slot* slots = inline_slots;
  uint64_t* seen = inline_seen;
  const size_t words = (info.count + 63) / 64;
  if (info.count > kInline) {
    heap_slots.resize(info.count);
    heap_seen.assign(words, 0);
    slots = heap_slots.data();
    seen = heap_seen.data();
  }
  if (value.type() == ET::OBJECT) {
    size_t pos = 0;
    for (auto kv : ObjectOf(value)) {
      int idx = MemberAtPosition(info, kv.key, pos++, order);
      if (idx < 0) continue;
      uint64_t bit = uint64_t{1} << (idx % 64);
      if (kv.value.type() == ET::NULL_VALUE) {
        seen[idx / 64] &= ~bit;
      } else {
        slots[idx].e = kv.value;
        seen[idx / 64] |= bit;
      }
    }
  }
  MemberAt<RecordStorage>(record, info.storage_offset).Adopt(&arena);
  // Members in declaration order, visiting only those present or required.
  for (size_t w = 0; w < words; ++w) {
    for (uint64_t todo = seen[w] | info.required[w]; todo; todo &= todo - 1) {
      const size_t i = w * 64 + static_cast<size_t>(std::countr_zero(todo));
      const bool present = seen[w] & (uint64_t{1} << (i % 64));
      if (present && StoreUsualShape(info.members[i], slots[i].e, arena, record)) continue;
      Status s = DecodeMember(Field{info.members[i], numbers, arena}, present ? &slots[i].e : nullptr,
                              record);
      if (!s.ok()) return s;
    }
  }
  return Status();
}

Status UnmarshalEntity(const RecordInfo& info, std::string_view json, void* record) {
  JsonReader reader;
  Result<element> root = reader.Read(json);
  if (!root.ok()) return root.status();
  return DecodeEntity(info, *root, record, reader.numbers());
}

}  // namespace freeipa::detail
