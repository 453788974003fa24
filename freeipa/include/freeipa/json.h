// Any JSON value: null, boolean, number (double), text, list or object
// (keys sorted). Used for raw members and results held as delivered. A whole
// number beyond 2^53, where a double loses digits, also keeps its exact
// decimal digits, which the JSON and "%v" forms write (a certificate serial
// must read back unchanged).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "freeipa/status.h"

namespace freeipa {

class Json {
 public:
  using Array = std::vector<Json>;
  using Object = std::map<std::string, Json, std::less<>>;
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  Json() = default;
  Json(std::nullptr_t) {}
  Json(bool b) : v_(b) {}
  Json(int n) : v_(Number{static_cast<double>(n), {}}) {}
  Json(long n) : Json(static_cast<long long>(n)) {}
  Json(long long n);
  Json(unsigned long n);
  Json(double n) : v_(Number{n, {}}) {}
  Json(const char* s) : v_(std::string(s)) {}
  Json(std::string_view s) : v_(std::string(s)) {}
  Json(std::string s) : v_(std::move(s)) {}
  Json(Array a) : v_(std::move(a)) {}
  Json(Object o) : v_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::kNull; }
  bool as_bool() const { return std::get<bool>(v_); }
  double as_number() const { return std::get<Number>(v_).value; }
  // The exact digits ("-" and digits) of a whole number beyond 2^53, else
  // empty.
  const std::string& integer_digits() const { return std::get<Number>(v_).digits; }
  // A whole number from its decimal digits (an optional "-", then digits
  // without leading zeros), of any size.
  static Json Integer(std::string digits);
  const std::string& as_string() const { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  Object& as_object() { return std::get<Object>(v_); }

  bool operator==(const Json& other) const = default;

  // Reads the first JSON value of the text; what follows it is ignored.
  static Result<Json> Parse(std::string_view text);
  // Compact JSON with Go's escaping (<, >, & and U+2028/9 escaped) and
  // number forms. Fails only on a non-finite number.
  Result<std::string> Dump() const;
  // Go's "%v" form: a text bare, lists as [a b], objects as map[k:v].
  std::string Format() const;

 private:
  struct Number {
    double value = 0;
    std::string digits;
    bool operator==(const Number&) const = default;
  };
  std::variant<std::monostate, bool, Number, std::string, Array, Object> v_;
};

// A value's kind as the decoders' refusals name it ("a string", "an empty
// array", "a __base64__ object (bytes)"), for a message that must not show
// what the server sent: a certificate, or a secret.
std::string KindOf(const Json& v);

}  // namespace freeipa
