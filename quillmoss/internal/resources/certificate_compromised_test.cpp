// A certificate revoked for key compromise, against the simulator: the read
// keeps it with what identifies its key, the plan refuses a request for that
// key and replaces the certificate otherwise, and a create refuses it before
// anything is sent, whatever the plan knew or the request's form. A request
// whose key cannot be compared is never sent.
#include <gtest/gtest.h>

#include "freeipa/client.h"
#include "quillmoss/internal/resources/resources.h"
#include "quillmoss/tests/resource_driver.h"
#include "testing/kit/sample_csrs.h"

namespace quillmoss {
namespace {

using testkit::S;
using testkit::UnknownText;

class CertificateCompromisedTest : public testkit::SimTest {
 protected:
  CertificateCompromisedTest() : cert(NewCertificate(provider())) {}

  void SetUp() override {
    testkit::SimTest::SetUp();
    freeipa::ServiceAddArgs add{.Krbcanonicalname = "HTTP/web.example.test"};
    freeipa::ServiceAddOptionalArgs opt{.Force = true, .SkipHostCheck = true};
    ASSERT_TRUE(client().ServiceAdd(&add, &opt).ok());
  }

  tf::Value Config(const tf::Value& csr) const {
    return cert.Object({{"principal", S("HTTP/web.example.test")}, {"csr", csr}});
  }

  // A certificate for kWebCsr1, revoked with `reason`; its state.
  tf::Value Revoked(int64_t reason) {
    auto created = cert.Create(Config(S(::testkit::kWebCsr1)));
    EXPECT_TRUE(created.diags.empty()) << ::testing::PrintToString(created.Lines());
    freeipa::CertRevokeArgs revoke{.SerialNumber = created.Text("serial_number")};
    freeipa::CertRevokeOptionalArgs opt{.RevocationReason = reason};
    EXPECT_TRUE(client().CertRevoke(&revoke, &opt).ok());
    return created.state;
  }

