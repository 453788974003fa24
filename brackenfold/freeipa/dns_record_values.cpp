/*
 * Decides whether two spellings of a DNS record value stand for one record, and filters lists of
 * values by that test. SameRecordValue picks the comparison by type: binary addresses for A and
 * AAAA, field by field for the types HasNormalizedFields lists, plain text for the rest. For
 * fields, RecordFields splits the value and CanonicalField brings each piece to one form, passing
 * names label by label through StoredLabel, which turns to CodePoints and Punycode for other than
 * ASCII. The functions share no state.
 */
#include "brackenfold/freeipa/dns_record_values.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace brackenfold {

namespace {

bool IsRecordBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::vector<std::string> RecordFields(const std::string& value) {
  std::vector<std::string> out;
  for (size_t i = 0; i < value.size();) {
    if (IsRecordBlank(value[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < value.size() && !IsRecordBlank(value[end])) ++end;
    out.push_back(value.substr(i, end - i));
    i = end;
  }
  return out;
}

bool IsRecordNumber(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The code points of UTF-8 text; nothing for text that is not UTF-8.
std::optional<std::u32string> CodePoints(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = text[i];
    const size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    // Checked before the loop below, which would otherwise read past the end of a sequence that is
    // cut off.
    if (len == 0 || i + len > text.size()) return std::nullopt;
    // The mask keeps the lead byte's payload bits: 0x1f, 0x0f or 0x07 for lengths 2, 3 and 4. For
    // ü (c3 bc) 0xc3 gives 3, and the loop makes (3 << 6) | 0x3c = 252.
    char32_t cp = len == 1 ? lead : lead & (0x7f >> len);
    for (size_t k = 1; k < len; ++k) {
      const unsigned char cont = text[i + k];
      if ((cont >> 6) != 0x2) return std::nullopt;
      cp = (cp << 6) | (cont & 0x3f);
    }
    out += cp;
    i += len;
  }
  return out;
}

// A label by RFC 3492 (without the "xn--" prefix).
std::string Punycode(const std::u32string& label) {
  constexpr int kBase = 36, kTmin = 1, kTmax = 26, kSkew = 38, kDamp = 700;
  auto adapt = [](int delta, int points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    int k = 0;
    for (; delta > (kBase - kTmin) * kTmax / 2; k += kBase) delta /= kBase - kTmin;
    return k + (kBase - kTmin + 1) * delta / (delta + kSkew);
  };
  auto digit = [](int d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26); };
  std::string out;
  for (char32_t c : label) {
    if (c < 0x80) out += static_cast<char>(c);
  }
  const int basic = static_cast<int>(out.size());
  int handled = basic;
  if (basic > 0) out += '-';
  char32_t n = 128;
  int delta = 0, bias = 72;
  while (handled < static_cast<int>(label.size())) {
    char32_t m = 0x10ffff;
    for (char32_t c : label) {
      if (c >= n && c < m) m = c;
    }
    // Each code point skipped counts once for every position the next character could take,
    // handled + 1 of them. For bücher five letters are handled and m is 252: (252 - 128) * 6 =
    // 744, and the b before ü makes it 745.
    delta += static_cast<int>(m - n) * (handled + 1);
    n = m;
    for (char32_t c : label) {
      if (c < n) ++delta;
      if (c != n) continue;
      int q = delta;
      // Writes delta lowest digit first, in a base that varies with k; the digit below its
      // threshold t ends the number. With bias 72, 745 gives k (1 + 744 % 35 = 10), v (1 + 20 % 35
      // = 21) and a (0), hence bcher-kva.
      for (int k = kBase;; k += kBase) {
        const int t = std::clamp(k - bias, kTmin, kTmax);
        if (q < t) break;
        out += digit(t + (q - t) % (kBase - t));
        q = (q - t) / (kBase - t);
      }
      out += digit(q);
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    // n has to pass the code point just written, or the next search would find it again.
    ++n;
  }
  return out;
}

// A name's label as FreeIPA stores it: in lower case (ASCII letters here),
// and in punycode when it holds other than ASCII.
std::string StoredLabel(std::string label) {
  std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return std::tolower(c); });
  if (std::all_of(label.begin(), label.end(), [](unsigned char c) { return c < 0x80; })) return label;
  auto points = CodePoints(label);
  // Text that does not decode keeps its bytes, so it can still match the same bytes on the other
  // side.
  return points ? "xn--" + Punycode(*points) : label;
}

// A field as FreeIPA writes it back: a number without leading zeros, a
// name as StoredLabel gives its labels.
std::string CanonicalField(const std::string& field) {
  if (IsRecordNumber(field)) {
    size_t first = field.find_first_not_of('0');
    // 010 becomes 10, while a field of zeros alone becomes 0 rather than empty.
    return first == std::string::npos ? "0" : field.substr(first);
  }
  std::string out;
  size_t start = 0;
  for (size_t dot; (dot = field.find('.', start)) != std::string::npos; start = dot + 1) {
    out += StoredLabel(field.substr(start, dot - start)) + ".";
  }
  // A final dot leaves an empty last label here, so a name with the dot stays unequal to the same
  // name without it.
  return out + StoredLabel(field.substr(start));
}

bool SameAddressValue(int family, const std::string& a, const std::string& b) {
  unsigned char x[16], y[16];
  if (inet_pton(family, a.c_str(), x) != 1 || inet_pton(family, b.c_str(), y) != 1) return a == b;
  // An IPv4 address fills only 4 bytes of the buffers; comparing 16 would read bytes inet_pton
  // never wrote.
  return std::memcmp(x, y, family == AF_INET ? 4 : 16) == 0;
}

// The types whose values FreeIPA's normalizer rewrites field by field.
bool HasNormalizedFields(std::string_view type) {
  return type == "MX" || type == "SRV" || type == "CNAME" || type == "PTR" || type == "NS";
}

}  // namespace

bool SameRecordValue(std::string_view type, const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (type == "A") return SameAddressValue(AF_INET, a, b);
  if (type == "AAAA") return SameAddressValue(AF_INET6, a, b);
  if (!HasNormalizedFields(type)) return false;
  auto x = RecordFields(a), y = RecordFields(b);
  // Guards the indexing of y below: a value with a missing or extra field is another record.
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (CanonicalField(x[i]) != CanonicalField(y[i])) return false;
  }
  return true;
}

namespace {

bool HasSameRecordValue(std::string_view type, const std::string& value, const std::vector<std::string>& others) {
  return std::any_of(others.begin(), others.end(),
                     [&](const std::string& other) { return SameRecordValue(type, value, other); });
}

}  // namespace

std::vector<std::string> ValuesNotIn(std::string_view type, const std::vector<std::string>& values,
                                     const std::vector<std::string>& others) {
  std::vector<std::string> out;
  for (const auto& v : values) {
    // Matches are not used up: values repeated in `values` are judged one by one against the whole
    // of `others`, and an empty `others` lets them all through.
    if (!HasSameRecordValue(type, v, others)) out.push_back(v);
  }
  return out;
}

std::vector<std::string> ValuesIn(std::string_view type, const std::vector<std::string>& values,
                                  const std::vector<std::string>& others) {
  std::vector<std::string> out;
  for (const auto& v : values) {
    if (HasSameRecordValue(type, v, others)) out.push_back(v);
  }
  return out;
}

}  // namespace brackenfold
