/*
 * Converts one JSON value into one record member by the rule of the member's category.
 * DecodeMember picks the case, and the helpers above it read texts, integers or times, check how
 * many elements a list holds and turn a mismatch into a refusal. The record is written only once
 * the whole value has been accepted, so a refused value leaves its member as it was. Optional
 * texts and text lists are borrowed from the arena, while the required ones are strings the record
 * owns.
 */
#include "decode_member.h"

#include <optional>
#include <string>
#include <vector>

#include "decode_values.h"
#include "freeipa/json.h"
#include "member_access.h"
#include "refusal.h"
#include "short_copy.h"

namespace freeipa::detail {
namespace {

using simdjson::dom::element;
using ET = simdjson::dom::element_type;
using Texts = std::vector<std::string>;

// A refusal of the whole value, or of an array for its element `bad`.
Status RefuseValue(const Field& m, element v, const char* flaw = nullptr) {
  return Refuse(m.info, {.value = &v, .flaw = flaw}, Refusal::kType);
}
Status RefuseElement(const Field& m, element v, element bad, const char* flaw = nullptr) {
  return Refuse(m.info, {.value = &v, .element = &bad, .flaw = flaw}, Refusal::kType);
}
// `x` is `v` itself, or one of its elements when `v` is an array.
Status RefuseValueOrElement(const Field& m, element v, element x, const char* flaw) {
  return v.type() == ET::ARRAY ? RefuseElement(m, v, x, flaw) : RefuseValue(m, v, flaw);
}

constexpr const char* kNotInteger = "is not a 64-bit decimal integer";
constexpr const char* kNotCertDate = "is not a certificate date";

// An object that does not convert as a time is flawed; another kind is
// simply of the wrong kind.
const char* TimeFlaw(element x) { return x.type() == ET::OBJECT ? "does not read as a time" : nullptr; }

// The first element of an array that is not a string.
element FirstNotText(simdjson::dom::array arr) {
  for (element x : arr) {
    if (x.type() != ET::STRING) return x;
  }
  // Reached only when each element is a string, which the caller rules out: it asks for the
  // culprit after LayOutTexts has failed on the same array.
  return *arr.begin();
}

// Counts rules shared by the single-valued categories.
enum class Count { kExactlyOne, kAtMostOne };

// Returns OK when the count is allowed. For kExactlyOne both 0 and 2 are refused; for kAtMostOne
// an empty list passes and the caller has to cope with having no value.
Status CountRefusal(const Field& m, element v, size_t n, Count c) {
  if (c == Count::kExactlyOne && n != 1) return Refuse(m.info, {.value = &v}, Refusal::kExactlyOne);
  if (c == Count::kAtMostOne && n > 1) return Refuse(m.info, {.value = &v}, Refusal::kAtMostOne);
  return Status();
}

// Text members: a text, or a list of texts whose count the category
// checks. `out` is the text to store, or empty when there is none.
Status DecodeText(const Field& m, element v, Count c, std::optional<std::string_view>& out) {
  out.reset();
  if (v.type() == ET::STRING) {
    out = Str(v);
    return Status();
  }
  if (v.type() != ET::ARRAY) return RefuseValue(m, v);
  auto arr = ArrayOf(v);
  // Most values come as one-element lists: no walk over the list.
  if (arr.size() == 1) {
    element x = *arr.begin();
    if (x.type() != ET::STRING) return RefuseElement(m, v, x);
    out = Str(x);
    return Status();
  }
  // Reached for an empty list or one of two or more. Types are checked before the count, so ["a",
  // 5] is refused for the 5 and ["a", "b"] for its length.
  size_t n = 0;
  std::string_view first;
  for (element x : arr) {
    if (x.type() != ET::STRING) return RefuseElement(m, v, x);
    if (n++ == 0) first = Str(x);
  }
  if (Status s = CountRefusal(m, v, n, c); !s.ok()) return s;
  // After an empty list `out` stays unset, which is how the caller tells "no value" from an empty
  // text.
  if (n == 1) out = first;
  return Status();
}

// A text or a list of texts.
Status DecodeTextList(const Field& m, element v, OptionalTexts& out) {
  if (v.type() == ET::STRING) {
    std::string_view s = Str(v);
    // A bare text is stored as a list of one, so readers of the record see the same form for "a"
    // and ["a"]. The two pointers given to Fill bound a range of that single view.
    char* b = OptionalTexts::Layout(m.arena, 1, s.size());
    OptionalTexts::Fill(b, &s, &s + 1, 1);
    out.Borrow(b);
    return Status();
  }
  if (v.type() != ET::ARRAY) return RefuseValue(m, v);
  if (!LayOutTexts(ArrayOf(v), m.arena, out)) return RefuseElement(m, v, FirstNotText(ArrayOf(v)));
  return Status();
}

// The variant for required lists, which copies the texts into strings of their own instead of the
// arena. A first pass checks the types, so `out` is replaced only when each element is a text.
Status DecodeTextList(const Field& m, element v, Texts& out) {
  if (v.type() == ET::STRING) {
    out.assign(1, std::string(Str(v)));
    return Status();
  }
  if (v.type() != ET::ARRAY) return RefuseValue(m, v);
  auto arr = ArrayOf(v);
  for (element x : arr) {
    if (x.type() != ET::STRING) return RefuseElement(m, v, x);
  }
  out.clear();
  out.reserve(arr.size());
  for (element x : arr) out.emplace_back(Str(x));
  return Status();
}

// Integers come only as lists of decimal texts.
Status DecodeIntegers(const Field& m, element v, Count c, std::optional<int64_t>& out) {
  out.reset();
  if (v.type() != ET::ARRAY) return RefuseValue(m, v);
  size_t n = 0;
  int64_t first = 0;
  for (element x : ArrayOf(v)) {
    if (x.type() != ET::STRING) return RefuseElement(m, v, x);
    int64_t parsed;
    // Elements after the first are parsed too, although only the first can be stored: ["1", "x"]
    // is refused for the malformed "x", and ["1", "2"] by the count rule afterwards.
    if (!ParseInt(Str(x), parsed)) return RefuseElement(m, v, x, kNotInteger);
    if (n++ == 0) first = parsed;
  }
  if (Status s = CountRefusal(m, v, n, c); !s.ok()) return s;
  if (n == 1) out = first;
  return Status();
}

// Works like DecodeIntegers, with each element read as a {"__datetime__": text} object. Such an
// object outside a list is refused, because only arrays are taken here.
Status DecodeTimes(const Field& m, element v, Count c, std::optional<Time>& out) {
  out.reset();
  if (v.type() != ET::ARRAY) return RefuseValue(m, v);
  size_t n = 0;
  Time first;
  for (element x : ArrayOf(v)) {
    Time t;
    if (!ParseTimeElement(x, t)) return RefuseElement(m, v, x, TimeFlaw(x));
    if (n++ == 0) first = t;
  }
  if (Status s = CountRefusal(m, v, n, c); !s.ok()) return s;
  if (n == 1) out = first;
  return Status();
}

}  // namespace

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
  // The block is sized from the first pass and the copy loop relies on both totals being exact.
  // For ["ab", "c"] the count is 2 and the bytes are 3, and `chars` moves on by 2 and then by 1.
  char* b = OptionalTexts::Layout(arena, count, bytes);
  TextView* items = OptionalTexts::Items(b);
  char* chars = OptionalTexts::Bytes(b, count);
  for (element x : arr) {
    std::string_view s = Str(x);
    ShortCopy(chars, s.data(), s.size());
    *items++ = TextView(std::string_view(chars, s.size()));
    chars += s.size();
  }
  // `out` points into the arena and owns nothing, so the arena has to outlive it. DecodeEntity has
  // the record adopt the arena before it decodes the members.
  out.Borrow(b);
  return true;
}