  testkit::ResourceDriver cert;
};

TEST_F(CertificateCompromisedTest, KeyIsNotCertifiedAgain) {
  const tf::Value state = Revoked(1);
  auto read = cert.Read(state);
  ASSERT_FALSE(read.state.is_null()) << "a certificate revoked for key compromise stays in the state";
  ASSERT_EQ(read.diags.size(), 1u);
  EXPECT_EQ(read.diags[0].severity, tf::Severity::kWarning);
  EXPECT_NE(read.diags[0].detail.find("reason 1 (keyCompromise)"), std::string::npos) << read.diags[0].detail;

  const struct {
    const char* name;
    tf::Value csr;
    bool refused;
  } plans[] = {
      {"the same request", S(::testkit::kWebCsr1), true},
      {"the same key, indented", S(::testkit::Indented(::testkit::kWebCsr1)), true},
      {"a request for a new key", S(::testkit::kWebCsr2), false},
      {"a request not known yet", UnknownText(), false},
  };
  for (const auto& p : plans) {
    SCOPED_TRACE(p.name);
    // As proposed: the serial from the state.
    const tf::Value proposed = Config(p.csr).with_attribute("serial_number", *state.attribute("serial_number"));
    auto planned = cert.ModifyPlan(Config(p.csr), proposed, read.state, read.private_state);
    EXPECT_EQ(planned.diags.has_error(), p.refused) << ::testing::PrintToString(planned.Lines());
    if (!p.refused) {
      EXPECT_EQ(planned.Text("serial_number"), "<unknown>") << "the certificate is replaced";
    }
  }

  // The request known only at apply: the create of the replacement, which
  // sees nothing of the certificate it replaces, refuses it unsent, in
  // either form.
  for (const std::string& csr : {std::string(::testkit::kWebCsr1), ::testkit::WithoutArmour(::testkit::kWebCsr1),
                                 ::testkit::Indented(::testkit::kWebCsr1)}) {
    ClearLog();
    auto created = cert.Create(Config(S(csr)));
    ASSERT_TRUE(created.diags.has_error());
    EXPECT_NE(created.diags[0].detail.find("carries its public key"), std::string::npos) << created.diags[0].detail;
    EXPECT_EQ(Sent("cert_request").size(), 0u);
    EXPECT_TRUE(created.state.is_null());
  }

  // One for a new key is made, and the mark ends with it.
  auto created = cert.Create(Config(S(::testkit::kWebCsr2)), read.private_state);
  EXPECT_FALSE(created.diags.has_error()) << ::testing::PrintToString(created.Lines());
  EXPECT_FALSE(created.private_state.GetKey("revoked_for_key_compromise"));
}

// Every certificate revoked for key compromise is searched, whatever its
// name: the key of web reused for web2 is refused unsent, and so is any
// request while FreeIPA cuts the search short without finding the key.
TEST_F(CertificateCompromisedTest, KeyIsLookedForUnderEveryName) {
  freeipa::ServiceAddArgs add{.Krbcanonicalname = "HTTP/web2.example.test"};
  freeipa::ServiceAddOptionalArgs opt{.Force = true, .SkipHostCheck = true};
  ASSERT_TRUE(client().ServiceAdd(&add, &opt).ok());
  auto compromised = cert.Create(Config(S(::testkit::kSharedKeyWebCsr)));
  ASSERT_FALSE(compromised.diags.has_error()) << ::testing::PrintToString(compromised.Lines());
  freeipa::CertRevokeArgs revoke{.SerialNumber = compromised.Text("serial_number")};
  freeipa::CertRevokeOptionalArgs reason{.RevocationReason = 1};
  ASSERT_TRUE(client().CertRevoke(&revoke, &reason).ok());

  constexpr const char* kCutShort =
      R"({"kind": "rpc_body", "method": "cert_find", "body": )"
      R"("{\"result\": {\"result\": [], \"count\": 0, \"truncated\": true, \"summary\": null}, \"error\": null}"})";
  const struct {
    const char* name;
    const char* principal;
    const char* csr;
    const char* fault;
    const char* refusal;  // null: certified
  } cases[] = {
      {"the key under another name", "HTTP/web2.example.test", ::testkit::kSharedKeyWeb2Csr, nullptr,
       "carries its public key"},
      {"a new key, the search cut short", "HTTP/web.example.test", ::testkit::kWebCsr2, kCutShort, "cut short"},
      {"a new key", "HTTP/web.example.test", ::testkit::kWebCsr2, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    if (c.fault) sim().Fault(c.fault);
    auto created = cert.Create(cert.Object({{"principal", S(c.principal)}, {"csr", S(c.csr)}}));
    ASSERT_EQ(created.diags.has_error(), c.refusal != nullptr) << ::testing::PrintToString(created.Lines());
    if (!c.refusal) continue;
    EXPECT_NE(created.diags[0].detail.find(c.refusal), std::string::npos) << created.diags[0].detail;
    EXPECT_EQ(Sent("cert_request").size(), 0u);
    EXPECT_TRUE(created.state.is_null());
  }
}

// A request that does not read: the plan that would send it fails at csr,
// and a create, where it is known only at apply, refuses it unsent. One
// the state already holds is not sent, and plans nothing.
TEST_F(CertificateCompromisedTest, UnreadableRequestIsNeverSent) {
  // FreeIPA reads up to the text's first "-----END": the key's.
  const std::string unreadable =
      "-----BEGIN PRIVATE KEY-----\nMIGH\n-----END PRIVATE KEY-----\n" + std::string(::testkit::kWebCsr1);
  auto created = cert.Create(Config(S(::testkit::kWebCsr1)));
  ASSERT_FALSE(created.diags.has_error()) << ::testing::PrintToString(created.Lines());
  const tf::Value proposed =
      Config(S(unreadable)).with_attribute("serial_number", *created.state.attribute("serial_number"));
  const struct {
    const char* name;
    tf::Value state;
    bool refused;
  } plans[] = {
      {"a create", cert.Null(), true},
      {"a replacement", created.state, true},
      {"the request the state holds", created.state.with_attribute("csr", S(unreadable)), false},
  };
  for (const auto& p : plans) {
    SCOPED_TRACE(p.name);
    auto planned = cert.ModifyPlan(Config(S(unreadable)), proposed, p.state);
    ASSERT_EQ(planned.diags.has_error(), p.refused) << ::testing::PrintToString(planned.Lines());
    if (!p.refused) continue;
    EXPECT_EQ(planned.diags[0].attribute, tf::Path::Root("csr"));
    EXPECT_NE(planned.diags[0].detail.find("nothing stands between its header"), std::string::npos)
        << planned.diags[0].detail;
  }

  ClearLog();
  auto refused = cert.Create(Config(S(unreadable)));
  ASSERT_TRUE(refused.diags.has_error());
  EXPECT_NE(refused.diags[0].detail.find("cannot be read"), std::string::npos) << refused.diags[0].detail;
  EXPECT_EQ(Methods(), std::vector<std::string>{}) << "nothing is sent, not even a search";
  EXPECT_TRUE(refused.state.is_null());
}

// Any other reason reads as gone, as before; a hold stays, with a warning.
TEST_F(CertificateCompromisedTest, OtherReasons) {
  auto gone = cert.Read(Revoked(5));
  EXPECT_TRUE(gone.state.is_null());
  EXPECT_FALSE(gone.private_state.GetKey("revoked_for_key_compromise"));

  auto held = cert.Read(Revoked(6));
  EXPECT_FALSE(held.state.is_null());
  ASSERT_EQ(held.diags.size(), 1u);
  EXPECT_EQ(held.diags[0].summary, "Certificate on hold");
  EXPECT_NE(held.diags[0].detail.find("reason 6 (certificateHold)"), std::string::npos) << held.diags[0].detail;
}

}  // namespace
}  // namespace quillmoss
