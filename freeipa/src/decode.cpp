#include "decode.h"

#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "civil_time.h"
#include "datetime_parser.h"
#include "freeipa/detail/runtime.h"
#include "freeipa/json.h"
#include "freeipa/record_text.h"
#include "freeipa/time.h"
#include "go_format.h"
#include "json_reader.h"
#include "member_access.h"
#include "short_copy.h"

namespace freeipa::detail {
namespace {

using simdjson::dom::element;
using ET = simdjson::dom::element_type;
using Texts = std::vector<std::string>;

const char* KindName(element e) {
  switch (e.type()) {
    case ET::STRING: return "string";
    case ET::INT64:
    case ET::UINT64:
    case ET::DOUBLE: return "float64";
    case ET::BOOL: return "bool";
    case ET::ARRAY: return "[]interface {}";
    case ET::OBJECT: return "map[string]interface {}";
    case ET::NULL_VALUE: return "<nil>";
  }
  return "<nil>";
}

enum class Refusal { kType, kExactlyOne, kAtMostOne, kAtLeastOne, kInteger };

// One member with its record's secret keys (for raw values in messages).
struct Field {
  const MemberInfo& info;
  SecretKeys keys;
  const NumberTexts& numbers;
  TextArena& arena;
};

Status Refuse(const Field& m, const element* v, Refusal r) {
  std::string msg = "unexpected value for field ";
  msg += m.info.name;
  msg += ": ";
  if (!v) {
    msg += "<nil>";
  } else if (m.info.flags & kSecret) {
    msg += kMask;
  } else {
    AppendGoValue(msg, ToJson(*v, m.numbers), m.keys);
  }
  switch (r) {
    case Refusal::kType:
      msg += " (";
      msg += v ? KindName(*v) : "<nil>";
      msg += ")";
      break;
    case Refusal::kExactlyOne: msg += "; expected exactly one element"; break;
    case Refusal::kAtMostOne: msg += "; expected at most one element"; break;
    case Refusal::kAtLeastOne: msg += "; expected at least one element"; break;
    case Refusal::kInteger: msg += " (hit string which couldn't be converted to int)"; break;
  }
  return Status::FromText(std::move(msg));
}

std::string_view Str(element e) { return e.get_string().value_unsafe(); }

bool ParseBool(std::string_view s, bool& out) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) return out = true, true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) return out = false, true;
  }
  return false;
}

bool ParseInt(std::string_view s, int64_t& out) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  // The magnitude as unsigned so that the most negative value fits.
  uint64_t mag = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    if (__builtin_mul_overflow(mag, 10u, &mag) || __builtin_add_overflow(mag, uint64_t(c - '0'), &mag)) {
      return false;
    }
  }
  if (neg) {
    if (mag > uint64_t{1} << 63) return false;
    out = static_cast<int64_t>(0 - mag);
  } else {
    if (mag > uint64_t{INT64_MAX}) return false;
    out = static_cast<int64_t>(mag);
  }
  return true;
}

bool ParseTimeElement(element e, Time& out) {
  if (e.type() != ET::OBJECT) return false;
  std::optional<element> v;
  for (auto kv : ObjectOf(e)) {
    if (kv.key == "__datetime__") v = kv.value;
  }
  if (!v || v->type() != ET::STRING) return false;
  Result<Time> t = ParseFreeIPADatetime(Str(*v));
  if (!t.ok()) return false;
  out = *t;
  return true;
}

bool IsNumber(element e) {
  ET t = e.type();
  return t == ET::INT64 || t == ET::UINT64 || t == ET::DOUBLE;
}

// Counts rules shared by the single-valued categories.
enum class Count { kExactlyOne, kAtMostOne };

Status CountRefusal(const Field& m, element v, size_t n, Count c) {
  if (c == Count::kExactlyOne && n != 1) return Refuse(m, &v, Refusal::kExactlyOne);
  if (c == Count::kAtMostOne && n > 1) return Refuse(m, &v, Refusal::kAtMostOne);
  return Status();
}

