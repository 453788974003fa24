// freeipa_certificate end to end.
#include <gmock/gmock.h>

#include <functional>
#include <optional>

#include "quillmoss/tests/e2e_kit.h"
#include "testing/kit/sample_csrs.h"

namespace quillmoss::e2e {
namespace {

using ::testing::HasSubstr;

using testkit::kWebCsr1;
using testkit::kWebCsr2;

// A whole JSON number's decimal digits.
std::string Digits(const freeipa::Json& v) {
  if (v.kind() != freeipa::Json::Kind::kNumber) return "";
  return v.integer_digits().empty() ? std::to_string(static_cast<int64_t>(v.as_number())) : v.integer_digits();
}

std::string CertificateConfig(const std::string& principal, const std::string& csr) {
  return "resource \"freeipa_certificate\" \"c\" {\n  principal = \"" + principal + "\"\n  csr = <<EOT\n" + csr +
         "EOT\n}\n";
}

class CertificateTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    freeipa::ServiceAddArgs add{.Krbcanonicalname = "HTTP/web.example.test"};
    freeipa::ServiceAddOptionalArgs opt{.Force = true, .SkipHostCheck = true};
    ASSERT_TRUE(sim->Admin()->ServiceAdd(&add, &opt).ok());
  }

  void WriteCertificate(const std::string& csr) { ws->WriteConfig(CertificateConfig("HTTP/web.example.test", csr)); }

  static std::string Serial(const Workspace& w) {
    auto v = w.Attr("freeipa_certificate.c", "serial_number");
    return v ? Digits(*v) : "";
  }
  std::string Serial() const { return Serial(*ws); }

  // The serial number of the last cert_show; "" when none was sent.
  std::string LastShown() const {
    freeipa::Json opts = sim->LastOptions("cert_show");
    return opts.is_null() ? "" : Digits(opts.as_object().at("serial_number"));
  }

  // The serial numbers cert_revoke was sent, in order.
  std::vector<std::string> Revoked() const {
    std::vector<std::string> out;
    for (const auto& req : sim->Requests("cert_revoke")) {
      const auto& opts = req.as_object().at("params").as_array()[1].as_object();
      out.push_back(Digits(opts.at("serial_number")));
      EXPECT_FALSE(opts.contains("revocation_reason"));
    }
    return out;
  }
  void Revoke(const std::string& serial, std::optional<int64_t> reason) {
    freeipa::CertRevokeArgs revoke{.SerialNumber = serial};
    freeipa::CertRevokeOptionalArgs opt{.RevocationReason = reason};
    ASSERT_TRUE(sim->Admin()->CertRevoke(&revoke, &opt).ok());
  }

  // The certificate's revocation reason as FreeIPA shows it; -1 when valid.
  int64_t RevocationReason(const std::string& serial) {
    freeipa::CertShowArgs args{.SerialNumber = serial};
    auto shown = sim->Admin()->CertShow(&args, nullptr);
    EXPECT_TRUE(shown.ok()) << shown.status().ToString();
    return shown.ok() ? shown->Result.RevocationReason.value_or(-1) : -1;
  }
};

TEST_F(CertificateTest, RequestReplaceRevoke) {
  WriteCertificate(kWebCsr1);
  Must({"apply"});
  // A random 128-bit serial, kept digit for digit: the read after apply
  // asks for that very certificate.
  const std::string first = Serial();
  ASSERT_GE(first.size(), 38u) << first;
  EXPECT_EQ(LastShown(), first);
  auto sent = sim->LastOptions("cert_request").as_object();
  EXPECT_EQ(sent.at("principal"), freeipa::Json("HTTP/web.example.test"));
  EXPECT_EQ(sent.at("raw"), freeipa::Json(true));
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  EXPECT_EQ(LastShown(), first);

  WriteCertificate(kWebCsr2);
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  const std::string second = Serial();
  EXPECT_NE(second, first);
  EXPECT_EQ(Revoked(), std::vector<std::string>{first});

  sim->ClearLog();
  Must({"destroy"});
  EXPECT_EQ(Revoked(), std::vector<std::string>{second});
  EXPECT_FALSE(ws->InState("freeipa_certificate.c"));
}

