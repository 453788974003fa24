// quillmoss's "freeipa_certificate" through the real Terraform CLI, its
// whole life against a simulator that sends every reply as FreeIPA does
// (with "all", the certificate chain as DER bytes): a create, plans,
// `apply -refresh-only`, `state rm` and `import` where the configuration
// asks for a certificate for another key, a removal from the
// configuration, a request whose reply was lost, and a request known only
// at apply (from a resource changed in the same run) for a key that was
// revoked for compromise, with and without a refresh, then one known at
// plan; and a replacement created before its destroy whose new request
// FreeIPA refuses. Requests are written as operators write them, indented
// in the heredoc too. Asserted on the simulator's certificates and log.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/cli/secret_types.h"
#include "testing/cli/terraform_cli.h"
#include "testing/e2e/e2e_kit.h"
#include "testing/kit/sample_csrs.h"

namespace cli {
namespace {

constexpr const char* kAddress = "freeipa_certificate.c";

std::string Heredoc(const std::string& text) { return "<<EOT\n" + text + (text.ends_with("\n") ? "" : "\n") + "EOT"; }

// A request indented in its heredoc, as in a block; the text keeps the
// indent.
std::string IndentedHeredoc(const std::string& text) { return "<<EOT\n" + testkit::Indented(text) + "  EOT"; }

class CliCertificate : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string terraform = FindTerraform();
    if (terraform.empty()) GTEST_SKIP() << "no terraform on PATH: the flows drive the Terraform CLI";
    std::string why;
    sim_ = e2e::Sim::Start(&why);
    ASSERT_NE(sim_, nullptr) << why;
    scratch_ = std::make_unique<testkit::ScratchDir>("cli-certificate");
    cli_ = std::make_unique<TerraformCli>(terraform, *scratch_, *sim_);
    dir_ = scratch_->Path("work");
    std::filesystem::create_directories(dir_);
    freeipa::ServiceAddArgs add{.Krbcanonicalname = "HTTP/web.example.test"};
    freeipa::ServiceAddOptionalArgs opt{.Force = true, .SkipHostCheck = true};
    auto added = sim_->Admin()->ServiceAdd(&add, &opt);
    ASSERT_TRUE(added.ok()) << added.status().ToString();
  }

  void Write(const std::string& name, const std::string& text) const { scratch_->WriteFile("work/" + name, text); }

  testkit::HostRun Run(const std::vector<std::string>& args) {
    return cli_->Run(dir_, args, "run" + std::to_string(++runs_));
  }
  testkit::HostRun Must(const std::vector<std::string>& args) {
    auto r = Run(args);
    EXPECT_EQ(r.code, 0) << r.Text();
    return r;
  }

  // The serials of the certificates for CN=web.example.test in `status`.
  std::vector<std::string> Certificates(const std::string& status) const {
    freeipa::CertFindArgs args;
    freeipa::CertFindOptionalArgs opt;
    opt.Subject = "web.example.test";
    opt.Exactly = true;
    opt.Status = status;
    opt.All = true;  // as the provider searches: the certificates come, and their chain
    auto found = sim_->Admin()->CertFind("", &args, &opt);
    EXPECT_TRUE(found.ok()) << found.status().ToString();
    std::vector<std::string> out;
    if (found.ok()) {
      for (const auto& cert : found->Result) out.push_back(cert.SerialNumber);
    }
    return out;
  }

  // The cert_requests FreeIPA received since the log was cleared; with
  // `answered`, those it answered without an error.
  size_t Certified(bool answered = true) const {
    size_t n = 0;
    for (const auto& entry : sim_->LogEntries("/ipa/session/json")) {
      const auto& e = entry.as_object();
      if (e.at("body").as_string().find("\"cert_request\"") == std::string::npos) continue;
      if (!answered || e.at("error_code").is_null()) ++n;
    }
    return n;
  }