// Text members: a text, or a list of texts whose count the category checks.
// Text members: a text, or a list of texts whose count the category
// checks. `out` is the text to store, or empty when there is none.
Status DecodeText(const Field& m, element v, Count c, std::optional<std::string_view>& out) {
  out.reset();
  if (v.type() == ET::STRING) {
    out = Str(v);
    return Status();
  }
  if (v.type() != ET::ARRAY) return Refuse(m, &v, Refusal::kType);
  auto arr = ArrayOf(v);
  // Most values come as one-element lists: no walk over the list.
  if (arr.size() == 1) {
    element x = *arr.begin();
    if (x.type() != ET::STRING) return Refuse(m, &v, Refusal::kType);
    out = Str(x);
    return Status();
  }
  size_t n = 0;
  std::string_view first;
  for (element x : arr) {
    if (x.type() != ET::STRING) return Refuse(m, &v, Refusal::kType);
    if (n++ == 0) first = Str(x);
  }
  if (Status s = CountRefusal(m, v, n, c); !s.ok()) return s;
  if (n == 1) out = first;
  return Status();
}

// A list of texts laid out once in the arena: the texts counted and
// measured first, then copied next to their views. False, with nothing
// written, when an element is not a text.
bool LayOutTexts(simdjson::dom::array arr, TextArena& arena, OptionalTexts& out) {
  size_t count = 0, bytes = 0;
  for (element x : arr) {
    if (x.type() != ET::STRING) return false;
    bytes += Str(x).size();
    ++count;
  }
  char* b = OptionalTexts::Layout(arena, count, bytes);
  TextView* items = OptionalTexts::Items(b);
  char* chars = OptionalTexts::Bytes(b, count);
  for (element x : arr) {
    std::string_view s = Str(x);
    ShortCopy(chars, s.data(), s.size());
    *items++ = TextView(std::string_view(chars, s.size()));
    chars += s.size();
  }
  out.Borrow(b);
  return true;
}

// A text or a list of texts.
Status DecodeTextList(const Field& m, element v, OptionalTexts& out) {
  if (v.type() == ET::STRING) {
    std::string_view s = Str(v);
    char* b = OptionalTexts::Layout(m.arena, 1, s.size());
    OptionalTexts::Fill(b, &s, &s + 1, 1);
    out.Borrow(b);
    return Status();
  }
  if (v.type() != ET::ARRAY || !LayOutTexts(ArrayOf(v), m.arena, out)) return Refuse(m, &v, Refusal::kType);
  return Status();
}

Status DecodeTextList(const Field& m, element v, Texts& out) {
  if (v.type() == ET::STRING) {
    out.assign(1, std::string(Str(v)));
    return Status();
  }
  if (v.type() != ET::ARRAY) return Refuse(m, &v, Refusal::kType);
  auto arr = ArrayOf(v);
  for (element x : arr) {
    if (x.type() != ET::STRING) return Refuse(m, &v, Refusal::kType);
  }
  out.clear();
  out.reserve(arr.size());
  for (element x : arr) out.emplace_back(Str(x));
  return Status();
}

// Integers come only as lists of decimal texts.
Status DecodeIntegers(const Field& m, element v, Count c, std::optional<int64_t>& out) {
  out.reset();
  if (v.type() != ET::ARRAY) return Refuse(m, &v, Refusal::kType);
  size_t n = 0;
  int64_t first = 0;
  for (element x : ArrayOf(v)) {
    if (x.type() != ET::STRING) return Refuse(m, &v, Refusal::kType);
    int64_t parsed;
    if (!ParseInt(Str(x), parsed)) return Refuse(m, &v, Refusal::kInteger);
    if (n++ == 0) first = parsed;
  }
  if (Status s = CountRefusal(m, v, n, c); !s.ok()) return s;
  if (n == 1) out = first;
  return Status();
}