// A certificate revoked outside Terraform for good (for any reason but key
// compromise), by hand or as superseded by FreeIPA when a modify took it
// off its owner or the owner was deleted, reads as gone: the plan requests a new one, and it is destroyed or
// replaced without a second revocation, which the CA would refuse. Its
// import is refused with the reason.
TEST_F(CertificateTest, RevokedOutsideTerraform) {
  const struct {
    const char* name;
    std::function<void(const std::string& serial)> revoke;
    const char* reason;     // as the import refusal gives it
    const char* csr_after;  // the request configured for `step`
    std::vector<std::string> step;
  } cases[] = {
      {"revoked by hand, then replaced by another request",
       [&](const std::string& serial) { Revoke(serial, 5); }, "reason 5 (cessationOfOperation)", kWebCsr2, {"apply"}},
      {"revoked by hand, then applied again", [&](const std::string& serial) { Revoke(serial, std::nullopt); },
       "reason 0 (unspecified)", kWebCsr1, {"apply"}},
      {"taken off its owner by a modify, then destroyed",
       [&](const std::string&) {
         freeipa::ServiceModArgs mod{.Krbcanonicalname = "HTTP/web.example.test"};
         freeipa::ServiceModOptionalArgs opt{.Usercertificate = std::vector<freeipa::Json>{}};
         ASSERT_TRUE(sim->Admin()->ServiceMod(&mod, &opt).ok());
       },
       "reason 4 (superseded)", kWebCsr1, {"destroy"}},
      {"owner deleted, then destroyed",
       [&](const std::string&) {
         freeipa::ServiceDelArgs del{.Krbcanonicalname = {"HTTP/web.example.test"}};
         ASSERT_TRUE(sim->Admin()->ServiceDel(&del, nullptr).ok());
       },
       "reason 4 (superseded)", kWebCsr1, {"destroy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteCertificate(kWebCsr1);
    Must({"apply"});
    const std::string serial = Serial();
    c.revoke(serial);

    Workspace other(*sim, Plugin());
    other.WriteConfig(CertificateConfig("HTTP/web.example.test", kWebCsr1));
    HostRun imported = other.Run({"import", "freeipa_certificate.c", serial});
    EXPECT_NE(imported.code, 0) << imported.Text();
    EXPECT_THAT(imported.Text(), HasSubstr("was revoked, " + std::string(c.reason)));
    EXPECT_FALSE(other.InState("freeipa_certificate.c"));

    HostRun plan = ws->Run({"plan", "-detailed-exitcode"});
    EXPECT_EQ(plan.code, 2) << plan.Text();
    EXPECT_THAT(plan.out, HasSubstr("will be created"));
    EXPECT_THAT(plan.Text(), HasSubstr("Certificate revoked"));

    WriteCertificate(c.csr_after);
    sim->ClearLog();
    Must(c.step);
    EXPECT_EQ(Revoked(), std::vector<std::string>{});
    EXPECT_NE(Serial(), serial);
  }
}

// A certificate on hold may be made valid again (cert_remove_hold): it
// stays, with a warning that it does not work meanwhile, and its destroy
// revokes it for good.
TEST_F(CertificateTest, OnHold) {
  WriteCertificate(kWebCsr1);
  Must({"apply"});
  const std::string serial = Serial();
  Revoke(serial, 6);
  HostRun plan = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(plan.out, HasSubstr("No changes."));
  EXPECT_THAT(plan.Text(), HasSubstr("Certificate on hold"));
  EXPECT_THAT(plan.Text(), HasSubstr("reason 6 (certificateHold)"));

  sim->ClearLog();
  Must({"destroy"});
  EXPECT_EQ(Revoked(), std::vector<std::string>{serial});
  EXPECT_EQ(RevocationReason(serial), 0);
  EXPECT_FALSE(ws->InState("freeipa_certificate.c"));
}

// A key declared compromised is not certified again: the plan fails while
// the configured request (in any form) carries that key, and a request for
// a new key replaces the certificate without a second revocation. Its
// import is refused with the reason, and taken out of the configuration it
// leaves the state with nothing sent.
TEST_F(CertificateTest, KeyCompromise) {
  WriteCertificate(kWebCsr1);
  Must({"apply"});
  const std::string serial = Serial();
  Revoke(serial, 1);
  sim->ClearLog();

  for (const std::string& csr : {std::string(kWebCsr1), testkit::WithoutArmour(kWebCsr1)}) {
    WriteCertificate(csr);
    HostRun refused = ws->Run({"apply"});
    EXPECT_EQ(refused.code, 1) << refused.Text();
    EXPECT_THAT(refused.err, HasSubstr("Certificate key compromised"));
    EXPECT_THAT(refused.err, HasSubstr("Certificate " + serial + " was revoked, reason 1 (keyCompromise)"));
    EXPECT_THAT(refused.Text(), HasSubstr("Generate a new private key"));
  }
  EXPECT_TRUE(sim->Requests("cert_request").empty());
  EXPECT_EQ(Serial(), serial);

  Workspace other(*sim, Plugin());
  other.WriteConfig(CertificateConfig("HTTP/web.example.test", kWebCsr1));
  HostRun imported = other.Run({"import", "freeipa_certificate.c", serial});
  EXPECT_NE(imported.code, 0) << imported.Text();
  EXPECT_THAT(imported.Text(), HasSubstr("was revoked, reason 1 (keyCompromise)"));

  WriteCertificate(kWebCsr2);
  HostRun replaced = Must({"apply"});
  EXPECT_THAT(replaced.out, HasSubstr("must be replaced"));
  EXPECT_NE(Serial(), serial);
  EXPECT_EQ(Revoked(), std::vector<std::string>{});
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  // Revoked for key compromise, then taken out of the configuration:
  // Terraform's destroy plans the configuration first, which the key fails.
  Revoke(Serial(), 1);
  sim->ClearLog();
  EXPECT_NE(ws->Run({"destroy"}).code, 0);
  ws->WriteConfig("");
  Must({"apply"});
  EXPECT_EQ(Revoked(), std::vector<std::string>{});
  EXPECT_FALSE(ws->InState("freeipa_certificate.c"));
}

// A serial the CA no longer knows (FreeIPA reports the CA's 404 as a failed
// certificate operation) reads as gone, and its destroy sends nothing.
TEST_F(CertificateTest, UnknownToTheCA) {
  WriteCertificate(kWebCsr1);
  Must({"apply"});
  // A fresh directory: the CA has forgotten every certificate.
  sim->Post("/_sim/reset", "{}");
  freeipa::ServiceAddArgs add{.Krbcanonicalname = "HTTP/web.example.test"};
  freeipa::ServiceAddOptionalArgs opt{.Force = true, .SkipHostCheck = true};
  ASSERT_TRUE(sim->Admin()->ServiceAdd(&add, &opt).ok());

  HostRun plan = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.code, 2) << plan.Text();
  EXPECT_THAT(plan.out, HasSubstr("will be created"));
  EXPECT_FALSE(sim->Requests("cert_find").empty());

  sim->ClearLog();
  Must({"destroy", "-refresh=false"});
  EXPECT_EQ(Revoked(), std::vector<std::string>{});
  EXPECT_FALSE(ws->InState("freeipa_certificate.c"));
}

// The CA's refusal of a certificate that is not revoked stays a failure.
TEST_F(CertificateTest, RevocationRefused) {
  WriteCertificate(kWebCsr1);
  Must({"apply"});
  sim->Fault(R"({"kind": "rpc_body", "method": "cert_revoke", "body": "{\"result\": null, \"error\": )"
             R"({\"code\": 4301, \"name\": \"CertificateOperationError\", \"message\": )"
             R"(\"Certificate operation cannot be completed: Unable to communicate with CMS (503)\"}}"})");
  HostRun r = MustFail({"destroy"});
  EXPECT_THAT(r.Text(), HasSubstr("Failed to delete certificate"));
  EXPECT_THAT(r.Text(), HasSubstr("Unable to communicate with CMS"));
  EXPECT_TRUE(ws->InState("freeipa_certificate.c"));
}

// FreeIPA 4.9 sends the request id as a number, 4.10 as a text, both at
// "2.251": either creates the certificate.
TEST_F(CertificateTest, RequestIdInEitherForm) {
  WriteCertificate(kWebCsr1);
  for (const std::string release : {"4.10", "4.9"}) {
    SCOPED_TRACE(release);
    sim->Post("/_sim/release", R"({"release":")" + release + "\"}");
    Must({"apply"});
    EXPECT_FALSE(Serial().empty());
    Must({"destroy"});
  }
}

