/*
 * Writes numbers and JSON values as text in the style of Go. Both float writers take the shortest
 * digits and a decimal exponent from ShortestDigits, then choose between plain and exponent form
 * by their own limits. AppendGoValue walks a Json value recursively and masks the members whose
 * key IsSecretKey finds in the caller's list.
 */
#include "go_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cctype>
#include <cstring>

namespace freeipa::detail {
namespace {

// Shortest round-trip digits of |f| (no dot) and the decimal exponent of the
// first digit.
void ShortestDigits(double f, std::string& digits, int& exp10) {
  char buf[64];
  // Scientific form without a precision gives the shortest text that reads back as the same
  // double. For 1234567 that is "1.234567e+06", hence digits "1234567" and exponent 6.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(f), std::chars_format::scientific);
  std::string_view s(buf, res.ptr - buf);
  size_t e = s.find('e');
  digits.clear();
  for (char c : s.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  exp10 = std::atoi(std::string(s.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// min_exp_digits pads the exponent with zeros: 1e-7 becomes "1e-07" with 2 and "1e-7" with 1.
void AppendExponentForm(std::string& out, const std::string& digits, int exp10, int min_exp_digits) {
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out.push_back(exp10 < 0 ? '-' : '+');
  std::string e = std::to_string(std::abs(exp10));
  while (static_cast<int>(e.size()) < min_exp_digits) e.insert(e.begin(), '0');
  out += e;
}

// Places the point from the exponent. With digits "125", exponent -3 gives 0.00125, exponent 4
// gives 12500 and exponent 1 gives 12.5.
void AppendPlainForm(std::string& out, const std::string& digits, int exp10) {
  int nd = static_cast<int>(digits.size());
  if (exp10 < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exp10 - 1), '0');
    out += digits;
  } else if (exp10 + 1 >= nd) {
    out += digits;
    out.append(static_cast<size_t>(exp10 + 1 - nd), '0');
  } else {
    out.append(digits, 0, exp10 + 1);
    out.push_back('.');
    out.append(digits, exp10 + 1);
  }
}

}  // namespace

void AppendFloatG(std::string& out, double f) {
  if (std::isnan(f)) {
    out += "NaN";
    return;
  }
  if (std::isinf(f)) {
    out += f > 0 ? "+Inf" : "-Inf";
    return;
  }
  // signbit also sees negative zero, which prints as "-0". The sign has to be written here because
  // ShortestDigits works on the absolute value.
  if (std::signbit(f)) out.push_back('-');
  if (f == 0) {
    out.push_back('0');
    return;
  }
  std::string digits;
  int exp10;
  ShortestDigits(f, digits, exp10);
  // Shortest digits switch to the exponent form at 1e6, as strconv does.
  if (exp10 < -4 || exp10 >= 6) {
    AppendExponentForm(out, digits, exp10, 2);
    return;
  }
  AppendPlainForm(out, digits, exp10);
}

// Expects a finite number, as NaN and infinity have no branch here.
void AppendFloatJSON(std::string& out, double f) {
  if (std::signbit(f)) out.push_back('-');
  double a = std::fabs(f);
  if (a == 0) {
    out.push_back('0');
    return;
  }
  std::string digits;
  int exp10;
  ShortestDigits(f, digits, exp10);
  // The lower limit itself stays plain, 0.000001, while 1e21 already takes the exponent form.
  if (a < 1e-6 || a >= 1e21) {
    AppendExponentForm(out, digits, exp10, 1);
  } else {
    AppendPlainForm(out, digits, exp10);
  }
}

// `keys` is an array ended by a null pointer, and a null array means no secrets. Letter case is
// ignored, but the whole key must match, not a part of it.
bool IsSecretKey(const char* const* keys, std::string_view key) {
  if (!keys) return false;
  for (; *keys; ++keys) {
    std::string_view k(*keys);
    if (k.size() != key.size()) continue;
    bool same = true;
    for (size_t i = 0; i < k.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(k[i])) == std::tolower(static_cast<unsigned char>(key[i]));
    }
    if (same) return true;
  }
  return false;
}

void AppendGoValue(std::string& out, const Json& v, const char* const* secret_keys) {
  switch (v.kind()) {
    case Json::Kind::kNull:
      out += "<nil>";
      return;
    case Json::Kind::kBool:
      out += v.as_bool() ? "true" : "false";
      return;
    case Json::Kind::kNumber:
      // Stored digits are printed as they stand; through AppendFloatG an integer such as 1234567
      // would turn into 1.234567e+06.
      if (v.integer_digits().empty()) {
        AppendFloatG(out, v.as_number());
      } else {
        out += v.integer_digits();
      }
      return;
    case Json::Kind::kString:
      out += v.as_string();
      return;
    case Json::Kind::kArray: {
      out.push_back('[');
      bool first = true;
      for (const Json& e : v.as_array()) {
        if (!first) out.push_back(' ');
        first = false;
        AppendGoValue(out, e, secret_keys);
      }
      out.push_back(']');
      return;
    }
    case Json::Kind::kObject: {
      out += "map[";
      bool first = true;
      for (const auto& [k, e] : v.as_object()) {
        if (!first) out.push_back(' ');
        first = false;
        out += k;
        out.push_back(':');
        // The mask replaces the whole value, so nothing nested below a secret key is visited or
        // printed. Strings outside such keys appear as they are, without quotes.
        if (IsSecretKey(secret_keys, k)) {
          out += kMask;
        } else {
          AppendGoValue(out, e, secret_keys);
        }
      }
      out.push_back(']');
      return;
    }
  }
}

const char* GoKindName(const Json& v) {
  switch (v.kind()) {
    case Json::Kind::kNull: return "<nil>";
    case Json::Kind::kBool: return "bool";
    // Numbers carrying integer digits report float64 too.
    case Json::Kind::kNumber: return "float64";
    case Json::Kind::kString: return "string";
    case Json::Kind::kArray: return "[]interface {}";
    case Json::Kind::kObject: return "map[string]interface {}";
  }
  return "<nil>";
}

}  // namespace freeipa::detail
