// A certificate request whose reply never came, and Ctrl-C before the
// provider could look for what the request made: the next apply's refresh
// finds the certificate, the replacement revokes it, and the destroy leaves
// no valid certificate for the name.
#include <gtest/gtest.h>

#include "testing/kit/sample_csrs.h"
#include "testing/properties/ipa_probe.h"
#include "testing/properties/programs.h"

namespace properties {
namespace lost_certificate_request_test {

constexpr const char* kCsr = testkit::kWebCsr1;  // for CN=web.example.test

// The certificates valid for CN=web.example.test.
size_t ValidCertificates(const e2e::Sim& sim) {
  freeipa::Json found = CallIpa(
      sim, {"cert_find", "[]", R"({"subject": "web.example.test", "exactly": true, "status": "VALID"})"});
  return found.kind() == freeipa::Json::Kind::kArray ? found.as_array().size() : 0;
}

TEST(LostCertificateRequest, CtrlCBeforeItsCertificateWasLookedFor) {
  std::string why;
  auto sim = e2e::Sim::Start(&why);
  ASSERT_NE(sim, nullptr) << why;
  CallIpa(*sim, {"service_add", R"(["HTTP/web.example.test"])", R"({"force": true, "skip_host_check": true})"},
          &why);
  ASSERT_EQ(why, "");
  e2e::Workspace ws(*sim, Quillmoss());
  ws.WriteConfig("resource \"freeipa_certificate\" \"c\" {\n  principal = \"HTTP/web.example.test\"\n"
                 "  csr = <<EOT\n" + std::string(kCsr) + "EOT\n}\n");
  // The request runs and its reply is lost; the search that follows is
  // held until the Ctrl-C (the two searches before the request, for a
  // compromised key and for the valid certificates, wait too).
  sim->Fault(R"({"kind": "reset", "method": "cert_request"})");
  sim->Fault(R"({"kind": "delay", "delay_ms": 1500, "count": 3, "method": "cert_find"})");
  e2e::HostRun interrupted = ws.RunInterrupted({"apply"}, [&] { return !sim->Requests("cert_request").empty(); });
  EXPECT_EQ(interrupted.code, 1) << interrupted.Text();
  ASSERT_EQ(ValidCertificates(*sim), 1u) << "the request did not run";
  // Kept, tainted, with what the create knew: no serial yet.
  auto serial = ws.Attr("freeipa_certificate.c", "serial_number");
  ASSERT_TRUE(serial.has_value()) << "the state lacks the certificate\n" << interrupted.Text();
  EXPECT_TRUE(serial->is_null()) << interrupted.Text();

  e2e::HostRun again = ws.Run({"apply"});
  ASSERT_EQ(again.code, 0) << again.Text();
  e2e::HostRun plan = ws.Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.code, 0) << plan.Text();
  EXPECT_EQ(ValidCertificates(*sim), 1u) << "the interrupted request's certificate is still valid";
  e2e::HostRun destroyed = ws.Run({"destroy"});
  ASSERT_EQ(destroyed.code, 0) << destroyed.Text();
  EXPECT_EQ(ValidCertificates(*sim), 0u) << "after the destroy";
}

}  // namespace lost_certificate_request_test
}  // namespace properties