Status DecodeTimes(const Field& m, element v, Count c, std::optional<Time>& out) {
  out.reset();
  if (v.type() != ET::ARRAY) return Refuse(m, &v, Refusal::kType);
  size_t n = 0;
  Time first;
  for (element x : ArrayOf(v)) {
    Time t;
    if (!ParseTimeElement(x, t)) return Refuse(m, &v, Refusal::kType);
    if (n++ == 0) first = t;
  }
  if (Status s = CountRefusal(m, v, n, c); !s.ok()) return s;
  if (n == 1) out = first;
  return Status();
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string WithoutLeadingZeros(std::string_view digits) {
  size_t i = digits.find_first_not_of('0');
  return i == std::string_view::npos ? std::string("0") : std::string(digits.substr(i));
}

constexpr std::string_view kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads n digits at s[i] (n == 0: one or two) into out and moves i past them.
bool Digits(std::string_view s, size_t& i, size_t n, int& out) {
  size_t start = i;
  size_t limit = n ? n : 2;
  out = 0;
  while (i < s.size() && i - start < limit && s[i] >= '0' && s[i] <= '9') out = out * 10 + (s[i++] - '0');
  return n ? i - start == n : i > start;
}

// The certificate date text: "Tue Jan 02 03:04:05 2024 UTC". The weekday is
// only checked to be one.
bool ParseCertTime(std::string_view s, Time& out) {
  auto word = [&](size_t at, const std::string_view* list, size_t n) -> int {
    for (size_t k = 0; k < n; ++k) {
      if (s.substr(at, 3) == list[k]) return static_cast<int>(k);
    }
    return -1;
  };
  if (s.size() < 24 || word(0, kWeekdays, 7) < 0 || s[3] != ' ') return false;
  int month = word(4, kMonths, 12) + 1;
  if (month == 0 || s[7] != ' ') return false;
  size_t i = 8;
  int day, hour, minute, second, year;
  if (!Digits(s, i, 0, day) || s.substr(i, 1) != " ") return false;
  ++i;
  if (!Digits(s, i, 2, hour) || s.substr(i, 1) != ":") return false;
  ++i;
  if (!Digits(s, i, 2, minute) || s.substr(i, 1) != ":") return false;
  ++i;
  if (!Digits(s, i, 2, second) || s.substr(i, 1) != " ") return false;
  ++i;
  if (!Digits(s, i, 4, year) || s.substr(i) != " UTC") return false;
  if (day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  out = Time::Date(year, month, day, hour, minute, second);
  return true;
}

bool CertTimeElement(element e, Time& out) {
  if (e.type() == ET::STRING) return ParseCertTime(Str(e), out);
  return ParseTimeElement(e, out);
}

// A number within int64, or a decimal text; false with `text` set for a
// text that does not convert.
bool ScalarInteger(element e, int64_t& out, bool& text) {
  text = false;
  switch (e.type()) {
    case ET::INT64: out = e.get_int64().value_unsafe(); return true;
    case ET::UINT64: {
      uint64_t u = e.get_uint64().value_unsafe();
      if (u > uint64_t{INT64_MAX}) return false;
      out = static_cast<int64_t>(u);
      return true;
    }
    case ET::STRING: {
      std::string_view t = Str(e);
      text = true;
      return !t.empty() && t[0] != '+' && ParseInt(t, out);
    }
    default: return false;
  }
}

Status DecodeMember(const Field& m, const element* pv, void* rec) {
  using C = Category;
  const uint32_t off = m.info.offset;
  if (!pv) {
    switch (m.info.category) {
      case C::kRequiredText:
      case C::kRequiredInteger:
      case C::kRequiredTime:
      case C::kRequiredTextList:
      case C::kRawValue:
      case C::kRequiredSerial:
      case C::kRequiredCertTime:
        return Refuse(m, nullptr, Refusal::kType);
      default:
        return Status();  // absent optional members stay as they were
    }
  }
  element v = *pv;
  std::optional<std::string_view> text;
  switch (m.info.category) {
    case C::kRequiredText: {
      if (Status s = DecodeText(m, v, Count::kExactlyOne, text); !s.ok()) return s;
      MemberAt<std::string>(rec, off).assign(*text);
      return Status();
    }
    case C::kOptionalText: {
      if (Status s = DecodeText(m, v, Count::kAtMostOne, text); !s.ok()) return s;
      if (text) MemberAt<OptionalText>(rec, off).Borrow(OptionalText::Write(m.arena, *text));
      return Status();
    }
    case C::kOptionalFlag: {
      if (v.type() == ET::BOOL) {
        MemberAt<std::optional<bool>>(rec, off) = v.get_bool().value_unsafe();
        return Status();
      }
      if (v.type() != ET::ARRAY) return Refuse(m, &v, Refusal::kType);
      size_t n = 0;
      bool first = false;
      for (element x : ArrayOf(v)) {
        bool b;
        if (x.type() == ET::BOOL) {
          b = x.get_bool().value_unsafe();
        } else if (x.type() != ET::STRING || !ParseBool(Str(x), b)) {
          return Refuse(m, &v, Refusal::kType);
        }
        if (n++ == 0) first = b;
      }
      if (Status s = CountRefusal(m, v, n, Count::kAtMostOne); !s.ok()) return s;
      if (n == 1) MemberAt<std::optional<bool>>(rec, off) = first;
      return Status();
    }
    case C::kOptionalInteger:
    case C::kRequiredInteger: {
      bool required = m.info.category == C::kRequiredInteger;
      std::optional<int64_t> n;
      Status s = DecodeIntegers(m, v, required ? Count::kExactlyOne : Count::kAtMostOne, n);
      if (!s.ok()) return s;
      if (required) {
        MemberAt<int64_t>(rec, off) = *n;
      } else if (n) {
        MemberAt<std::optional<int64_t>>(rec, off) = n;
      }
      return Status();
    }
    case C::kOptionalTime:
    case C::kRequiredTime: {
      bool required = m.info.category == C::kRequiredTime;
      std::optional<Time> t;
      Status s = DecodeTimes(m, v, required ? Count::kExactlyOne : Count::kAtMostOne, t);
      if (!s.ok()) return s;
      if (required) {
        MemberAt<Time>(rec, off) = *t;
      } else if (t) {
        MemberAt<std::optional<Time>>(rec, off) = t;
      }
      return Status();
    }
    case C::kTextList: return DecodeTextList(m, v, MemberAt<OptionalTexts>(rec, off));
    case C::kRequiredTextList: {
      Texts list;
      if (Status s = DecodeTextList(m, v, list); !s.ok()) return s;
      if (list.empty()) return Refuse(m, &v, Refusal::kAtLeastOne);
      MemberAt<Texts>(rec, off) = std::move(list);
      return Status();
    }
    case C::kRawList: {
      std::vector<Json> list;
      if (v.type() != ET::ARRAY) {
        list.push_back(ToJson(v, m.numbers));
      } else {
        for (element x : ArrayOf(v)) {
          if (x.type() == ET::NULL_VALUE) return Refuse(m, &v, Refusal::kType);
        }
        for (element x : ArrayOf(v)) list.push_back(ToJson(x, m.numbers));
      }
      MemberAt<std::optional<std::vector<Json>>>(rec, off) = std::move(list);
      return Status();
    }
    case C::kOptionalNumber: {
      if (IsNumber(v)) {
        MemberAt<std::optional<double>>(rec, off) = DoubleOf(v, m.numbers);
        return Status();
      }
      if (v.type() != ET::ARRAY) return Refuse(m, &v, Refusal::kType);
      size_t n = 0;
      double first = 0;
      for (element x : ArrayOf(v)) {
        if (!IsNumber(x)) return Refuse(m, &v, Refusal::kType);
        if (n++ == 0) first = DoubleOf(x, m.numbers);
      }
      if (Status s = CountRefusal(m, v, n, Count::kAtMostOne); !s.ok()) return s;
      if (n == 1) MemberAt<std::optional<double>>(rec, off) = first;
      return Status();
    }
    case C::kLenientRawList: {
      // Never refused: a list with a null element is kept whole.
      std::vector<Json> list;
      bool has_null = false;
      if (v.type() == ET::ARRAY) {
        for (element x : ArrayOf(v)) has_null |= x.type() == ET::NULL_VALUE;
      }
      if (v.type() != ET::ARRAY || has_null) {
        list.push_back(ToJson(v, m.numbers));
      } else {
        for (element x : ArrayOf(v)) list.push_back(ToJson(x, m.numbers));
      }
      MemberAt<std::optional<std::vector<Json>>>(rec, off) = std::move(list);
      return Status();
    }
    case C::kRequiredSerial: {
      auto one = [&](element x, std::string& digits) {
        bool text = false;
        digits = SerialOf(x, m.numbers, &text);
        if (!digits.empty()) return Status();
        return Refuse(m, &v, text ? Refusal::kInteger : Refusal::kType);
      };
      std::string digits;
      if (v.type() != ET::ARRAY) {
        if (Status s = one(v, digits); !s.ok()) return s;
      } else {
        size_t n = 0;
        for (element x : ArrayOf(v)) {
          std::string d;
          if (Status s = one(x, d); !s.ok()) return s;
          if (n++ == 0) digits = std::move(d);
        }
        if (Status s = CountRefusal(m, v, n, Count::kExactlyOne); !s.ok()) return s;
      }
      MemberAt<std::string>(rec, off) = std::move(digits);
      return Status();
    }
    case C::kRequiredCertTime: {
      Time t;
      if (v.type() == ET::STRING) {
        if (!ParseCertTime(Str(v), t)) return Refuse(m, &v, Refusal::kType);
      } else {
        if (v.type() != ET::ARRAY) return Refuse(m, &v, Refusal::kType);
        size_t n = 0;
        for (element x : ArrayOf(v)) {
          Time each;
          if (!CertTimeElement(x, each)) return Refuse(m, &v, Refusal::kType);
          if (n++ == 0) t = each;
        }
        if (Status s = CountRefusal(m, v, n, Count::kExactlyOne); !s.ok()) return s;
      }
      MemberAt<Time>(rec, off) = t;
      return Status();
    }
    case C::kOptionalScalarInteger: {
      auto one = [&](element x, int64_t& n) {
        bool text;
        if (ScalarInteger(x, n, text)) return Status();
        return Refuse(m, &v, text ? Refusal::kInteger : Refusal::kType);
      };
      std::optional<int64_t> value;
      if (v.type() != ET::ARRAY) {
        int64_t n;
        if (Status s = one(v, n); !s.ok()) return s;
        value = n;
      } else {
        size_t count = 0;
        for (element x : ArrayOf(v)) {
          int64_t n;
          if (Status s = one(x, n); !s.ok()) return s;
          if (count++ == 0) value = n;
        }
        if (Status s = CountRefusal(m, v, count, Count::kAtMostOne); !s.ok()) return s;
      }
      if (value) MemberAt<std::optional<int64_t>>(rec, off) = value;
      return Status();
    }
    case C::kRawValue:
      MemberAt<Json>(rec, off) = ToJson(v, m.numbers);
      return Status();
    case C::kOptionalRawValue:
      MemberAt<std::optional<Json>>(rec, off) = ToJson(v, m.numbers);
      return Status();
  }
  return Status();
}

}  // namespace

std::string SerialOf(element e, const NumberTexts& numbers, bool* text_not_digits) {
  *text_not_digits = false;
  switch (e.type()) {
    case ET::INT64: {
      int64_t n = e.get_int64().value_unsafe();
      return n < 0 ? std::string() : std::to_string(n);
    }
    case ET::UINT64: return std::to_string(e.get_uint64().value_unsafe());
    case ET::DOUBLE: {
      std::string_view big = BigIntegerOf(e, numbers);
      return AllDigits(big) ? WithoutLeadingZeros(big) : std::string();
    }
    case ET::STRING: {
      std::string_view t = Str(e);
      if (AllDigits(t)) return WithoutLeadingZeros(t);
      *text_not_digits = true;
      return {};
    }
    default: return {};
  }
}

namespace {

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
    return Status::FromText(std::string("cannot read ") + KindName(value) + " as " +
                            info.type_name + ": expected a JSON object");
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
      Status s = DecodeMember(Field{info.members[i], info.secret_keys, numbers, arena}, present ? &slots[i].e : nullptr,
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
