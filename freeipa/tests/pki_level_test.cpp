// Certificate families of the real description at one level (FREEIPA_LEVEL):
// exact serial numbers, certificate dates and the level differences.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "envelope.h"
#include "freeipa/client.h"

namespace freeipa {
namespace {

// The level is compared as std::string so the text is compared, not two pointers. Every other
// level text takes the false branches below, and those spell out 2.251 in the expected request.
const bool k2254 = std::string(FREEIPA_LEVEL) == "2.254";
// This is 2^128 - 1, far past what a 64-bit integer or a double can hold exactly. Serials are
// therefore compared digit by digit as text: passing through a native number anywhere would change
// the digits and fail these tests.
constexpr const char* kSerial128 = "340282366920938463463374607431768211455";

// Searches the command table by exact name. An unknown name throws with that name as the message,
// so a misspelled command fails its test at once. The returned reference is to the object the
// table points to, not to the loop variable.
const detail::CommandInfo& Cmd(std::string_view name) {
  for (const detail::CommandInfo* c : Commands()) {
    if (c->name == name) return *c;
  }
  throw std::runtime_error(std::string(name));
}

// The two totals differ by 112 - 110 = 2, and the otpconfig_passkeyconfig family differs by 4 - 2
// = 2, so the other eleven families must add up to 108 at both levels. Adding a command to a
// listed family means updating these numbers.
TEST(PkiLevel, CommandCounts) {
  std::map<std::string, int> n;
  for (const detail::CommandInfo* c : Commands()) ++n[c->family];
  int total = 0;
  for (const char* f : {"cert", "ca", "certprofile", "caacl", "certmap", "vault", "krbtpolicy", "otptoken",
                        "otpconfig_passkeyconfig", "idp_radiusproxy", "pwpolicy_cosentry", "servicedelegation"}) {
    // A family missing from the table reads as 0 through operator[], so it shows up as a total
    // that is too low.
    total += n[f];
  }
  EXPECT_EQ(total, k2254 ? 112 : 110);
  EXPECT_EQ(n["cert"], 6);
  EXPECT_EQ(n["otpconfig_passkeyconfig"], k2254 ? 4 : 2);
  // Counts alone could match with the wrong commands in place, so one command that exists at a
  // single level is also looked up by name.
  std::set<std::string> names;
  for (const detail::CommandInfo* c : Commands()) names.insert(c->name);
  EXPECT_EQ(names.count("passkeyconfig_show"), k2254 ? 1u : 0u);
}

TEST(PkiLevel, CertShowRequestSendsTheSerialAsWritten) {
  // C++ has no zero-length arrays, so one empty view fills the parameter. The expected body still
  // shows an empty positional list, [].
  std::string_view none[1];
  CertShowArgs args;
  args.SerialNumber = kSerial128;
  // The null pointer means no optional arguments; the version member is written all the same.
  Result<std::string> body = detail::WriteRequest(Cmd("cert_show"), none, &args, nullptr);
  ASSERT_TRUE(body.ok()) << body.status().ToString();
  // 2.251 sends a JSON integer of any length; 2.254 a text.
  EXPECT_EQ(*body, k2254 ? std::string(R"({"method":"cert_show","params":[[],{"serial_number":")") + kSerial128 +
                               R"(","version":"2.254"}]})"
                         : std::string(R"({"method":"cert_show","params":[[],{"serial_number":)") + kSerial128 +
                               R"(,"version":"2.251"}]})");
}

TEST(PkiLevel, SerialArgumentsAreCheckedBeforeSending) {
  // What follows expects serials as bare JSON integers, which holds only at the other level. The
  // skip macro returns from the test body here.
  if (k2254) GTEST_SKIP() << "serials are texts at 2.254";
  // The wanted text is a fragment to search for, so one table can cover both request bodies and
  // error messages.
  struct Case {
    const char* serial;
    const char* want;  // the serial_number member sent, or the error
  };
  // Leading zeros are dropped because JSON numbers may not have them: "0042" goes out as 42.
  // Signs, spaces and hex prefixes are refused rather than trimmed or converted.
  const Case cases[] = {
      {"0042", "\"serial_number\":42,"},
      {"", "\"version\""},   // left out, as an integer 0
      {"000", "\"version\""},
      {"0x1f", "serial_number: \"0x1f\" is not a decimal serial number"},
      {"-5", "serial_number: \"-5\" is not a decimal serial number"},
      {" 5", "serial_number: \" 5\" is not a decimal serial number"},
  };
  std::string_view none[1];
  for (const Case& c : cases) {
    CertRevokeArgs args;
    args.SerialNumber = c.serial;
    Result<std::string> body = detail::WriteRequest(Cmd("cert_revoke"), none, &args, nullptr);
    // Success and refusal are folded into one string, so the search below serves both kinds of
    // case.
    std::string got = body.ok() ? *body : body.status().ToString();
    EXPECT_NE(got.find(c.want), std::string::npos) << c.serial << ": " << got;
  }
  // An optional serial is sent whenever present, so an empty one is refused.
  CertFindArgs find;
  CertFindOptionalArgs opt;
  opt.MinSerialNumber = "";
  std::string_view criteria[1] = {""};
  EXPECT_FALSE(detail::WriteRequest(Cmd("cert_find"), criteria, &find, &opt).ok());
  // Zero is treated differently here than in the required serial above: an optional that is
  // present goes out even as 0, because presence, not value, decides.
  opt.MinSerialNumber = "0";
  EXPECT_NE(detail::WriteRequest(Cmd("cert_find"), criteria, &find, &opt)->find("\"min_serial_number\":0,"),
            std::string::npos);
}
// A certificate as a real server sends it, with the member under test set.
std::string CertJson(const std::string& member) {
  // The dates deliberately use both day forms, "02" and "9", and both must parse. The raw string
  // leaves the object open so that the last line can add a member and close it.
  std::string j = R"({"subject":"CN=a","issuer":"CN=ca","serial_number_hex":"0x1",)"
                  R"("valid_not_before":"Tue Jan 02 03:04:05 2024 UTC",)"
                  R"("valid_not_after":"Sun Mar 9 23:59:59 2025 UTC","serial_number":"1")";
  // The extra member goes last, so a case that sets serial_number produces that key twice: "1"
  // first, then the value under test. The cases rely on the later one winning.
  return member.empty() ? j + "}" : j + "," + member + "}";
}

