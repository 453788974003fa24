/*
 * Decides when two spellings of a DNS record value mean the same, and uses that to compare lists
 * of values. NormalizedRecordValue splits a value into fields, rewrites numbers with PythonInt and
 * names with StoredName, and joins them with single blanks. SameRecordValue builds on it, but
 * compares A and AAAA values as addresses and other unlisted types exactly. The list functions at
 * the end rest on SameRecordValue alone, so a change to its rules changes them all.
 */
#include "freeipa/dns_record_value.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace freeipa {

namespace {

bool IsRecordBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The fields of `value` split at blanks, as Python's str.split() does; with
// `max_splits`, the rest after that many splits is the last field, kept as
// written.
std::vector<std::string> SplitFields(std::string_view value, size_t max_splits = std::string_view::npos) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < value.size()) {
    if (IsRecordBlank(value[i])) {
      ++i;
      continue;
    }
    // Only blanks before the last field are dropped; those inside or after it stay. With two
    // splits, "01 1 AB CD" gives "01", "1" and "AB CD".
    if (out.size() == max_splits) {
      out.emplace_back(value.substr(i));
      break;
    }
    size_t end = i;
    while (end < value.size() && !IsRecordBlank(value[end])) ++end;
    out.emplace_back(value.substr(i, end - i));
    i = end;
  }
  return out;
}

bool AllDigits(std::string_view s, int base) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [base](unsigned char c) {
    // Letters count on from 10, so "f" is 15 and fits base 16; 99 stands for other characters and
    // fails in the bases used here.
    const int d = std::isdigit(c) ? c - '0' : std::isalpha(c) ? std::tolower(c) - 'a' + 10 : 99;
    return d < base;
  });
}

// A number as ipalib's Int reads it (convert_int): with a "." through a
// float, cut towards zero; "0" followed by digits in octal; otherwise
// Python's int(text, 0), which takes a sign and "0x", "0o", "0b". Nothing
// for text it refuses.
std::optional<long long> PythonInt(const std::string& text) {
  if (text.find('.') != std::string::npos) {
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(text.c_str(), &end);
    // The text must be read to its end, and the bound keeps the cast below within long long, where
    // a larger double would be undefined behaviour. "10.9" becomes 10.
    if (end != text.c_str() + text.size() || errno != 0 || !std::isfinite(d) || std::fabs(d) > 9.0e18) {
      return std::nullopt;
    }
    return static_cast<long long>(d);
  }
  std::string_view digits = text;
  int base = 10;
  bool negative = false;
  // Only unsigned text comes here: "010" is read as octal 8, while "09" fails the digit check for
  // base 8 and gives nothing. "+010" takes the other branch and is refused for its leading zero.
  if (digits.size() > 1 && digits[0] == '0' && std::isdigit(static_cast<unsigned char>(digits[1]))) {
    base = 8;
  } else {
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
    if (digits.size() > 2 && digits[0] == '0') {
      const char p = static_cast<char>(std::tolower(static_cast<unsigned char>(digits[1])));
      base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 10;
      // The prefix goes once its base is known, so "0x10" leaves "10" in base 16, which is 16.
      if (base != 10) digits.remove_prefix(2);
    }
    // int("007", 0) is refused; "0" and "00" are not.
    if (base == 10 && digits.size() > 1 && digits[0] == '0' && digits.find_first_not_of('0') != std::string::npos) {
      return std::nullopt;
    }
  }
  if (!AllDigits(digits, base) || digits.size() > 18) return std::nullopt;
  const long long n = std::stoll(std::string(digits), nullptr, base);
  return negative ? -n : n;
}

