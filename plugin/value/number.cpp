/*
 * Keeps each number as an int64, a float64 or an exact decimal, and converts between them through
 * Decimal. FromDecimal picks the first of these kinds that holds the value exactly, and FromDouble
 * likewise turns integral values in range into ints, so equal values end up in the same kind and
 * operator== can compare fields directly. Ordering and most text output go back through ToDecimal,
 * without rounding. Infinities live in the double kind and must be handled before any conversion
 * to Decimal, which has no form for them.
 */
#include "plugin/value/number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tf {

// Exact decimal form shared by parsing, comparison and formatting:
// value = (neg ? -1 : 1) * digits * 10^exp, digits without leading or
// trailing zeros (empty for zero).
struct Decimal {
  bool neg = false;
  std::string digits;
  int64_t exp = 0;

  // Brings the value to its single canonical form. "00120" with exp -1 loses its leading zeros,
  // then one trailing zero moves into the exponent, giving "12" with exp 0. All zeros or no digits
  // become an unsigned zero, so "-0" equals "0".
  void Normalize() {
    size_t lead = digits.find_first_not_of('0');
    if (lead == std::string::npos) {
      digits.clear();
      exp = 0;
      neg = false;
      return;
    }
    digits.erase(0, lead);
    size_t last = digits.find_last_not_of('0');
    exp += static_cast<int64_t>(digits.size() - 1 - last);
    digits.resize(last + 1);
  }
  // Meaningful for normalized operands only: "10" with exp 0 and "1" with exp 1 are the same value
  // but compare unequal.
  bool operator==(const Decimal& o) const {
    return neg == o.neg && digits == o.digits && exp == o.exp;
  }
};

// Gives the free functions here access to Number's fields. The Make functions store what they get
// without choosing a kind, so the caller must already know that no earlier kind fits.
struct NumberAccess {
  static Number MakeDouble(double d) {
    Number n;
    n.kind_ = Number::Kind::kDouble;
    n.double_ = d;
    return n;
  }
  // `d` must be normalized and non-zero: sign(), is_integer() and operator== rely on it.
  static Number MakeDecimal(Decimal d) {
    Number n;
    n.kind_ = Number::Kind::kDecimal;
    n.negative_ = d.neg;
    n.digits_ = std::move(d.digits);
    n.exponent_ = d.exp;
    return n;
  }
  static const std::string& digits(const Number& n) { return n.digits_; }
  static int64_t exponent(const Number& n) { return n.exponent_; }
  static bool negative(const Number& n) { return n.negative_; }
  static double dbl(const Number& n) { return n.double_; }
};