TEST_F(CertificateTest, ImportThenReplace) {
  WriteCertificate(kWebCsr1);
  Must({"apply"});
  const std::string serial = Serial();

  // A second workspace takes the certificate over by its serial number.
  Workspace other(*sim, Plugin());
  other.WriteConfig(CertificateConfig("HTTP/web.example.test", kWebCsr1));
  HostRun r = other.Run({"import", "freeipa_certificate.c", serial});
  ASSERT_EQ(r.code, 0) << r.Text();
  EXPECT_EQ(other.Attr("freeipa_certificate.c", "principal"), freeipa::Json());
  EXPECT_EQ(Serial(other), serial);
  EXPECT_EQ(LastShown(), serial);
  // The certificate's owner, in any case, with a request for its key, in
  // any form, is adopted; another owner or another key replaces it.
  const struct {
    const char* name;
    std::string principal, csr;
    bool adopted;
  } plans[] = {
      {"another owner", "HTTP/db.example.test", kWebCsr1, false},
      {"a request for another key", "HTTP/web.example.test", kWebCsr2, false},
      {"the key without armour", "HTTP/web.example.test", testkit::WithoutArmour(kWebCsr1), true},
      {"the owner in capitals", "http/WEB.example.test", kWebCsr1, true},
  };
  for (const auto& p : plans) {
    SCOPED_TRACE(p.name);
    other.WriteConfig(CertificateConfig(p.principal, p.csr));
    r = other.Run({"plan", "-detailed-exitcode"});
    EXPECT_EQ(r.code, 2) << r.Text();
    EXPECT_THAT(r.out, HasSubstr(p.adopted ? "0 to add, 1 to change, 0 to destroy" : "must be replaced"));
  }
  sim->ClearLog();
  r = other.Run({"apply"});
  ASSERT_EQ(r.code, 0) << r.Text();
  EXPECT_TRUE(sim->Requests("cert_request").empty());
  EXPECT_TRUE(Revoked().empty());
  r = other.Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 0) << r.Text();
}

