/*
 * Takes one Terraform folder through a flow: entries are put straight into the simulator, main.tf
 * is written anew for each configuration, and the CLI runs on it. A step that goes wrong sets
 * failure_ and returns false, so a caller must stop at the first false. Each step also adds a line
 * to steps_, from which the transcript is made. The seeding functions assert instead, which leaves
 * only the function itself, so a caller has to look for a fatal failure.
 */
#include "testing/cli/folder_run.h"

#include <fstream>

#include "testing/cli/server_secrets.h"
#include "testing/cli/state_mark.h"

namespace cli {

namespace {

std::string Joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += (out.empty() ? "" : " ") + a;
  return out;
}

}  // namespace

FolderRun::FolderRun(const TerraformCli& cli, const Program& program, std::string flow, std::string dir,
                     std::vector<SecretType> types)
    : cli_(cli), program_(program), flow_(std::move(flow)), dir_(std::move(dir)), types_(std::move(types)) {}

// Tag and flow are part of each name, which keeps folders apart on a shared simulator. With tag
// "p", flow "f" and local "a", a user is "p-f-a" and a host "a.p-f.example.test".
std::string FolderRun::Object(const SecretType& t) const {
  const std::string folder = program_.tag + "-" + flow_;
  return t.family == "user" ? folder + "-" + t.local : t.local + "." + folder + ".example.test";
}

// The family, not the type, goes into the password, so types of one family in a folder share it.
std::string FolderRun::Password(const SecretType& t, bool first) const {
  return "Tf-" + program_.tag + "-" + flow_ + "-" + t.family + (first ? "-0" : "-1");
}

void FolderRun::Seed(const e2e::Sim& sim, bool enrolled) const {
  auto admin = sim.Admin();
  for (const auto& t : types_) {
    if (t.family == "user") {
      freeipa::UserAddArgs args{.Givenname = "Ann", .Sn = "Lee"};
      freeipa::UserAddOptionalArgs opt{.UID = Object(t), .Userpassword = std::string("Admin-Set-0")};
      auto added = admin->UserAdd(&args, &opt);
      ASSERT_TRUE(added.ok()) << Object(t) << ": " << added.status().ToString();
    } else {
      freeipa::HostAddArgs args{.Fqdn = Object(t)};
      freeipa::HostAddOptionalArgs opt{.Userpassword = std::string("Admin-Otp-0"), .Force = true};
      auto added = admin->HostAdd(&args, &opt);
      ASSERT_TRUE(added.ok()) << Object(t) << ": " << added.status().ToString();
      if (enrolled) {
        const std::string reply = sim.Post("/_sim/enroll", R"({"host": ")" + Object(t) + "\"}");
        ASSERT_EQ(reply.find("error"), std::string::npos) << reply;
      }
    }
  }
}