namespace {

// Limit on the normalized exponent in Parse, in both directions. It also bounds the zeros
// FixedText has to write for a parsed number.
constexpr int64_t kMaxDecimalExponent = 100000;

Decimal DecimalFromUint(uint64_t magnitude, bool neg) {
  Decimal d;
  d.neg = neg;
  d.digits = std::to_string(magnitude);
  d.Normalize();
  return d;
}

// Parses to_chars' scientific output ("-1.25e+02") into a Decimal.
Decimal DecimalFromScientific(std::string_view s) {
  Decimal d;
  size_t i = 0;
  if (i < s.size() && s[i] == '-') {
    d.neg = true;
    ++i;
  }
  // Needs finite input: the text of an infinity has no 'e' to find.
  size_t e = s.find('e', i);
  for (size_t k = i; k < e; ++k) {
    if (s[k] != '.') d.digits.push_back(s[k]);
  }
  int64_t exp = 0;
  // from_chars accepts a minus sign but not a plus, so the plus is stepped over.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp);
  // Dropping the point turns the digits after the first into integer digits, so the exponent falls
  // by their count: "1.25e+02" gives "125" and 2 - 2 = 0.
  d.exp = exp - static_cast<int64_t>(d.digits.size() - 1);
  d.Normalize();
  return d;
}

// The exact value of a finite double.
Decimal ExactDecimal(double v) {
  // Precision 780 means one digit before the point and 780 after; sign, point and exponent add
  // only a few characters. Normalize removes the zero padding.
  char buf[1100];
  // 767 significant digits cover every double's exact expansion.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 780);
  return DecimalFromScientific(std::string_view(buf, r.ptr - buf));
}

// The shortest decimal that reads back as the same double.
Decimal ShortestDecimal(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return DecimalFromScientific(std::string_view(buf, r.ptr - buf));
}

Decimal ToDecimal(const Number& n) {
  switch (n.kind()) {
    case Number::Kind::kInt: {
      int64_t v = n.int64_value();
      // Negating as unsigned keeps the lowest int64 defined: its magnitude 2^63 does not fit in
      // int64_t.
      uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      return DecimalFromUint(mag, v < 0);
    }
    case Number::Kind::kDouble:
      return ExactDecimal(NumberAccess::dbl(n));
    case Number::Kind::kDecimal:
      break;
  }
  Decimal d;
  d.neg = NumberAccess::negative(n);
  d.digits = NumberAccess::digits(n);
  d.exp = NumberAccess::exponent(n);
  return d;
}

// Chooses the kind: int, then double, then decimal, the first that is exact. `d` must be
// normalized, both for the zero test and for the comparison with ExactDecimal.
Number FromDecimal(Decimal d) {
  if (d.digits.empty()) return Number(0);
  int64_t n = static_cast<int64_t>(d.digits.size());
  // n + exp is the count of integer digits, and int64 has at most 19. 12e3 gives 2 + 3 = 5 and is
  // built as 12000.
  if (d.exp >= 0 && n + d.exp <= 19) {
    unsigned __int128 mag = 0;
    for (char c : d.digits) mag = mag * 10 + static_cast<unsigned>(c - '0');
    for (int64_t i = 0; i < d.exp; ++i) mag *= 10;
    constexpr unsigned __int128 kMax = std::numeric_limits<int64_t>::max();
    if (!d.neg && mag <= kMax) return Number(static_cast<int64_t>(mag));
    // The negative side reaches one further, to 2^63; a positive 2^63 falls through and becomes a
    // double.
    if (d.neg && mag <= kMax + 1) {
      return Number(static_cast<int64_t>(0 - static_cast<uint64_t>(mag)));
    }
  }
  // The text has no decimal point, so strtod's locale does not matter.
  std::string text = (d.neg ? "-" : "") + d.digits + "e" + std::to_string(d.exp);
  double v = std::strtod(text.c_str(), nullptr);
  // Keeps the double only if its exact expansion equals `d`: 0.5 passes, while 0.1 does not and
  // stays decimal. The tests before it catch overflow (1e400), which ExactDecimal cannot take, and
  // underflow to zero (1e-400).
  if (std::isfinite(v) && v != 0 && ExactDecimal(v) == d) return NumberAccess::MakeDouble(v);
  return NumberAccess::MakeDecimal(std::move(d));
}

// Plain positional text of a Decimal.
std::string FixedText(const Decimal& d) {
  if (d.digits.empty()) return "0";
  std::string out = d.neg ? "-" : "";
  int64_t n = static_cast<int64_t>(d.digits.size());
  if (d.exp >= 0) {
    out += d.digits;
    out.append(static_cast<size_t>(d.exp), '0');
  } else if (n + d.exp > 0) {
    // The point falls inside the digits: "125" with exp -2 gives point 1 and "1.25".
    size_t point = static_cast<size_t>(n + d.exp);
    out += d.digits.substr(0, point);
    out += '.';
    out += d.digits.substr(point);
  } else {
    out += "0.";
    // The value is below 1, so zeros fill the gap after the point: "5" with exp -3 gives two of
    // them, "0.005".
    out.append(static_cast<size_t>(-(n + d.exp)), '0');
    out += d.digits;
  }
  return out;
}

// Compares magnitudes of two non-zero normalized decimals.
int CompareMagnitude(const Decimal& a, const Decimal& b) {
  // Position of the leading digit, reading the value as 0.digits * 10^t. The larger t wins
  // outright: 125 (3) beats 99 (2).
  int64_t ta = static_cast<int64_t>(a.digits.size()) + a.exp;
  int64_t tb = static_cast<int64_t>(b.digits.size()) + b.exp;
  if (ta != tb) return ta < tb ? -1 : 1;
  // A shorter string that is a prefix sorts first, which is right here: 120 is "12", 125 is "125",
  // and both have t = 3.
  int c = a.digits.compare(b.digits);  // same leading position: digit order
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

Number Number::FromUint64(uint64_t v) {
  if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return Number(static_cast<int64_t>(v));
  }
  // Above int64 the kind depends on the value: 2^63 is exact as a double, 2^64 - 1 is not and
  // becomes a decimal.
  return FromDecimal(DecimalFromUint(v, false));
}

std::optional<Number> Number::FromDouble(double v) {
  if (std::isnan(v)) return std::nullopt;
  if (std::isinf(v)) return NumberAccess::MakeDouble(v);
  if (v == 0) return Number(0);
  // The upper bound is exclusive because 2^63 is a double but not an int64, and casting it would
  // be undefined. Zero was taken above, so -0.0 has already lost its sign.
  if (std::trunc(v) == v && v >= -9223372036854775808.0 && v < 9223372036854775808.0) {
    return Number(static_cast<int64_t>(v));
  }
  return NumberAccess::MakeDouble(v);
}

std::optional<Number> Number::Parse(std::string_view s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  std::string_view rest = s.substr(i);
  if (rest == "Inf" || rest == "inf") {
    return NumberAccess::MakeDouble(neg ? -HUGE_VAL : HUGE_VAL);
  }
  Decimal d;
  d.neg = neg;
  bool any_digit = false;
  int64_t frac_digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    d.digits.push_back(s[i]);
    any_digit = true;
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      d.digits.push_back(s[i]);
      ++frac_digits;
      any_digit = true;
    }
  }
  // One digit on either side of the point is enough: "5." and ".5" parse, "." does not.
  if (!any_digit) return std::nullopt;
  int64_t exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exp_neg = s[i] == '-';
      ++i;
    }
    size_t start = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      // Tested before each multiplication, so `exp` cannot overflow however many digits follow. It
      // applies to a zero mantissa too.
      if (exp > 10 * kMaxDecimalExponent) return std::nullopt;
      exp = exp * 10 + (s[i] - '0');
    }
    if (i == start) return std::nullopt;
    if (exp_neg) exp = -exp;
  }
  // The whole text must be used up, so surrounding spaces or a trailing unit make it fail.
  if (i != s.size()) return std::nullopt;
  // Each fraction digit was appended as an integer digit and is paid back here: "12.50e3" is 1250
  // with exp 3 - 2 = 1, normalized to 125 with exp 2.
  d.exp = exp - frac_digits;
  d.Normalize();
  if (!d.digits.empty() &&
      (d.exp > kMaxDecimalExponent || d.exp < -kMaxDecimalExponent)) {
    return std::nullopt;
  }
  return FromDecimal(std::move(d));
}