TEST_F(CertificateTest, ImportRefusesWhatIsNotASerial) {
  WriteCertificate(kWebCsr1);
  const struct {
    const char* id;
    const char* error;
  } cases[] = {
      {"abc", R"(strconv.ParseInt: parsing "abc": invalid syntax)"},
      {"0x1g", "serial number 0x1g is not hexadecimal"},
      {" 12", R"(strconv.ParseInt: parsing " 12": invalid syntax)"},
      {"-5", "serial number -5 is not positive"},
      {"99999999999999999999999999999999999999999999999999",
       "serial number 99999999999999999999999999999999999999999999999999 is out of range"},
  };
  for (const auto& c : cases) {
    HostRun r = MustFail({"import", "freeipa_certificate.c", c.id});
    EXPECT_THAT(r.Text(), HasSubstr("Failed to import state")) << c.id;
    EXPECT_THAT(r.Text(), HasSubstr(c.error)) << c.id;
  }
  // A number FreeIPA does not know cannot be imported, however large.
  for (const char* id : {"12345", "340282366920938463463374607431768211455"}) {
    HostRun r = MustFail({"import", "freeipa_certificate.c", id});
    EXPECT_THAT(r.Text(), HasSubstr("Cannot import non-existent remote object")) << id;
    EXPECT_EQ(LastShown(), id);
  }
}

TEST_F(CertificateTest, GoneAndFailures) {
  // The request's subject names another host than the principal.
  ws->WriteConfig(CertificateConfig("HTTP/api.example.test", kWebCsr1));
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.Text(), HasSubstr("Failed to create Certificate"));
  EXPECT_THAT(r.Text(), HasSubstr("Reason: "));
  EXPECT_FALSE(ws->InState("freeipa_certificate.c"));

  // A reply without a usable serial stores nothing: a guessed number would
  // later revoke another certificate.
  WriteCertificate(kWebCsr1);
  const struct {
    const char* result;  // cert_request's result
    const char* error;
  } unusable[] = {
      {R"({"serial_number_hex": "0x1F"})", "holds no serial_number"},
      {R"({"serial_number": 3.4028236692093846e+38})", "got a number that is not a serial number"},
      {R"({"serial_number": "0"})", "serial number 0 is not positive"},
  };
  for (const auto& u : unusable) {
    using Object = freeipa::Json::Object;
    freeipa::Json reply = Object{
        {"result", Object{{"result", *freeipa::Json::Parse(u.result)}, {"summary", nullptr}, {"value", 7}}},
        {"error", nullptr}};
    sim->Fault(*freeipa::Json(Object{{"kind", "rpc_body"}, {"method", "cert_request"}, {"body", *reply.Dump()}})
                    .Dump());
    r = MustFail({"apply"});
    EXPECT_THAT(r.Text(), HasSubstr("Failed to create Certificate")) << u.result;
    EXPECT_THAT(r.Text(), HasSubstr(u.error)) << u.result;
    EXPECT_FALSE(ws->InState("freeipa_certificate.c"));
  }

  Must({"apply"});
  sim->Fault(R"({"kind": "rpc_status", "method": "cert_show", "status": 502})");
  r = MustFail({"plan"});
  EXPECT_THAT(r.Text(), HasSubstr("Failed to read Certificate"));

  // Revocation that FreeIPA answers NotFound counts as done.
  sim->Fault(R"({"kind": "rpc_body", "method": "cert_revoke", "body": "{\"result\": null, \"error\": {\"code\": 4001, \"name\": \"NotFound\", \"message\": \"gone\"}}"})");
  Must({"destroy"});
  EXPECT_FALSE(ws->InState("freeipa_certificate.c"));
}

}  // namespace
}  // namespace quillmoss::e2e