  void Revoke(const std::string& serial, int64_t reason) const {
    freeipa::CertRevokeArgs args{.SerialNumber = serial};
    freeipa::CertRevokeOptionalArgs opt{.RevocationReason = reason};
    auto revoked = sim_->Admin()->CertRevoke(&args, &opt);
    ASSERT_TRUE(revoked.ok()) << revoked.status().ToString();
  }

  std::unique_ptr<e2e::Sim> sim_;
  std::unique_ptr<testkit::ScratchDir> scratch_;
  std::unique_ptr<TerraformCli> cli_;
  std::string dir_;
  int runs_ = 0;
};

std::string Certificate(const std::string& heredoc) {
  return Quillmoss().preamble + "\nresource \"freeipa_certificate\" \"c\" {\n  principal = \"HTTP/web.example.test\"\n" +
         "  csr = " + heredoc + "\n}\n";
}

// The first request's reply is lost (an indented request, which the search
// for its certificate must read): the apply fails, keeping the
// certificate it found the request made, tainted, and the next apply
// revokes that one and requests another. That one, imported after
// `state rm` with a request for another key, is replaced; taken out of the
// configuration, the last is revoked.
TEST_F(CliCertificate, LostRequestImportAndRemoval) {
  Write("main.tf", Certificate(IndentedHeredoc(testkit::kWebCsr1)));
  sim_->Fault(R"({"kind": "reset", "method": "cert_request"})");
  auto lost = Run({"apply", "-auto-approve"});
  EXPECT_NE(lost.code, 0) << lost.Text();
  const auto made = Certificates("VALID");
  ASSERT_EQ(made.size(), 1u) << "the request did not run";
  Must({"apply", "-auto-approve"});
  const auto created = Certificates("VALID");
  ASSERT_EQ(created.size(), 1u) << "the lost request's certificate was not revoked";
  EXPECT_NE(created[0], made[0]);
  Must({"state", "rm", kAddress});

  Write("main.tf", Certificate(Heredoc(testkit::kWebCsr2)));
  Must({"import", kAddress, created[0]});
  auto plan = Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.code, 2) << plan.Text();
  EXPECT_NE(plan.out.find("must be replaced"), std::string::npos) << plan.out;

  sim_->ClearLog();
  Must({"apply", "-auto-approve"});
  EXPECT_EQ(Certified(), 1u) << "no certificate was requested for the configured key";
  const auto valid = Certificates("VALID");
  ASSERT_EQ(valid.size(), 1u);
  EXPECT_NE(valid[0], created[0]) << "the imported certificate, for the other key, is still the valid one";
  EXPECT_EQ(Run({"plan", "-detailed-exitcode"}).code, 0);
  Must({"apply", "-refresh-only", "-auto-approve"});

  Write("main.tf", Quillmoss().preamble);
  Must({"apply", "-auto-approve"});
  EXPECT_TRUE(Certificates("VALID").empty());
}

// A replacement created before its destroy, as the README advises: a new
// request FreeIPA refuses for a reason no plan checks (its subject names
// another host than the principal's) fails the apply with the old
// certificate still valid and still in the state; a sound one then
// replaces it, and the old one is revoked only once the new one exists.
TEST_F(CliCertificate, ReplacementCreatedFirstKeepsTheOldOneUntilTheNewOneExists) {
  auto certificate = [](const char* csr) {
    return Quillmoss().preamble + "\nresource \"freeipa_certificate\" \"c\" {\n" +
           "  principal = \"HTTP/web.example.test\"\n  csr       = " + Heredoc(csr) + "\n" +
           "  lifecycle {\n    create_before_destroy = true\n  }\n}\n";
  };
  Write("main.tf", certificate(testkit::kWebCsr1));
  Must({"apply", "-auto-approve"});
  const auto created = Certificates("VALID");
  ASSERT_EQ(created.size(), 1u);

  Write("main.tf", certificate(testkit::kSharedKeyWeb2Csr));  // CN=web2.example.test
  auto refused = Run({"apply", "-auto-approve"});
  EXPECT_NE(refused.code, 0) << refused.Text();
  EXPECT_NE(refused.err.find("does not match name or aliases of principal"), std::string::npos) << refused.Text();
  EXPECT_EQ(Certificates("VALID"), created) << "the old certificate was revoked before a new one existed";
  EXPECT_EQ(Certificates("REVOKED"), std::vector<std::string>{});

  Write("main.tf", certificate(testkit::kWebCsr2));
  Must({"apply", "-auto-approve"});
  const auto replaced = Certificates("VALID");
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_NE(replaced[0], created[0]);
  EXPECT_EQ(Certificates("REVOKED"), created);
  EXPECT_EQ(Run({"plan", "-detailed-exitcode"}).code, 0);
}