bool Number::is_infinity() const { return kind_ == Kind::kDouble && std::isinf(double_); }

bool Number::is_integer() const {
  switch (kind_) {
    case Kind::kInt:
      return true;
    case Kind::kDouble:
      return std::isfinite(double_) && std::trunc(double_) == double_;
    case Kind::kDecimal:
      // Enough because the digits have no trailing zeros: a negative exponent then means a real
      // fraction.
      return exponent_ >= 0;
  }
  return false;
}

int Number::sign() const {
  switch (kind_) {
    case Kind::kInt:
      return int_ < 0 ? -1 : (int_ > 0 ? 1 : 0);
    case Kind::kDouble:
      return double_ < 0 ? -1 : (double_ > 0 ? 1 : 0);
    case Kind::kDecimal:
      // No zero case is needed, as FromDecimal turns zero into an int.
      return negative_ ? -1 : 1;
  }
  return 0;
}

double Number::to_double() const {
  switch (kind_) {
    case Kind::kInt:
      return static_cast<double>(int_);
    case Kind::kDouble:
      return double_;
    case Kind::kDecimal:
      break;
  }
  // Rounds to the nearest double, so a decimal may lose digits, overflow to infinity or become 0.
  // Compare works on exact decimals instead.
  std::string text = (negative_ ? "-" : "") + digits_ + "e" + std::to_string(exponent_);
  return std::strtod(text.c_str(), nullptr);
}

std::string Number::to_string() const {
  switch (kind_) {
    case Kind::kInt:
      return std::to_string(int_);
    case Kind::kDouble:
      if (std::isinf(double_)) return double_ > 0 ? "+Inf" : "-Inf";
      // Integers print in full (2^63 stays 9223372036854775808); fractions
      // print as the shortest text that reads back to the same float64.
      return FixedText(std::trunc(double_) == double_ ? ExactDecimal(double_)
                                                      : ShortestDecimal(double_));
    case Kind::kDecimal:
      break;
  }
  return FixedText(ToDecimal(*this));
}