// DecodeEntity tries StoreUsualShape first on a present value and calls this when that declines.
// The common shapes are therefore handled in both places, and a change to a category's rule has to
// be made in both.
Status DecodeMember(const Field& m, const element* pv, void* rec) {
  using C = Category;
  const uint32_t off = m.info.offset;
  // A null pointer stands for a missing key and for a JSON null alike, since DecodeEntity clears
  // the seen bit on null. A new required category has to be added to this list, or its absence
  // would go unnoticed.
  if (!pv) {
    switch (m.info.category) {
      case C::kRequiredText:
      case C::kRequiredInteger:
      case C::kRequiredTime:
      case C::kRequiredTextList:
      case C::kRawValue:
      case C::kRequiredSerial:
      case C::kRequiredCertTime:
        return Refuse(m.info, {}, Refusal::kType);
      default:
        return Status();  // absent optional members stay as they were
    }
  }
  element v = *pv;
  std::optional<std::string_view> text;
  switch (m.info.category) {
    case C::kRequiredText: {
      if (Status s = DecodeText(m, v, Count::kExactlyOne, text); !s.ok()) return s;
      // The text is set at this point, because kExactlyOne lets through only a bare text or a list
      // of one.
      MemberAt<std::string>(rec, off).assign(*text);
      return Status();
    }
    case C::kOptionalText: {
      if (Status s = DecodeText(m, v, Count::kAtMostOne, text); !s.ok()) return s;
      // An empty list gives no text and leaves the member as it was, the same as an absent key.
      if (text) MemberAt<OptionalText>(rec, off).Borrow(OptionalText::Write(m.arena, *text));
      return Status();
    }
    case C::kOptionalFlag: {
      if (v.type() == ET::BOOL) {
        MemberAt<std::optional<bool>>(rec, off) = v.get_bool().value_unsafe();
        return Status();
      }
      // Boolean words are taken only inside a list: ["TRUE"] converts, while a bare "TRUE" is
      // refused.
      if (v.type() != ET::ARRAY) return RefuseValue(m, v);
      size_t n = 0;
      bool first = false;
      for (element x : ArrayOf(v)) {
        bool b;
        if (x.type() == ET::BOOL) {
          b = x.get_bool().value_unsafe();
        } else if (x.type() != ET::STRING) {
          return RefuseElement(m, v, x);
        } else if (!ParseBool(Str(x), b)) {
          return RefuseElement(m, v, x, "is not a boolean word");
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
      // A required member is a plain int64_t and an optional one a std::optional, so each needs
      // its own MemberAt type. Dereferencing n relies on kExactlyOne having refused an empty list.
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
      // Decoded into a local list so that an empty one can be refused before the record is
      // touched.
      Texts list;
      if (Status s = DecodeTextList(m, v, list); !s.ok()) return s;
      if (list.empty()) return Refuse(m.info, {.value = &v}, Refusal::kAtLeastOne);
      MemberAt<Texts>(rec, off) = std::move(list);
      return Status();
    }
    case C::kRawList: {
      std::vector<Json> list;
      // A value that is not an array becomes a list of one.
      if (v.type() != ET::ARRAY) {
        list.push_back(ToJson(v, m.numbers));
      } else {
        // Null elements are looked for in a pass of their own, before anything is converted.
        for (element x : ArrayOf(v)) {
          if (x.type() == ET::NULL_VALUE) return RefuseElement(m, v, x);
        }
        for (element x : ArrayOf(v)) list.push_back(ToJson(x, m.numbers));
      }
      // An empty array is stored as an empty list, which stays distinct from an absent member.
      MemberAt<std::optional<std::vector<Json>>>(rec, off) = std::move(list);
      return Status();
    }
    case C::kOptionalNumber: {
      if (IsNumber(v)) {
        MemberAt<std::optional<double>>(rec, off) = DoubleOf(v, m.numbers);
        return Status();
      }
      // Only JSON numbers count here, bare or in a list; a numeric text such as "5" is refused.
      if (v.type() != ET::ARRAY) return RefuseValue(m, v);
      size_t n = 0;
      double first = 0;
      for (element x : ArrayOf(v)) {
        if (!IsNumber(x)) return RefuseElement(m, v, x);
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
      // [1, 2] is stored as two entries, but [1, null] as a single entry that holds the whole
      // array.
      if (v.type() != ET::ARRAY || has_null) {
        list.push_back(ToJson(v, m.numbers));
      } else {
        for (element x : ArrayOf(v)) list.push_back(ToJson(x, m.numbers));
      }
      MemberAt<std::optional<std::vector<Json>>>(rec, off) = std::move(list);
      return Status();
    }
    case C::kRequiredSerial: {
      // SerialOf signals failure by an empty string, which no valid serial produces, as zero reads
      // as "0". A text or number that fails, such as "ab" or -5, is called flawed; a value of
      // another kind, such as true, is refused for its kind alone.
      auto one = [&](element x, std::string& digits) {
        bool text = false;
        digits = SerialOf(x, m.numbers, &text);
        if (!digits.empty()) return Status();
        return RefuseValueOrElement(m, v, x, text || IsNumber(x) ? "is not a serial number" : nullptr);
      };
      std::string digits;
      if (v.type() != ET::ARRAY) {
        if (Status s = one(v, digits); !s.ok()) return s;
      } else {
        size_t n = 0;
        for (element x : ArrayOf(v)) {
          std::string d;
          // Each element has to be a serial, though only the first is kept for the count check
          // that follows.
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
        if (!ParseCertTime(Str(v), t)) return RefuseValue(m, v, kNotCertDate);
      } else {
        // Outside a list only the text form is taken; the object form is read from list elements.
        if (v.type() != ET::ARRAY) return RefuseValue(m, v, TimeFlaw(v));
        size_t n = 0;
        for (element x : ArrayOf(v)) {
          Time each;
          if (!CertTimeElement(x, each)) {
            return RefuseElement(m, v, x, x.type() == ET::STRING ? kNotCertDate : TimeFlaw(x));
          }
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
        // The order matters: "12a" gets the text wording, 1.5 the number wording, and true none,
        // so that its refusal is about its kind.
        const char* flaw = text ? kNotInteger : IsNumber(x) ? "is not a 64-bit whole number" : nullptr;
        return RefuseValueOrElement(m, v, x, flaw);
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
      // An empty list leaves `value` unset and the member as it was.
      if (value) MemberAt<std::optional<int64_t>>(rec, off) = value;
      return Status();
    }
    // The two raw categories take any kind of value without a refusal. JSON null does not get
    // here, as it was treated as absent.
    case C::kRawValue:
      MemberAt<Json>(rec, off) = ToJson(v, m.numbers);
      return Status();
    case C::kOptionalRawValue:
      MemberAt<std::optional<Json>>(rec, off) = ToJson(v, m.numbers);
      return Status();
  }
  return Status();
}

}  // namespace freeipa::detail