// The code points of UTF-8 text; nothing for text that is not UTF-8.
std::optional<std::u32string> CodePoints(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = text[i];
    // The high bits of the lead byte give the length of the sequence; 0 marks a byte that cannot
    // start one, such as a stray continuation byte.
    const size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (len == 0 || i + len > text.size()) return std::nullopt;
    // The mask strips the length marker. For "ü" (0xC3 0xBC) it leaves 3, and the continuation
    // byte adds 0x3c: 3 * 64 + 60 = 252.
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
  // Sets the bias for the next number from the size of this one: the first delta is damped by 700,
  // later ones are halved. `points` includes the character just written.
  auto adapt = [](int delta, int points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    int k = 0;
    for (; delta > (kBase - kTmin) * kTmax / 2; k += kBase) delta /= kBase - kTmin;
    return k + (kBase - kTmin + 1) * delta / (delta + kSkew);
  };
  auto digit = [](int d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26); };
  std::string out;
  // ASCII characters come first, in their order and case, with a "-" after them if there are any.
  // The loop below encodes only the rest.
  for (char32_t c : label) {
    if (c < 0x80) out += static_cast<char>(c);
  }
  const int basic = static_cast<int>(out.size());
  int handled = basic;
  if (basic > 0) out += '-';
  char32_t n = 128;
  int delta = 0, bias = 72;
  while (handled < static_cast<int>(label.size())) {
    // Finds the smallest code point not handled yet. For "bücher", n goes from 128 to 252 with 5
    // of 6 characters handled, so delta grows by 124 * 6 = 744.
    char32_t m = 0x10ffff;
    for (char32_t c : label) {
      if (c >= n && c < m) m = c;
    }
    delta += static_cast<int>(m - n) * (handled + 1);
    n = m;
    for (char32_t c : label) {
      if (c < n) ++delta;
      if (c != n) continue;
      int q = delta;
      // Writes delta as a number of variable length, lowest digit first; a digit below its
      // threshold t ends it. In "bücher" the "b" before "ü" makes delta 745, which comes out as
      // "kva" and gives "bcher-kva".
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
    // Moves past the code point just finished, so the next search starts one above it.
    ++delta;
    ++n;
  }
  return out;
}

// A name's label as FreeIPA stores it: as written when it is ASCII, else
// in lower case and punycode.
std::string StoredLabel(std::string label) {
  if (std::all_of(label.begin(), label.end(), [](unsigned char c) { return c < 0x80; })) return label;
  // Punycode copies ASCII letters with their case, so they are lowered first: "Bücher" and
  // "bücher" both give "xn--bcher-kva".
  std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return std::tolower(c); });
  auto points = CodePoints(label);
  // A label that is not UTF-8 has no code points to encode and comes back in lower case without a
  // prefix.
  return points ? "xn--" + Punycode(*points) : label;
}

// A name as FreeIPA writes it: labels of other than ASCII in punycode.
std::string StoredName(const std::string& name) {
  std::string out;
  size_t start = 0;
  for (size_t dot; (dot = name.find('.', start)) != std::string::npos; start = dot + 1) {
    out += StoredLabel(name.substr(start, dot - start)) + ".";
  }
  // After a final dot the last label is empty and adds nothing, so the name keeps its final dot or
  // the lack of one.
  return out + StoredLabel(name.substr(start));
}

// Compares the parsed bytes, so "2001:DB8:0::1" equals "2001:db8::1". If either side is not an
// address of the family, the texts must match exactly.
bool SameAddressValue(int family, const std::string& a, const std::string& b) {
  unsigned char x[16], y[16];
  if (inet_pton(family, a.c_str(), x) != 1 || inet_pton(family, b.c_str(), y) != 1) return a == b;
  // inet_pton fills only 4 bytes for IPv4; the rest of the buffers is unset and must not be
  // compared.
  return std::memcmp(x, y, family == AF_INET ? 4 : 16) == 0;
}

// How a field is rewritten: kNumber through PythonInt to plain decimal, kName through StoredName,
// kText not at all.
enum class Part { kNumber, kName, kText };