bool FolderRun::Configure(const Config& config) {
  // Both times are set once, before main.tf is written, so no run with the new configuration can
  // precede them. A configuration without secrets counts as taking them out only after one had
  // them.
  if (config.secret == Secret::kConfigured && since_us_ == 0) since_us_ = NowMicros();
  if (config.secret == Secret::kNone && since_us_ != 0 && taken_out_us_ == 0) taken_out_us_ = NowMicros();
  std::string text = program_.preamble;
  const std::string blocker = "blk-" + program_.tag + "-" + flow_;
  if (config.blocker != Blocker::kNone) {
    // With a taken order of 7, the failing blocker asks for 7 and the fixed one for 8. The refusal
    // needs SeedTakenOrder to have run first.
    text += "\n" + program_.Blocker(blocker, program_.taken_order + (config.blocker == Blocker::kFixed ? 1 : 0));
  }
  for (const auto& t : types_) {
    std::string secret;
    if (config.secret == Secret::kConfigured) {
      secret = t.random ? t.attribute + " = true" : "userpassword = \"" + Password(t) + "\"";
    } else if (config.secret == Secret::kFirst && !t.random) {
      secret = "userpassword = \"" + Password(t, true) + "\"";
    }
    // Through depends_on, a blocker that fails to create keeps Terraform from applying these
    // resources in that run.
    text += "\nresource \"" + t.type + "\" \"" + t.local + "\" {\n" + t.body(Object(t), config.creates) +
            (secret.empty() ? "" : "  " + secret + "\n") +
            (config.blocker != Blocker::kNone ? "  depends_on = [freeipa_sudo_rule.blocker]\n" : "") + "}\n";
    if (config.import_blocks) {
      text += "\nimport {\n  to = " + Address(t) + "\n  id = \"" + Object(t) + "\"\n}\n";
    }
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next run reads it.
  std::ofstream(dir_ + "/main.tf", std::ios::trunc) << text;
  steps_ += "(main.tf: " + std::string(config.secret == Secret::kConfigured ? "secrets configured"
                                         : config.secret == Secret::kFirst    ? "first secrets"
                                                                              : "no secret") +
            (config.import_blocks ? ", import blocks" : "") +
            (config.blocker == Blocker::kFailing ? ", failing blocker"
             : config.blocker == Blocker::kFixed ? ", fixed blocker"
                                                 : "") +
            ")\n";
  return true;
}

int FolderRun::Run(const std::vector<std::string>& args) {
  const auto run = cli_.Run(dir_, args, "run" + std::to_string(++runs_) + "-" + args.front());
  steps_ += "$ terraform " + Joined(args) + "  -> exit " + std::to_string(run.code) + "\n";
  last_output_ = run.out + run.err;
  return run.code;
}

bool FolderRun::Terraform(const std::vector<std::string>& args, bool fails) {
  // Equal means the wrong outcome: exit 0 where failure is due, or nonzero where success is.
  if ((Run(args) == 0) == fails) {
    failure_ = "terraform " + Joined(args) + (fails ? " succeeded, but must fail" : " failed");
    return false;
  }
  return true;
}

bool FolderRun::PlanShowsChanges() {
  const std::vector<std::string> args = {"plan", "-detailed-exitcode"};
  const int code = Run(args);
  // With -detailed-exitcode, 2 means changes, 0 none and 1 an error, so Terraform() would take the
  // wanted result for a failure.
  if (code != 2) {
    failure_ = "terraform " + Joined(args) + (code == 0 ? " showed no change" : " failed");
    return false;
  }
  return true;
}

bool FolderRun::ImportEach() {
  for (const auto& t : types_) {
    if (!Terraform({"import", Address(t), Object(t)})) return false;
  }
  return true;
}

bool FolderRun::WritePreviousReleaseMarks() {
  // The framework half tells a random secret by the mark's value, the other half by its key.
  for (const auto& t : types_) {
    // Both forms each half ever wrote: the first release's plain mark and
    // the last one's staged mark, one per secret of a type.
    ImportMark mark = t.framework ? ImportMark{true, ".imported", t.random ? R"("first_run")" : "true"}
                                  : ImportMark{false, t.random ? "import_first_run" : "imported", "true"};
    std::string why;
    if (!WriteImportMark(dir_ + "/terraform.tfstate", Address(t), mark, &why)) {
      failure_ = "writing the previous release's mark: " + why;
      return false;
    }
    steps_ += "(" + Address(t) + ": private state holds " + mark.key + " = " + mark.value + ")\n";
  }
  return true;
}

std::string FolderRun::Transcript() const { return steps_ + "--- the last run's output\n" + last_output_; }

// The rule's name holds no flow: one call serves all of a program's folders on a simulator.
void SeedTakenOrder(const e2e::Sim& sim, const Program& program) {
  freeipa::SudoruleAddArgs args{.Cn = "taken-" + program.tag};
  freeipa::SudoruleAddOptionalArgs opt{.Sudoorder = program.taken_order};
  auto added = sim.Admin()->SudoruleAdd(&args, &opt);
  ASSERT_TRUE(added.ok()) << added.status().ToString();
}

}  // namespace cli
