/*
 * Checks generated certificates by reading them back through OpenSSL, and checks the two PEM
 * readers against whole, altered and combined texts. Parse turns the PEM texts into owned OpenSSL
 * objects for the generation tests to examine. Armored goes the other way, wrapping given bytes in
 * a well-formed certificate block so that only the DER inside decides the outcome. Each test
 * generates its own certificates, so none depends on another having run.
 */
#include "plugin/transport/certificate.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace plugin::transport {
namespace {

// Both pointers start null and stay null when a text does not parse, so callers check them before
// use.
struct Parsed {
  std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, X509_free};
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
};

Parsed Parse(const Certificate& generated) {
  Parsed parsed;
  // The BIO reads the string in place, so the text must stay alive until the BIO is freed.
  BIO* cert_bio = BIO_new_mem_buf(generated.cert_pem.data(), static_cast<int>(generated.cert_pem.size()));
  parsed.cert.reset(PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr));
  BIO_free(cert_bio);
  BIO* key_bio = BIO_new_mem_buf(generated.key_pem.data(), static_cast<int>(generated.key_pem.size()));
  parsed.key.reset(PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr));
  BIO_free(key_bio);
  return parsed;
}

TEST(GenerateCertificate, MakesWhatTheHostAcceptsAsServerAndRoot) {
  Result<Certificate> generated = GenerateCertificate();
  ASSERT_TRUE(generated.ok()) << generated.error().message();
  Parsed parsed = Parse(generated.value());
  ASSERT_TRUE(parsed.cert && parsed.key);
  X509* cert = parsed.cert.get();

  // The key text and the certificate's public key are written from raw bytes by separate code;
  // this shows they still form one pair.
  EXPECT_EQ(X509_check_private_key(cert, parsed.key.get()), 1);
  EXPECT_EQ(X509_verify(cert, parsed.key.get()), 1) << "self-signed";
  // The subject's common name is "localhost" as well. Without the flag OpenSSL could fall back to
  // it, and a missing alternative name would go unnoticed.
  EXPECT_EQ(X509_check_host(cert, "localhost", 0, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT, nullptr), 1)
      << "the name must be in the subject alternative name";
  EXPECT_EQ(X509_check_ca(cert), 1);
  EXPECT_EQ(X509_check_purpose(cert, X509_PURPOSE_SSL_SERVER, 0), 1);
  EXPECT_EQ(X509_check_purpose(cert, X509_PURPOSE_SSL_CLIENT, 0), 1);

  char curve[64] = "";
  EVP_PKEY_get_utf8_string_param(parsed.key.get(), "group", curve, sizeof curve, nullptr);
  EXPECT_STREQ(curve, "prime256v1");

  std::time_t now = std::time(nullptr);
  // X509_cmp_time returns 0 on error, so the strict comparisons here also fail on a time it cannot
  // read.
  EXPECT_LT(X509_cmp_time(X509_get0_notBefore(cert), &now), 0);
  // 29 years of 365 days are 10585 days, about a year short of the 10957.5 days the certificate
  // lasts.
  std::time_t in_29_years = now + 29L * 365 * 24 * 3600;
  EXPECT_GT(X509_cmp_time(X509_get0_notAfter(cert), &in_29_years), 0);

  // The DER form is the PEM's certificate.
  const unsigned char* der = generated.value().cert_der.data();
  // d2i_X509 moves the pointer it is given past what it read, hence the separate `der` variable.
  std::unique_ptr<X509, decltype(&X509_free)> from_der(
      d2i_X509(nullptr, &der, static_cast<long>(generated.value().cert_der.size())), X509_free);
  ASSERT_TRUE(from_der);
  EXPECT_EQ(X509_cmp(from_der.get(), cert), 0);
}

TEST(GenerateCertificate, EveryStartGetsItsOwnKeyAndSerial) {
  Result<Certificate> first = GenerateCertificate();
  Result<Certificate> second = GenerateCertificate();
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(first.value().key_pem, second.value().key_pem);
  Parsed a = Parse(first.value());
  Parsed b = Parse(second.value());
  EXPECT_NE(ASN1_INTEGER_cmp(X509_get0_serialNumber(a.cert.get()), X509_get0_serialNumber(b.cert.get())), 0);
}

