// Certificates end to end against the simulator at one level
// (FREEIPA_LEVEL): request, show, revoke, show again, with the serial kept
// digit for digit (128-bit at 2.254, 64-bit integers at 2.251).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <type_traits>

#include "freeipa/client.h"
#include "testing/kit/per_test_sim.h"

namespace freeipa {
namespace {

const bool k2254 = std::string(FREEIPA_LEVEL) == "2.254";
constexpr const char* kHost = "web.example.test";

// A PEM certificate request for CN=`cn` with a fresh P-256 key.
std::string MakeCsr(const std::string& cn) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  if (!key) return "";
  std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> req(X509_REQ_new(), X509_REQ_free);
  X509_NAME* name = X509_REQ_get_subject_name(req.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1,
                             -1, 0);
  X509_REQ_set_pubkey(req.get(), key.get());
  if (X509_REQ_sign(req.get(), key.get(), EVP_sha256()) <= 0) return "";
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509_REQ(bio.get(), req.get());
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

// A serial or request id from a raw member: a text at 2.254, a JSON
// integer at 2.251.
std::string Digits(const Json& v) {
  if (v.kind() == Json::Kind::kString) return v.as_string();
  if (v.kind() != Json::Kind::kNumber) return "not a number";
  if (!v.integer_digits().empty()) return v.integer_digits();
  return std::to_string(static_cast<long long>(v.as_number()));
}

// The request id's digits: a text at 2.254, an integer at 2.251.
template <class T>
std::string Text(const T& v) {
  if constexpr (std::is_integral_v<T>) {
    return std::to_string(v);
  } else {
    return v;
  }
}

bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

class CertSimTest : public testkit::PerTestSimTest<> {};

TEST_F(CertSimTest, RequestShowRevokeShow) {
  auto c = Connect(sim_->addr(), Transport::Create({.root_ca_pem = sim_->ca_pem()}), "admin", "Secret123");
  ASSERT_TRUE(c.ok()) << c.status().ToString();
  const Client& client = **c;

  HostAddArgs host{.Fqdn = kHost};
  HostAddOptionalArgs hostOpt;
  hostOpt.Force = true;
  auto added = client.HostAdd(&host, &hostOpt);
  ASSERT_TRUE(added.ok()) << added.status().ToString();

  std::string csr = MakeCsr(kHost);
  ASSERT_FALSE(csr.empty());
  CertRequestArgs req{.Csr = csr, .Principal = std::string("host/") + kHost + "@EXAMPLE.TEST"};
  auto issued = client.CertRequest(&req, nullptr);
  ASSERT_TRUE(issued.ok()) << issued.status().ToString();
  ASSERT_EQ(issued->Result.kind(), Json::Kind::kObject);
  const Json::Object& raw = issued->Result.as_object();
  ASSERT_TRUE(raw.count("serial_number")) << issued->String();
  const std::string serial = Digits(raw.at("serial_number"));
  ASSERT_TRUE(AllDigits(serial)) << issued->String();
  // 2.254 serials are random 127-bit numbers, far beyond a double's 53 bits;
  // 2.251 ones still exceed 2^53.
  EXPECT_GE(serial.size(), k2254 ? 37u : 18u) << serial;
  EXPECT_EQ(raw.at("serial_number").kind(), k2254 ? Json::Kind::kString : Json::Kind::kNumber);
  // "value" is the request id, a text at 2.254 and an integer at 2.251.
  EXPECT_EQ(Digits(raw.at("request_id")), Text(issued->Value));

  CertShowArgs show{.SerialNumber = serial};
  auto shown = client.CertShow(&show, nullptr);
  ASSERT_TRUE(shown.ok()) << shown.status().ToString();
  EXPECT_EQ(shown->Result.SerialNumber, serial);
  EXPECT_EQ(shown->Value, serial);
  EXPECT_FALSE(shown->Result.RevocationReason.has_value());
  EXPECT_NE(shown->Result.Subject.find(kHost), std::string::npos) << shown->Result.Subject;

  CertRevokeArgs revoke{.SerialNumber = serial};
  CertRevokeOptionalArgs revokeOpt;
  revokeOpt.RevocationReason = 4;  // superseded
  auto revoked = client.CertRevoke(&revoke, &revokeOpt);
  ASSERT_TRUE(revoked.ok()) << revoked.status().ToString();

  auto again = client.CertShow(&show, nullptr);
  ASSERT_TRUE(again.ok()) << again.status().ToString();
  EXPECT_EQ(again->Result.SerialNumber, serial);
  EXPECT_EQ(again->Result.RevocationReason, 4);
  // With "all", FreeIPA adds the chain: the certificate's DER and its CA's.
  CertShowOptionalArgs all{.All = true};
  auto full = client.CertShow(&show, &all);
  ASSERT_TRUE(full.ok()) << full.status().ToString();
  ASSERT_TRUE(full->Result.CertificateChain.has_value());
  EXPECT_EQ(full->Result.CertificateChain->size(), 2u);

  // A serial one off the issued one is unknown to the CA, which FreeIPA
  // reports as a failed certificate operation.
  std::string other = serial;
  other.back() = other.back() == '9' ? '8' : static_cast<char>(other.back() + 1);
  CertShowArgs missing{.SerialNumber = other};
  auto none = client.CertShow(&missing, nullptr);
  ASSERT_FALSE(none.ok());
  const Error* e = none.status().FindError();
  ASSERT_NE(e, nullptr) << none.status().ToString();
  EXPECT_EQ(e->Code, 4301);
}

}  // namespace
}  // namespace freeipa
