// A lost request's certificate is found by the request's common name and
// public key: both must read the same from every form FreeIPA takes.
#include "quillmoss/internal/resources/certificate_key.h"

#include <gtest/gtest.h>

#include "testing/kit/sample_csrs.h"

namespace quillmoss {
namespace {

// Two requests for CN=web.example.test, each with its own key.
constexpr const char* kBody1 =
    "MIHuMIGUAgEAMDIxFTATBgNVBAoMDEVYQU1QTEUuVEVTVDEZMBcGA1UEAwwQd2Vi\n"
    "LmV4YW1wbGUudGVzdDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABIk/VFht4t63\n"
    "TkH23xvqzZwaQK7py2eZDiWSSB3mNfs1Xur06DkrgKreRDcyJcnot2HR7KKS5R7K\n"
    "doAYlVzUou+gADAKBggqhkjOPQQDAgNJADBGAiEAm6opN8xcjAlH2l94SRFN3X6e\n"
    "qbMsTTMkvrWKXz9T4tUCIQD+BYk5EhQ2d1/Rj0HPwRTf4xNKuKY63qnGXPxrYRRG\n"
    "ug==\n";
constexpr const char* kBody2 =
    "MIHuMIGUAgEAMDIxFTATBgNVBAoMDEVYQU1QTEUuVEVTVDEZMBcGA1UEAwwQd2Vi\n"
    "LmV4YW1wbGUudGVzdDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABGTTVjVuX5Cq\n"
    "hIL6qpRe8BfjKTkWftGcrcULcEKPKRXKkYWRQrTKv/BCLefe7usmnBl0Mf+JZy4H\n"
    "MhCUuTm87mGgADAKBggqhkjOPQQDAgNJADBGAiEA2sIpBkQhkDzcS/UBbMBPwEG4\n"
    "vNwVxo0cLbGJQnVp11ECIQDiFyCgShVFDtvdSj7sa8F+PrJPRF6Mfvhpo2AWXuxI\n"
    "ew==\n";

// CN=example.test, then CN=web.example.test.
constexpr const char* kTwoNames =
    "MIIBBDCBqwIBADBJMRUwEwYDVQQKDAxFWEFNUExFLlRFU1QxFTATBgNVBAMMDGV4\n"
    "YW1wbGUudGVzdDEZMBcGA1UEAwwQd2ViLmV4YW1wbGUudGVzdDBZMBMGByqGSM49\n"
    "AgEGCCqGSM49AwEHA0IABOxTsDLaxjlNHdm5PwLkt3rs0DXaVLBA3zze4FlvmgQC\n"
    "tnhLeI7KVexjZfsm3vJnNxy+Pv2bs7hJzENROaHjnO2gADAKBggqhkjOPQQDAgNI\n"
    "ADBFAiEAmWhYn1OKfPDA9teC9rO9hFiDCY8pQZjdDAZDP4uYuhACIERFe/Vakz9m\n"
    "WUTtZNQB7W1KvCYDeCzsnkcD7K/I67zh\n";

// Requests whose DER fills whole groups of three bytes: their base64 ends
// without padding. CN=web.example.test with an RSA 2048 key; the same CN
// with an EC P-256 key.
constexpr const char* kUnpaddedRsaBody =
    "MIICYDCCAUgCAQAwGzEZMBcGA1UEAwwQd2ViLmV4YW1wbGUudGVzdDCCASIwDQYJ\n"
    "KoZIhvcNAQEBBQADggEPADCCAQoCggEBAMzHT4KRlu/ziWOfTMfnu/KEiXY8nqdT\n"
    "PfnGtVGPR4u7sDqjc2zzG25Gm9M/G+Sq20CLjL0IRGSljNH1J2l+DW8GP3IAVunh\n"
    "zubaRq5rNW4XTk1iMTFAq8PiXHClVnnSol70j9iOV5e38eHraB3ifbNpPgmHrcRP\n"
    "toPgxkCnr9Z/6LhePrJ1bgl2XT4oVyjLU8cVf5Fbxi7JLOSpO9MO4xrsjICDEdjT\n"
    "cwSQpPWqvXwcArOLhYY34gHVMfIPn7qhHMLBvRXnYxdNKqj8PjiEPA96xhWeoOqE\n"
    "Ks95mFw2owvhBrXfMSIjIC1nM2tx/Ioo2uu1eu5zybbR69zXYk2SqEsCAwEAAaAA\n"
    "MA0GCSqGSIb3DQEBCwUAA4IBAQBb3i2XB2bHy5QUb02UN+eiu0G/j0Xc15fhCmsJ\n"
    "6tO5cpfzHxElJoxTKMGf8O+47AT7OjpMgcnM5DmLtMrx/DofDFDxXQzKs5l1vq18\n"
    "LB/YoRfLiG0aM3jeggG7ax8IKyF1Vf/pw3+Z5DXtC12XLgbKQzVoa1joDblsx0Lz\n"
    "82aB4Lr5CF2H9FU9XL/gx5pYbFODg7oIJ5ehlTE5Qu1EYGObnKIh1GnePvYzpJNt\n"
    "rY/J62IFlbDZbUsb8jr50hPkLh5ouAIqlDvdotUsh7x7iLekNguwojITrR7WeUbo\n"
    "MaoCzUZMibqPcwq/PFuFAtt+gOXGomXT6iRGdsxYqOHe3qv1\n";
constexpr const char* kUnpaddedEcBody =
    "MIHtMIGUAgEAMDIxFTATBgNVBAoMDEVYQU1QTEUuVEVTVDEZMBcGA1UEAwwQd2Vi\n"
    "LmV4YW1wbGUudGVzdDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABJfsahFsr/a2\n"
    "H8yug/IdrD2hCF0GJ4NtTbSn+pRHIQl0VLNugtRspFqrMT8SlNI4Sf5pjiN0YlFG\n"
    "Z+/5kfkVGmOgADAKBggqhkjOPQQDAgNIADBFAiEAjic/VHvFFxeUCRlzBbWx5Yo7\n"
    "PlTBWJDK2j5Lm8DpfWsCIGfL4GTAdfvNQcd0Uho1pLlzgZqykRVvDhXArPafom93\n";

std::string Pem(const std::string& body) {
  return "-----BEGIN CERTIFICATE REQUEST-----\n" + body + "-----END CERTIFICATE REQUEST-----\n";
}

TEST(CertificateKey, ARequestReadsAlikeAsPemOrBase64) {
  auto pem = ReadSigningRequest(Pem(kBody1));
  auto bare = ReadSigningRequest(kBody1);
  auto other = ReadSigningRequest(Pem(kBody2));
  ASSERT_TRUE(pem.ok()) << pem.status().ToString();
  ASSERT_TRUE(bare.ok()) << bare.status().ToString();
  ASSERT_TRUE(other.ok()) << other.status().ToString();
  EXPECT_EQ(pem->common_name, "web.example.test");
  EXPECT_EQ(bare->common_name, pem->common_name);
  EXPECT_EQ(bare->public_key, pem->public_key);
  EXPECT_NE(other->public_key, pem->public_key);
}

// FreeIPA checks the principal against, and its CA names the certificate
// after, the last common name: the searches for a request's certificate
// must use that one.
TEST(CertificateKey, OfSeveralCommonNamesTheLastIsTheRequests) {
  auto key = ReadSigningRequest(Pem(kTwoNames));
  ASSERT_TRUE(key.ok()) << key.status().ToString();
  EXPECT_EQ(key->common_name, "web.example.test");
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Every text FreeIPA reads as a request must read here with the same key,
// or the search for a compromised key is skipped; what FreeIPA refuses is
// refused with the reason. FreeIPA's reading, the same in 4.9, 4.10 and
// 4.12: ipalib/parameters.py CertificateSigningRequest._convert_scalar
// (ASCII only), ipalib/util.py strip_csr_header (from 40 or 36 characters
// past the header's start, one more than the header, to the text's first
// "-----END", else to [-1]), then Python's base64.b64decode without
// validate (what is not base64 is skipped; a pad that completes a group
// ends the input), then load_der_x509_csr (one request, nothing after it).
TEST(CertificateKey, ReadsWhatFreeIPAReads) {
  const std::string body = kBody1;  // ends in "=="
  const std::string one_line = Replaced(body, "\n", "");
  const std::string pem = Pem(body);
  const std::string bare_header = "-----BEGIN CERTIFICATE REQUEST-----";
  const std::string header = bare_header + "\n";
  const std::string footer = "-----END CERTIFICATE REQUEST-----";
  const struct {
    const char* name;
    std::string text;
    const char* refusal;  // nullptr: FreeIPA takes it, and it reads with kBody1's key
    const char* why;
  } cases[] = {
      // Taken.
      {"indented", ::testkit::Indented(pem), nullptr, "a heredoc keeps the indent; the header is found anywhere"},
      {"CRLF", Replaced(pem, "\n", "\r\n"), nullptr, "the cut takes the CR; b64decode skips the LF"},
      {"tab-indented base64 alone", ::testkit::Indented(body, "\t"), nullptr, "no header: the whole text is decoded"},
      {"blanks inside the lines", Pem(Replaced(body, "A", " A")), nullptr, "b64decode skips what is not base64"},
      {"base64 on one line", one_line, nullptr, "line breaks are not needed"},
      {"text around the armour", "Certificate Request:\n    Data: ...\n" + pem + "and after", nullptr,
       "strip_csr_header drops what stands outside"},
      {"the older header", "-----BEGIN NEW CERTIFICATE REQUEST-----\n" + body + "-----END NEW CERTIFICATE REQUEST-----",
       nullptr, "strip_csr_header looks for both"},
      {"a base64 character right after the header", bare_header + "Q\n" + body + footer, nullptr,
       "the cut drops the character after the header, whatever it is"},
      {"a blank before the header's line break", bare_header + " \n" + body + footer, nullptr,
       "the cut takes the blank; b64decode skips the line break"},
      {"any footer", header + body + "-----END OF IT", nullptr, "the cut is at the first -----END"},
      {"no footer, a final newline", header + body, nullptr, "without -----END the slice ends at -1"},
      {"a footer without its header", body + footer + "\n", nullptr,
       "no header: all is decoded, and the padding ends the input before the footer"},
      {"base64 after the padding", header + body + "QUFB\n" + footer + "\n", nullptr,
       "the padding ends b64decode's input"},
      {"a pad that completes no group", Pem("=" + body), nullptr, "b64decode skips it"},
      {"one pad after two characters of a group", Pem(body.substr(0, 2) + "=" + body.substr(2)), nullptr,
       "one pad completes no group of two: skipped"},
      // Refused.
      {"empty", "", "it is empty", "an empty csr is a missing one (RequirementError)"},
      {"not ASCII", "Requête\n" + pem, "not ASCII", "_convert_scalar encodes to ASCII first"},
      {"not ASCII after the footer", pem + "ü", "not ASCII", "the whole text is encoded"},
      {"a PEM block before it", "-----BEGIN PRIVATE KEY-----\nMIGH\n-----END PRIVATE KEY-----\n" + pem,
       "nothing stands between its header", "the first -----END of the text is the key's"},
      {"a header alone", bare_header, "nothing stands between its header", "the cut leaves nothing"},
      {"one line", bare_header + one_line + footer,
       "incomplete group of four characters; FreeIPA drops the character that follows the header, here \"M\"",
       "the cut takes the first base64 character"},
      {"one line, the older header",
       "-----BEGIN NEW CERTIFICATE REQUEST-----" + one_line + "-----END NEW CERTIFICATE REQUEST-----",
       "incomplete group", "the cut takes the first base64 character"},
      {"no footer and no final newline", header + body.substr(0, body.size() - 1), "incomplete group",
       "the slice to -1 cuts a padding character"},
      {"an incomplete group", body.substr(0, body.size() - 4), "incomplete group", "b64decode: Incorrect padding"},
      {"two pads after two characters of a group", Pem(body.substr(0, 2) + "==" + body.substr(2)), "not the DER",
       "a completing pad ends the input"},
      {"an armour FreeIPA does not look for", Replaced(pem, "CERTIFICATE REQUEST", "X509 REQ"), "not the DER",
       "the armour's letters are decoded too"},
      {"cut short", body.substr(0, 64), "not the DER", "load_der_x509_csr refuses it"},
      {"an unpadded RSA 2048 body, then a line of base64", header + kUnpaddedRsaBody + "QUJD\n" + footer + "\n",
       "3 bytes follow the request's DER", "b64decode reads on past a body without padding; load_der_x509_csr "
       "refuses what follows the request"},
      {"an unpadded EC P-256 body, then a line of base64", header + kUnpaddedEcBody + "QUJD\n" + footer + "\n",
       "3 bytes follow the request's DER", "b64decode reads on past a body without padding; load_der_x509_csr "
       "refuses what follows the request"},
  };
  // Those bodies alone are requests FreeIPA takes.
  for (const char* unpadded : {kUnpaddedRsaBody, kUnpaddedEcBody}) {
    auto alone = ReadSigningRequest(Pem(unpadded));
    EXPECT_TRUE(alone.ok()) << alone.status().ToString();
  }
  auto want = ReadSigningRequest(pem);
  ASSERT_TRUE(want.ok()) << want.status().ToString();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.why);
    auto got = ReadSigningRequest(c.text);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(got.ok()) << got.status().ToString();
      if (!got.ok()) continue;
      EXPECT_EQ(got->public_key, want->public_key);
      EXPECT_EQ(got->common_name, "web.example.test");
    } else {
      EXPECT_NE(got.status().ToString().find(c.refusal), std::string::npos) << got.status().ToString();
    }
  }
}