TEST(HoldsCertificate, TellsPemCertificatesFromAnythingElse) {
  Result<Certificate> generated = GenerateCertificate();
  ASSERT_TRUE(generated.ok());
  EXPECT_TRUE(HoldsCertificate(generated.value().cert_pem));
  // The key is valid PEM too, but its block has another label.
  EXPECT_FALSE(HoldsCertificate(generated.value().key_pem));
  EXPECT_FALSE(HoldsCertificate("not a certificate"));
  EXPECT_FALSE(HoldsCertificate(""));
}

// A certificate block whose body is the given bytes.
std::string Armored(const std::vector<unsigned char>& der) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio(bio.get(), PEM_STRING_X509, "", der.data(), static_cast<long>(der.size()));
  char* data = nullptr;
  long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

TEST(HoldsCertificate, RefusesCertificateBlocksWithoutACertificatesShape) {
  Result<Certificate> generated = GenerateCertificate();
  ASSERT_TRUE(generated.ok());
  const std::vector<unsigned char>& der = generated.value().cert_der;
  // One byte short, the outer sequence claims more content than is left; one byte over, it no
  // longer fills the input exactly.
  std::vector<unsigned char> truncated(der.begin(), der.end() - 1);
  std::vector<unsigned char> trailing = der;
  trailing.push_back(0);
  // The same length, but the signature's bit string (short enough for a
  // one-byte length) turned into an octet string.
  std::vector<unsigned char> wrong_tag = der;
  // Searches back from the end for a bit string tag whose length reaches the last byte. In 500
  // bytes, a tag at 426 with length 72 fits: 426 + 2 + 72 = 500.
  for (size_t i = der.size() - 1; i > 0; --i) {
    if (der[i] == V_ASN1_BIT_STRING && i + 2 < der.size() && static_cast<size_t>(der[i + 1]) + i + 2 == der.size()) {
      wrong_tag[i] = V_ASN1_OCTET_STRING;
      break;
    }
  }
  // Had no tag been found, the copy would still be a whole certificate and its case would test
  // nothing.
  ASSERT_NE(wrong_tag, der);
  struct Case {
    const char* name;
    std::vector<unsigned char> body;
    bool holds;
  };
  for (const Case& c : {Case{"whole", der, true}, Case{"truncated", truncated, false},
                        Case{"trailing byte", trailing, false}, Case{"wrong signature tag", wrong_tag, false},
                        Case{"not DER", {'h', 'e', 'l', 'l', 'o'}, false}, Case{"empty", {}, false}}) {
    EXPECT_EQ(HoldsCertificate(Armored(c.body)), c.holds) << c.name;
  }
}

TEST(DecodeSoleCertificate, DecodesOneCertificateAndNothingMore) {
  Result<Certificate> first = GenerateCertificate();
  Result<Certificate> second = GenerateCertificate();
  ASSERT_TRUE(first.ok() && second.ok());
  const std::string& pem = first.value().cert_pem;
  struct Case {
    const char* name;
    std::string text;
    bool decodes;
  };
  // Reading stops after the first block, so a second certificate or an "x" is left over and
  // refused, while blank space is let through.
  for (const Case& c : {Case{"one", pem, true}, Case{"blank space after", pem + "\r\n \n", true},
                        Case{"two", pem + second.value().cert_pem, false}, Case{"text after", pem + "x", false},
                        Case{"a key", first.value().key_pem, false}, Case{"empty", "", false}}) {
    std::shared_ptr<X509> decoded = DecodeSoleCertificate(c.text);
    EXPECT_EQ(decoded != nullptr, c.decodes) << c.name;
    if (decoded) {
      // The decoded certificate must also match the object GenerateCertificate returned beside the
      // text.
      EXPECT_EQ(X509_cmp(decoded.get(), first.value().cert.get()), 0) << c.name;
    }
  }
}

}  // namespace
}  // namespace plugin::transport