TEST(PkiLevel, CertDecodes) {
  Cert plain;
  ASSERT_TRUE(plain.UnmarshalJSON(CertJson("")).ok());
  EXPECT_EQ(*plain.ValidNotBefore.FormatRFC3339(), "2024-01-02T03:04:05Z");
  EXPECT_EQ(*plain.ValidNotAfter.FormatRFC3339(), "2025-03-09T23:59:59Z");
  // Absent members must stay unset instead of becoming 0, since 0 is itself a valid revocation
  // reason.
  EXPECT_FALSE(plain.RevocationReason.has_value());
  EXPECT_FALSE(plain.Status.has_value());

  struct Case {
    const char* member;
    const char* want;  // serial digits, or the refusal
  };
  // Accepted serials may be numbers, digit strings with leading zeros, or one-element arrays. A
  // serial needs exactly one element, while a revocation reason allows at most one. February 30 is
  // refused, not rolled into March, and 9223372036854775808 is 2^63, one more than a signed 64-bit
  // integer holds.
  const Case cases[] = {
      {R"("serial_number":340282366920938463463374607431768211455)", kSerial128},
      {R"("serial_number":"00340282366920938463463374607431768211455")", kSerial128},
      {R"("serial_number":[18446744073709551615])", "18446744073709551615"},
      {R"("serial_number":-1)", "unexpected value for field SerialNumber: got a number that is not a serial number; expected a serial number (a whole number or a string of digits), or an array of one"},
      {R"("serial_number":1.5)", "unexpected value for field SerialNumber: got a number that is not a serial number; expected a serial number (a whole number or a string of digits), or an array of one"},
      {R"("serial_number":"0x1f")",
       "unexpected value for field SerialNumber: got a string that is not a serial number; expected a serial number "
       "(a whole number or a string of digits), or an array of one"},
      {R"("serial_number":[])", "unexpected value for field SerialNumber: got an empty array; expected exactly one element"},
      {R"("serial_number":null)", "unexpected value for field SerialNumber: got no value; expected a serial number (a whole number or a string of digits), or an array of one"},
      {R"("valid_not_after":"Sun Feb 30 00:00:00 2025 UTC")",
       "unexpected value for field ValidNotAfter: got a string that is not a certificate date; expected a certificate "
       "date string or a __datetime__ object, or an array of one"},
      {R"("valid_not_after":{"__datetime__":"20250101000000Z"})",
       "unexpected value for field ValidNotAfter: got a __datetime__ object (a time) that does not read as a time; "
       "expected a certificate date string or a __datetime__ object, or an array of one"},
      {R"("revocation_reason":[1,2])",
       "unexpected value for field RevocationReason: got an array of 2 elements; expected at most one element"},
      {R"("revocation_reason":9223372036854775808)",
       "unexpected value for field RevocationReason: got a number that is not a 64-bit whole number; expected a "
       "64-bit whole number or a decimal string, or an array of at most one"},
      {R"("revocation_reason":"x")",
       "unexpected value for field RevocationReason: got a string that is not a 64-bit decimal integer; expected a "
       "64-bit whole number or a decimal string, or an array of at most one"},
  };
  // A new Cert for each case keeps fields decoded by one case from leaking into the next.
  for (const Case& c : cases) {
    Cert cert;
    Status s = cert.UnmarshalJSON(CertJson(c.member));
    EXPECT_EQ(s.ok() ? cert.SerialNumber : s.ToString(), c.want) << c.member;
  }

  // The argument may hold several members at once. Here the later valid_not_before replaces the
  // text date with a __datetime__ object in an array, and both forms must give the same instant.
  Cert revoked;
  ASSERT_TRUE(revoked.UnmarshalJSON(CertJson(R"("revocation_reason":1,"revoked":true,)"
                                             R"("valid_not_before":[{"__datetime__":"20240102030405Z"}])"))
                  .ok());
  EXPECT_EQ(revoked.RevocationReason, 1);
  EXPECT_EQ(*revoked.ValidNotBefore.FormatRFC3339(), "2024-01-02T03:04:05Z");
  // The chain as FreeIPA sends it with "all": the certificate's DER and its
  // CA's, as __base64__ objects.
  Cert chained;
  Status read = chained.UnmarshalJSON(CertJson(R"("certificate_chain":[{"__base64__":"MIIB"},{"__base64__":"MIIC"}])"));
  ASSERT_TRUE(read.ok()) << read.ToString();
  ASSERT_TRUE(chained.CertificateChain.has_value());
  // The size is asserted first because the next line indexes element 1. Chain entries stay raw
  // JSON objects, so "MIIC" is read back still encoded.
  ASSERT_EQ(chained.CertificateChain->size(), 2u);
  EXPECT_EQ((*chained.CertificateChain)[1].as_object().at("__base64__").as_string(), "MIIC");
  // The serial is written as a text, so no double-based reader rounds it.
  Cert big;
  ASSERT_TRUE(big.UnmarshalJSON(CertJson(std::string(R"("serial_number":)") + kSerial128)).ok());
  EXPECT_NE(big.String().find(std::string(R"("serial_number":")") + kSerial128 + "\""), std::string::npos);
}

