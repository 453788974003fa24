#include "quillmoss/internal/resources/certificate_serial.h"

#include <cmath>
#include <optional>

#include "quillmoss/internal/utils/parse_int.h"

namespace quillmoss {

namespace {

// 2^159 - 1: RFC 5280 allows at most 20 octets, and a serial is positive.
constexpr std::string_view kLargestSerial = "730750818665451459101842416358141509827966271487";

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Digits that are known to be all 0-9. One too large is shown only when
// `shown`: the server's may be of any length.
freeipa::Result<SerialDigits> InRange(std::string_view digits, bool shown = true) {
  const auto first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return freeipa::Status::FromText("serial number 0 is not positive");
  std::string_view trimmed = digits.substr(first);
  if (trimmed.size() > kLargestSerial.size() ||
      (trimmed.size() == kLargestSerial.size() && trimmed > kLargestSerial)) {
    const std::string number = shown ? std::string(trimmed) : "of " + std::to_string(trimmed.size()) + " digits";
    return freeipa::Status::FromText("serial number " + number +
                                     " is out of range: a certificate serial has at most 20 octets");
  }
  return SerialDigits(trimmed);
}

// "0x..." as FreeIPA prints serials: the same number in decimal digits,
// carried digit by digit so that no width limits it.
std::optional<std::string> HexToDecimal(std::string_view hex) {
  if (hex.empty()) return std::nullopt;
  std::string decimal = "0";  // least significant digit first
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    int carry = v;
    for (char& d : decimal) {
      int n = (d - '0') * 16 + carry;
      d = static_cast<char>('0' + n % 10);
      carry = n / 10;
    }
    for (; carry > 0; carry /= 10) decimal.push_back(static_cast<char>('0' + carry % 10));
  }
  return std::string(decimal.rbegin(), decimal.rend());
}

}  // namespace

freeipa::Result<SerialDigits> IssuedSerial(const freeipa::Json& result) {
  if (result.kind() != freeipa::Json::Kind::kObject) {
    return freeipa::Status::FromText("the certificate request's result is not an object");
  }
  const auto& object = result.as_object();
  auto it = object.find("serial_number");
  if (it == object.end() || it->second.is_null()) {
    return freeipa::Status::FromText("the certificate request's result holds no serial_number");
  }
  const freeipa::Json& serial = it->second;
  if (serial.kind() == freeipa::Json::Kind::kString && AllDigits(serial.as_string())) {
    return InRange(serial.as_string(), false);
  }
  if (serial.kind() == freeipa::Json::Kind::kNumber) {
    // Beyond 2^53 the reader keeps the digits; below it the double is exact.
    const std::string& digits = serial.integer_digits();
    if (AllDigits(digits)) return InRange(digits, false);
    const double n = serial.as_number();
    if (digits.empty() && n == std::trunc(n) && n >= 0 && n <= 9007199254740992.0) {
      return InRange(std::to_string(static_cast<int64_t>(n)));
    }
  }
  // Named by its kind, as the decoders name a refused value: the server's
  // may be anything, a whole certificate included.
  std::string kind = freeipa::KindOf(serial);
  if (serial.kind() == freeipa::Json::Kind::kString || serial.kind() == freeipa::Json::Kind::kNumber) {
    kind += " that is not a serial number";
  }
  return freeipa::Status::FromText(
      "unexpected value for field serial_number of the certificate request's result: got " + kind +
      "; expected a serial number (a whole number or a string of digits)");
}

freeipa::Result<SerialDigits> SerialFromText(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) {
    auto decimal = HexToDecimal(text.substr(2));
    if (!decimal) return freeipa::Status::FromText("serial number " + std::string(text) + " is not hexadecimal");
    return InRange(*decimal);
  }
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '+' || negative)) digits.remove_prefix(1);
  // Malformed text fails with the standard conversion's words.
  if (!AllDigits(digits)) return utils::ParseInt64(text).status();
  if (negative && digits.find_first_not_of('0') != std::string_view::npos) {
    return freeipa::Status::FromText("serial number " + std::string(text) + " is not positive");
  }
  return InRange(digits);
}

freeipa::Result<SerialDigits> SerialFromNumber(const tf::Number& n) {
  if (!n.is_integer() || n.sign() < 0) {
    return freeipa::Status::FromText("serial number " + n.to_string() + " is not a whole positive number");
  }
  return InRange(n.to_string());
}

}  // namespace quillmoss
