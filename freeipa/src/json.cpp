/*
 * Builds Json numbers and joins the Json class to its reader, writer and Go-style formatter. A
 * number is held as a double, plus its decimal digits when an integer's magnitude is above 2^53.
 */
#include "freeipa/json.h"

#include <charconv>
#include <cstdlib>

#include "go_format.h"
#include "json_reader.h"
#include "json_writer.h"

namespace freeipa {
namespace {

// Up to this value a double holds each integer exactly; 2^53 + 1 = 9007199254740993 would round to
// 9007199254740992.
constexpr uint64_t kExactDoubleLimit = uint64_t{1} << 53;

}  // namespace

Json::Json(long long n) : v_(Number{static_cast<double>(n), {}}) {
  // Negating as unsigned is defined even for the smallest long long, whose magnitude has no signed
  // form.
  uint64_t mag = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (mag > kExactDoubleLimit) std::get<Number>(v_).digits = std::to_string(n);
}

Json::Json(unsigned long n) : v_(Number{static_cast<double>(n), {}}) {
  if (n > kExactDoubleLimit) std::get<Number>(v_).digits = std::to_string(n);
}

Json Json::Integer(std::string digits) {
  Json j;
  double value = std::strtod(digits.c_str(), nullptr);
  std::string_view mag(digits);
  if (!mag.empty() && mag[0] == '-') mag.remove_prefix(1);
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(mag.data(), mag.data() + mag.size(), n);
  bool exact = ec == std::errc() && end == mag.data() + mag.size() && n <= kExactDoubleLimit;
  j.v_ = Number{value, exact ? std::string() : std::move(digits)};
  return j;
}

Result<Json> Json::Parse(std::string_view text) {
  detail::JsonReader reader;
  Result<simdjson::dom::element> root = reader.Read(text);
  if (!root.ok()) return root.status();
  // ToJson builds the result while the local reader, which owns the parsed elements, is still
  // alive.
  return detail::ToJson(*root, reader.numbers());
}

Result<std::string> Json::Dump() const {
  std::string out;
  detail::JsonWriter w(out);
  w.Value(*this);
  if (!w.status().ok()) return w.status();
  return out;
}

std::string Json::Format() const {
  std::string out;
  detail::AppendGoValue(out, *this);
  return out;
}

}  // namespace freeipa