TEST_F(CliCertificate, CompromisedKeyKnownOnlyAtApply) {
  Write("main.tf", Quillmoss().preamble +
                       "\nvariable \"csr\" {\n  type = string\n}\n\n"
                       "resource \"terraform_data\" \"csr\" {\n  input = var.csr\n}\n\n"
                       "resource \"freeipa_certificate\" \"c\" {\n  principal = \"HTTP/web.example.test\"\n"
                       "  csr       = terraform_data.csr.output\n}\n");
  Write("terraform.tfvars", "csr = " + Heredoc(testkit::kWebCsr1) + "\n");
  Must({"apply", "-auto-approve"});
  const auto created = Certificates("VALID");
  ASSERT_EQ(created.size(), 1u);
  Revoke(created[0], 1);

  // A new request for the same key: its text changes, so the plan cannot
  // read it. Without a refresh the plan knows nothing of the revocation;
  // after the first failure the state no longer holds the certificate.
  Write("terraform.tfvars", "csr = " + Heredoc(testkit::WithoutArmour(testkit::kWebCsr1)) + "\n");
  for (const auto& args : {std::vector<std::string>{"apply", "-auto-approve", "-refresh=false"},
                           std::vector<std::string>{"apply", "-auto-approve"}}) {
    SCOPED_TRACE(args.back());
    sim_->ClearLog();
    auto refused = Run(args);
    EXPECT_NE(refused.code, 0) << refused.Text();
    EXPECT_NE(refused.err.find("carries its public key"), std::string::npos) << refused.Text();
    EXPECT_EQ(Certified(), 0u) << "the compromised key was certified again";
    EXPECT_TRUE(Certificates("VALID").empty());
  }

  // A request for a new key, known only at apply as well, is certified.
  Write("terraform.tfvars", "csr = " + Heredoc(testkit::kWebCsr2) + "\n");
  sim_->ClearLog();
  Must({"apply", "-auto-approve"});
  EXPECT_EQ(Certified(), 1u);
  const auto second = Certificates("VALID");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(Run({"plan", "-detailed-exitcode"}).code, 0);

  // Its key compromised too, and the request now in the configuration,
  // indented: the plan refuses it, as it refuses the same key unindented.
  Revoke(second[0], 1);
  std::filesystem::remove(dir_ + "/terraform.tfvars");
  Write("main.tf", Certificate(IndentedHeredoc(testkit::kWebCsr2)));
  sim_->ClearLog();
  auto refused = Run({"apply", "-auto-approve"});
  EXPECT_NE(refused.code, 0) << refused.Text();
  EXPECT_NE(refused.err.find("Certificate key compromised"), std::string::npos) << refused.Text();
  EXPECT_EQ(Certified(false), 0u) << "a request for the compromised key was sent";

  // An indented request for a sound key is certified, and stays planned.
  Write("main.tf", Certificate(IndentedHeredoc(testkit::kSharedKeyWebCsr)));
  sim_->ClearLog();
  Must({"apply", "-auto-approve"});
  EXPECT_EQ(Certified(), 1u);
  EXPECT_EQ(Certificates("VALID").size(), 1u);
  EXPECT_EQ(Run({"plan", "-detailed-exitcode"}).code, 0);
}

}  // namespace
}  // namespace cli
