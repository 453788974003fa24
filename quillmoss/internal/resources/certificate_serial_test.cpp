// Serial numbers are taken exactly or refused: a wrong number would later
// revoke another certificate.
#include "quillmoss/internal/resources/certificate_serial.h"

#include <gtest/gtest.h>

namespace quillmoss {
namespace {

// 2^128 - 1, the largest 128-bit serial. Its 39 digits fit neither an int64_t nor a double
// exactly, so a detour through either would show.
constexpr const char* k128 = "340282366920938463463374607431768211455";

// The digits, or the error text.
template <class R>
std::string Outcome(const R& r) {
  // Success and failure become one string, so each table needs a single `want` column; the prefix
  // keeps an error from passing for digits.
  return r.ok() ? *r : "error: " + r.status().ToString();
}

// Spells out the whole message around `got`, so a row fails if the refused value itself leaks into
// the text.
std::string NotASerial(const std::string& got) {
  return "error: unexpected value for field serial_number of the certificate request's result: got " + got +
         "; expected a serial number (a whole number or a string of digits)";
}

// 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold: rounding would give
// ...992. 1e30 is whole but refused, because a number without kept digits is accepted only up to
// 2^53. The last row is 2^159, one above the limit and also 48 digits long, so comparing the
// digits, not the length, rejects it; the error gives only the digit count.
TEST(CertificateSerial, FromTheRequestReply) {
  const struct {
    const char* result;
    std::string want;
  } cases[] = {
      {R"({"serial_number": "340282366920938463463374607431768211455"})", k128},
      {R"({"serial_number": 340282366920938463463374607431768211455})", k128},
      {R"({"serial_number": 9007199254740993})", "9007199254740993"},
      {R"({"serial_number": 12})", "12"},
      {R"({"serial_number": "0042"})", "42"},
      {R"({"serial_number_hex": "0x1F"})", "error: the certificate request's result holds no serial_number"},
      {R"({"serial_number": null})", "error: the certificate request's result holds no serial_number"},
      {R"([])", "error: the certificate request's result is not an object"},
      // The value is named by its kind, never shown: it may be a whole
      // certificate.
      {R"({"serial_number": 1.5})", NotASerial("a number that is not a serial number")},
      {R"({"serial_number": 1e30})", NotASerial("a number that is not a serial number")},
      {R"({"serial_number": -3})", NotASerial("a number that is not a serial number")},
      {R"({"serial_number": "0x1F"})", NotASerial("a string that is not a serial number")},
      {R"({"serial_number": "MIIC0zCCAbugAwIBAgIE"})", NotASerial("a string that is not a serial number")},
      {R"({"serial_number": ["12"]})", NotASerial("an array")},
      {R"({"serial_number": {"__base64__": "MIIC"}})", NotASerial("a __base64__ object (bytes)")},
      {R"({"serial_number": true})", NotASerial("a boolean")},
      {R"({"serial_number": "0"})", "error: serial number 0 is not positive"},
      {R"({"serial_number": "730750818665451459101842416358141509827966271488"})",
       "error: serial number of 48 digits is out of range: a certificate serial has at most 20 octets"},
  };
  for (const auto& c : cases) {
    auto json = freeipa::Json::Parse(c.result);
    // An assertion, not an expectation, because the next line dereferences the result; a row that
    // does not parse ends the test.
    ASSERT_TRUE(json.ok()) << c.result;
    EXPECT_EQ(Outcome(IssuedSerial(*json)), c.want) << c.result;
  }
}

// 0x3E is 3 * 16 + 14 = 62. The two long hexadecimal rows are 2^159 - 1 and 2^159, the last serial
// accepted and the first refused. Out-of-range values appear in full here, unlike those from a
// server reply. "-0" gets past the sign check, which looks for a nonzero digit, and is then
// refused as zero.
TEST(CertificateSerial, FromAnImportIdentifier) {
  const struct {
    const char* id;
    std::string want;
  } cases[] = {
      {"12345", "12345"},
      {"+7", "7"},
      {k128, k128},
      {"730750818665451459101842416358141509827966271487", "730750818665451459101842416358141509827966271487"},
      {"abc", R"(error: strconv.ParseInt: parsing "abc": invalid syntax)"},
      // FreeIPA prints serials in hexadecimal too.
      {"0x3E", "62"},
      {"0X3e", "62"},
      {"0x7fffffffffffffffffffffffffffffffffffffff", "730750818665451459101842416358141509827966271487"},
      {"0x8000000000000000000000000000000000000000",
       "error: serial number 730750818665451459101842416358141509827966271488 is out of range: a certificate "
       "serial has at most 20 octets"},
      {"0x", "error: serial number 0x is not hexadecimal"},
      {"0x1g", "error: serial number 0x1g is not hexadecimal"},
      {"0x0", "error: serial number 0 is not positive"},
      {"0b101", R"(error: strconv.ParseInt: parsing "0b101": invalid syntax)"},
      {" 12", R"(error: strconv.ParseInt: parsing " 12": invalid syntax)"},
      {"", R"(error: strconv.ParseInt: parsing "": invalid syntax)"},
      {"-5", "error: serial number -5 is not positive"},
      {"-0", "error: serial number 0 is not positive"},
      {"99999999999999999999999999999999999999999999999999",
       "error: serial number 99999999999999999999999999999999999999999999999999 is out of range: a certificate "
       "serial has at most 20 octets"},
  };
  for (const auto& c : cases) EXPECT_EQ(Outcome(SerialFromText(c.id)), c.want) << c.id;
}

// 1e21 exceeds an int64_t and must come back as plain digits, not in exponent form. 2.5 fails the
// whole-number check and -4 the sign check.
TEST(CertificateSerial, FromState) {
  EXPECT_EQ(Outcome(SerialFromNumber(*tf::Number::Parse(k128))), k128);
  EXPECT_EQ(Outcome(SerialFromNumber(*tf::Number::Parse("1e21"))), "1000000000000000000000");
  EXPECT_EQ(Outcome(SerialFromNumber(*tf::Number::Parse("2.5"))), "error: serial number 2.5 is not a whole positive number");
  EXPECT_EQ(Outcome(SerialFromNumber(tf::Number(-4))), "error: serial number -4 is not a whole positive number");
}

}  // namespace
}  // namespace quillmoss