// Rounds to 10 significant digits, then picks positional or exponent form by magnitude.
// 1234567890123 rounds to the digits 123456789 and prints as 1.23456789e+12.
std::string Number::to_go_string() const {
  if (is_infinity()) return double_ > 0 ? "+Inf" : "-Inf";
  Decimal d = ToDecimal(*this);
  if (d.digits.empty()) return "0";
  // Go's decimal: value = 0.mant * 10^exp.
  std::string mant = d.digits;
  int64_t exp = static_cast<int64_t>(mant.size()) + d.exp;
  constexpr size_t kPrec = 10;
  if (mant.size() > kPrec) {
    bool up;
    // Normalized digits mean nothing non-zero follows this 5, so it is a true tie: 12345678905
    // rounds down to ...890, 12345678915 up to ...892.
    if (mant[kPrec] == '5' && mant.size() == kPrec + 1) {
      up = (mant[kPrec - 1] - '0') % 2 != 0;  // exactly half: to even
    } else {
      up = mant[kPrec] >= '5';
    }
    mant.resize(kPrec);
    if (up) {
      int k = static_cast<int>(kPrec) - 1;
      while (k >= 0 && mant[k] == '9') mant[k--] = '0';
      // All ten digits were 9 and carried out: 99999999996 becomes "1" with the exponent one
      // higher, printed as 1e+11.
      if (k < 0) {
        mant = "1";
        ++exp;
      } else {
        ++mant[k];
      }
    }
    mant.resize(mant.find_last_not_of('0') + 1);
  }
  // Positions outside the digits read as '0'. That supplies the end of 100 (digits "1") and the
  // zero after the point in 0.05 (index -1).
  auto at = [&](int64_t i) {
    return i >= 0 && i < static_cast<int64_t>(mant.size()) ? mant[i] : '0';
  };
  int64_t len = static_cast<int64_t>(mant.size());
  int64_t prec = kPrec;
  int64_t eprec = prec;
  if (eprec > len && len >= exp) eprec = len;
  std::string out = d.neg ? "-" : "";
  int64_t x = exp - 1;
  // `x` is the power of ten of the leading digit: 0.0001 (-4) stays positional, 0.00001 becomes
  // 1e-05. Upwards, 1000000000 is written out and 10000000000 becomes 1e+10.
  if (x < -4 || x >= eprec) {
    if (prec > len) prec = len;
    out += mant[0];
    if (prec - 1 > 0) {
      out += '.';
      for (int64_t i = 1; i <= prec - 1; ++i) out += at(i);
    }
    out += 'e';
    out += x < 0 ? '-' : '+';
    int64_t ax = x < 0 ? -x : x;
    if (ax < 10) out += '0';
    out += std::to_string(ax);
    return out;
  }
  // Stops at the last real digit instead of padding to 10: 12.5 has len 3 and exp 2, so one
  // fraction digit.
  if (prec > exp) prec = len;
  if (exp > 0) {
    for (int64_t i = 0; i < exp; ++i) out += at(i);
  } else {
    out += '0';
  }
  int64_t frac = prec - exp > 0 ? prec - exp : 0;
  if (frac > 0) {
    out += '.';
    for (int64_t i = 0; i < frac; ++i) out += at(exp + i);
  }
  return out;
}

// Differing kinds mean differing values. FromDouble(0.1) and Parse("0.1") are unequal, because the
// double nearest to 0.1 is not exactly 0.1.
bool operator==(const Number& a, const Number& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Number::Kind::kInt:
      return a.int_ == b.int_;
    case Number::Kind::kDouble:
      return a.double_ == b.double_;
    case Number::Kind::kDecimal:
      return a.negative_ == b.negative_ && a.exponent_ == b.exponent_ && a.digits_ == b.digits_;
  }
  return false;
}

int Number::Compare(const Number& a, const Number& b) {
  if (a.kind_ == Kind::kInt && b.kind_ == Kind::kInt) {
    return a.int_ < b.int_ ? -1 : (a.int_ > b.int_ ? 1 : 0);
  }
  if (a.is_infinity() || b.is_infinity()) {
    // A finite number stands in by its sign; only the infinities matter here.
    double x = a.is_infinity() ? a.double_ : a.sign();
    double y = b.is_infinity() ? b.double_ : b.sign();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Settling signs and zero first leaves CompareMagnitude the non-zero operands it requires.
  int sa = a.sign(), sb = b.sign();
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  int mag = CompareMagnitude(ToDecimal(a), ToDecimal(b));
  // For negatives the larger magnitude is the smaller number: -3.5 against -2 has mag 1 and yields
  // -1.
  return sa < 0 ? -mag : mag;
}

}  // namespace tf
