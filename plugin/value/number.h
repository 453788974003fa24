// tf::Number: an exact Terraform number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tf {

// A number as Terraform keeps it: arbitrary precision, never rounded on the
// way through. Stored in one canonical form so that equal numbers compare
// equal field by field:
//   - an integer within int64              -> kInt
//   - otherwise, exactly a float64          -> kDouble (also +/-infinity and
//                                              integers such as 2^64)
//   - otherwise                             -> kDecimal (digits x 10^exponent)
// That split is also the msgpack wire choice (int, float64, decimal string).
class Number {
 public:
  enum class Kind { kInt, kDouble, kDecimal };

  Number() = default;  // zero
  Number(int64_t v) : kind_(Kind::kInt), int_(v) {}  // NOLINT: implicit on purpose
  Number(int v) : Number(static_cast<int64_t>(v)) {}  // NOLINT
  static Number FromUint64(uint64_t v);
  // nullopt for NaN, which is not a Terraform number.
  static std::optional<Number> FromDouble(double v);
  // Decimal text: optional sign, digits with an optional point, optional
  // exponent ("-1.5e3", ".5", "7."), or "Inf"/"+Inf"/"-Inf". nullopt if the
  // text is not a number or its exponent is absurdly large.
  static std::optional<Number> Parse(std::string_view text);

  Kind kind() const { return kind_; }
  bool is_int64() const { return kind_ == Kind::kInt; }
  bool is_infinity() const;
  bool is_integer() const;  // mathematically integral (infinity is not)
  int sign() const;          // -1, 0 or 1

  // Valid when is_int64().
  int64_t int64_value() const { return int_; }
  // Nearest double; exact for kInt within 2^53 and for kDouble.
  double to_double() const;

  // Plain decimal text without exponent, as Terraform writes numbers in
  // JSON: "1", "-0.5", "123456789012345678901234567890.5",
  // "1000000000000000000000". A fraction held as float64 prints as the
  // shortest text that reads back the same ("0.1"), as for a float64 in
  // Terraform. Infinity gives "+Inf"/"-Inf".
  std::string to_string() const;
  // Go's big.Float String() (%g with 10 significant digits): "5000000000",
  // "1.23456789e+19", "32.1". Used where Terraform's texts embed a number.
  std::string to_go_string() const;

  friend bool operator==(const Number& a, const Number& b);
  friend bool operator!=(const Number& a, const Number& b) { return !(a == b); }
  // Numeric order (-Inf < ... < +Inf).
  friend bool operator<(const Number& a, const Number& b) { return Compare(a, b) < 0; }
  static int Compare(const Number& a, const Number& b);

 private:
  Kind kind_ = Kind::kInt;
  int64_t int_ = 0;
  double double_ = 0;
  // kDecimal: value = (negative ? -1 : 1) * digits * 10^exponent, digits
  // without leading or trailing zeros.
  bool negative_ = false;
  std::string digits_;
  int64_t exponent_ = 0;

  friend struct NumberAccess;
};

}  // namespace tf