// The parts of the types whose values FreeIPA rewrites part by part; none
// for A, AAAA and TXT, whose single text part it keeps as written.
std::vector<Part> NormalizedParts(std::string_view type) {
  using P = Part;
  if (type == "CNAME" || type == "NS" || type == "PTR") return {P::kName};
  if (type == "MX") return {P::kNumber, P::kName};
  if (type == "SRV") return {P::kNumber, P::kNumber, P::kNumber, P::kName};
  if (type == "SSHFP") return {P::kNumber, P::kNumber, P::kText};
  return {};
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

// Rewrites a value entirely or not at all: a wrong number of fields or one unreadable number
// returns it as given, its blanks included. SRV "0 05 0389 ..." therefore keeps "05", because
// "0389" cannot be read as octal.
std::string NormalizedRecordValue(std::string_view type, std::string_view value) {
  const std::vector<Part> parts = NormalizedParts(type);
  if (parts.empty()) return std::string(value);
  // An SSHFP fingerprint may hold blanks: it is the rest after two fields.
  const std::vector<std::string> fields = SplitFields(value, type == "SSHFP" ? 2 : std::string_view::npos);
  if (fields.size() != parts.size()) return std::string(value);
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ' ';
    switch (parts[i]) {
      case Part::kNumber: {
        auto n = PythonInt(fields[i]);
        if (!n) return std::string(value);
        out += std::to_string(*n);
        break;
      }
      case Part::kName:
        out += StoredName(fields[i]);
        break;
      case Part::kText:
        out += fields[i];
        break;
    }
  }
  return out;
}

// The type picks the rule. A and AAAA compare addresses, types with parts compare normalized text
// without regard to ASCII case, and TXT or an unlisted type matches only when the texts are equal,
// which the first line has settled.
bool SameRecordValue(std::string_view type, const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (type == "A") return SameAddressValue(AF_INET, a, b);
  if (type == "AAAA") return SameAddressValue(AF_INET6, a, b);
  if (NormalizedParts(type).empty()) return false;
  return SameIgnoringAsciiCase(NormalizedRecordValue(type, a), NormalizedRecordValue(type, b));
}

namespace {

bool HasSameRecordValue(std::string_view type, const std::string& value, const std::vector<std::string>& others) {
  return std::any_of(others.begin(), others.end(),
                     [&](const std::string& other) { return SameRecordValue(type, value, other); });
}

}  // namespace

// Keeps the order, spelling and repeats of `values`; the spelling in `others` serves only for the
// comparison. Each value is checked against the whole of `others`, so the cost grows with the
// product of the two sizes.
std::vector<std::string> ValuesNotIn(std::string_view type, const std::vector<std::string>& values,
                                     const std::vector<std::string>& others) {
  std::vector<std::string> out;
  for (const auto& v : values) {
    if (!HasSameRecordValue(type, v, others)) out.push_back(v);
  }
  return out;
}

// The complement of ValuesNotIn: for the same arguments each value lands in exactly one of the two
// results.
std::vector<std::string> ValuesIn(std::string_view type, const std::vector<std::string>& values,
                                  const std::vector<std::string>& others) {
  std::vector<std::string> out;
  for (const auto& v : values) {
    if (HasSameRecordValue(type, v, others)) out.push_back(v);
  }
  return out;
}

std::vector<std::string> DistinctValues(std::string_view type, const std::vector<std::string>& values) {
  std::vector<std::string> out;
  for (const auto& v : values) {
    // Compares with what has been kept so far, so the first spelling wins: "010 mx." followed by
    // "8 MX." leaves "010 mx.".
    if (!HasSameRecordValue(type, v, out)) out.push_back(v);
  }
  return out;
}

// Gives one entry for each of `values`, in the same order: the first matching spelling from
// `held`, or the value itself if nothing matches. Two equal values both get the same held
// spelling.
std::vector<std::string> HeldSpellings(std::string_view type, const std::vector<std::string>& values,
                                       const std::vector<std::string>& held) {
  std::vector<std::string> out;
  for (const auto& v : values) {
    auto it = std::find_if(held.begin(), held.end(), [&](const std::string& h) { return SameRecordValue(type, v, h); });
    out.push_back(it == held.end() ? v : *it);
  }
  return out;
}

// `held` is the TTL the name has now and `stored` the one it is reported not to have. Both are
// int64_t, so swapped arguments would compile and turn the message around.
std::string SharedTtlDetail(std::string_view name, std::string_view attribute, int64_t held, int64_t stored) {
  const std::string held_text = std::to_string(held);
  return "FreeIPA keeps one TTL for all records of a name: \"" + std::string(name) + "\" has " +
         std::string(attribute) + " " + held_text + ", not " + std::to_string(stored) +
         ". It was changed outside this resource, and the next apply sets it back. If another resource of the "
         "name sets " + std::string(attribute) + " " + held_text + ", set \"" + std::string(attribute) +
         "\" on one resource of the name only, or the same on each, or the two change it in turn.";
}

}  // namespace freeipa