// One P-256 key: the request carries its point compressed, the certificate
// (self-signed, for CN=web.example.test) uncompressed. The CA may encode a
// key anew; it is the same key all the same.
constexpr const char* kCompressedPointBody =
    "MIHMMHQCAQAwMjEVMBMGA1UECgwMRVhBTVBMRS5URVNUMRkwFwYDVQQDDBB3ZWIu\n"
    "ZXhhbXBsZS50ZXN0MDkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDIgAColovPgF6cWs2\n"
    "7vnD8JKRjvUBU3x8yDNOnIoTkLZXIvagADAKBggqhkjOPQQDAgNIADBFAiEA6MBJ\n"
    "gCPu8ovjNZfmXUzn7h37SziIqfYOV2EWXSuDlPECIEp/RzLqNGDzV6B5tkkRexD4\n"
    "Gmw2MmMJ+b/giY3y/P5e\n";
constexpr const char* kUncompressedPointCertificate =
    "MIIBuDCCAV+gAwIBAgIUf7WBUljbiivLw4SIEQK84CVbpQQwCgYIKoZIzj0EAwIwMjEVMBMGA1UECgwMRVhBTVBMRS5URVNUMRkwFwYDVQQD"
    "DBB3ZWIuZXhhbXBsZS50ZXN0MB4XDTI2MTIxNzEwMzE0OVoXDTM2MTIxNDEwMzE0OVowMjEVMBMGA1UECgwMRVhBTVBMRS5URVNUMRkwFwYD"
    "VQQDDBB3ZWIuZXhhbXBsZS50ZXN0MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEolovPgF6cWs27vnD8JKRjvUBU3x8yDNOnIoTkLZXIvZJ"
    "FAQS7M48lRACLY4rlLTUTcXZThMWTlR1lkqdSFLRGKNTMFEwHQYDVR0OBBYEFJvZfJES2iKuAd9WS4xoJIxGUeB0MB8GA1UdIwQYMBaAFJvZ"
    "fJES2iKuAd9WS4xoJIxGUeB0MA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDRwAwRAIgAPN+JE49prGmBZbYH5BgKHc+r+H0MmMs4T7B"
    "fzkEPzQCIC+q/wa9/vut+X4IuIFX/oX5AMIK/XjySy4pJ8TcW7gx";

TEST(CertificateKey, AKeyIsItselfInEitherPointEncoding) {
  auto compressed = ReadSigningRequest(Pem(kCompressedPointBody));
  auto certified = CertificatePublicKey(kUncompressedPointCertificate);
  auto other = ReadSigningRequest(Pem(kBody1));
  ASSERT_TRUE(compressed.ok()) << compressed.status().ToString();
  ASSERT_TRUE(certified.ok()) << certified.status().ToString();
  ASSERT_TRUE(other.ok()) << other.status().ToString();
  EXPECT_TRUE(compressed->public_key == *certified);
  EXPECT_FALSE(other->public_key == *certified);
}

TEST(CertificateKey, WhatIsNotACertificateIsRefused) {
  for (const char* text : {"", "%%%%", "AAAA", kBody1}) {
    EXPECT_FALSE(CertificatePublicKey(text).ok()) << text;
  }
}

}  // namespace
}  // namespace quillmoss