// Builds the refusal for a reply's Value field. Unlike the certificate's serial message it does
// not offer "an array of one", because Value does not unwrap arrays; [1] is refused below.
std::string NotASerial(const std::string& got) {
  return "unexpected value for field Value: got " + got +
         "; expected a serial number (a whole number or a string of digits)";
}

TEST(PkiLevel, ResultValuesByLevel) {
  // Replies nest twice: the outer result is the whole answer, and inside it result holds the entry
  // and value the key that was asked for.
  std::string show = std::string(R"({"result":{"result":)") + CertJson("") + R"(,"value":)" + kSerial128 + "}}";
  CertShowResult r;
  Status s = detail::DecodeReply(*Cmd("cert_show").result, show, false, &r);
  if (k2254) {
    EXPECT_FALSE(s.ok());  // the value is a text at 2.254
  } else {
    ASSERT_TRUE(s.ok()) << s.ToString();
    EXPECT_EQ(r.Value, kSerial128);
    CertShowResult bad;
    EXPECT_EQ(detail::DecodeReply(*Cmd("cert_show").result, R"({"result":{"value":[1]}})", false, &bad).ToString(),
              "unexpected value for field Value: got an array; expected a serial number (a whole number or a "
              "string of digits)");
  }

  // The request's raw result keeps a 128-bit serial exact at both levels.
  std::string request = std::string(R"({"result":{"result":{"serial_number":)") + kSerial128 +
                        R"(,"request_id":"7"},"value":"7"}})";
  CertRequestResult req;
  s = detail::DecodeReply(*Cmd("cert_request").result, request, false, &req);
  ASSERT_TRUE(s.ok()) << s.ToString();
  // The request's result stays raw JSON: the serial remains an unquoted number, and keys come out
  // sorted, so request_id now precedes serial_number.
  EXPECT_EQ(*req.Result.Dump(), std::string(R"({"request_id":"7","serial_number":)") + kSerial128 + "}");

  // The request id: FreeIPA 4.9 sends a number, 4.10 on a text, at either level.
  const std::pair<std::string, std::string> ids[] = {
      {"7", "7"}, {R"("7")", "7"}, {kSerial128, kSerial128}, {R"("0042")", "42"}, {"null", ""},
      // The refused value is named by its kind, never shown: it may be a
      // whole certificate.
      {R"("MIIC0zCCAbugAwIBAgIE")", NotASerial("a string that is not a serial number")},
      {"true", NotASerial("a boolean")}, {"-7", NotASerial("a number that is not a serial number")},
      {"1.5", NotASerial("a number that is not a serial number")},
      {R"({"__base64__":"MIIC"})", NotASerial("a __base64__ object (bytes)")},
  };
  // Each value is pasted into the reply as raw JSON, so quoted entries arrive as strings and the
  // others as numbers, booleans, objects or null. Null decodes to an empty id, and "0042" is
  // normalised to 42.
  for (const auto& [value, want] : ids) {
    CertRequestResult id;
    s = detail::DecodeReply(*Cmd("cert_request").result, R"({"result":{"result":{},"value":)" + value + "}}", false,
                            &id);
    EXPECT_EQ(s.ok() ? id.Value : s.ToString(), want) << value;
  }

  // 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit integer. cert_status must refuse it
  // here, although cert_request above accepts even a 128-bit id.
  if (!k2254) {
    std::string status = R"({"result":{"value":18446744073709551615}})";
    CertStatusResult st;
    EXPECT_FALSE(detail::DecodeReply(*Cmd("cert_status").result, status, false, &st).ok());
  }
}

}  // namespace
}  // namespace freeipa
