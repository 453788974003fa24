// Through the real Terraform CLI: a sudo rule's user and host names kept as
// external values, in the flows only Terraform itself takes. After `state
// rm` and an import, which start without the resource's record, a name the
// directory has gained an object for since stands for that object, which
// the apply puts on the rule beside the value FreeIPA stored before. A
// state an older release wrote read with -refresh=false, a for_each key
// change and a replacement created before its destroy keep what the rule
// holds; a host the rule holds in both forms leaves in both, and a name
// taken out leaves the form another name of its list stands for; a destroy
// that finds nothing held leaves what another membership adds meanwhile.
// Each flow ends with the rule holding exactly what the configuration
// stands for; asserted on the simulator, never on Terraform's words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "testing/cli/secret_types.h"
#include "testing/cli/terraform_cli.h"
#include "testing/e2e/e2e_kit.h"
#include "testing/kit/scratch_dir.h"

namespace cli {

namespace {

using freeipa::Json;

// One folder's flow: its steps in order, each a run or a change made
// outside Terraform; the first that goes wrong stops it.
class Folder {
 public:
  Folder(const TerraformCli& cli, const Program& program, std::string dir)
      : cli_(cli), program_(program), dir_(std::move(dir)) {
    std::filesystem::create_directories(dir_);
  }

  void Configure(const std::string& body) {
    std::ofstream(dir_ + "/main.tf", std::ios::trunc) << program_.preamble << "\n" << body;
    steps_ += "(main.tf:\n" + body + ")\n";
  }
  bool Terraform(const std::vector<std::string>& args) {
    std::string joined;
    for (const auto& a : args) joined += " " + a;
    const auto run = cli_.Run(dir_, args, "run" + std::to_string(++runs_) + "-" + args.front());
    steps_ += "$ terraform" + joined + "  -> exit " + std::to_string(run.code) + "\n";
    if (run.code != 0) failure_ = "terraform" + joined + " failed:\n" + run.out + run.err;
    return run.code == 0;
  }
  // A run that must fail with `expected` in its output.
  bool TerraformFails(const std::vector<std::string>& args, const std::string& expected) {
    std::string joined;
    for (const auto& a : args) joined += " " + a;
    const auto run = cli_.Run(dir_, args, "run" + std::to_string(++runs_) + "-" + args.front());
    steps_ += "$ terraform" + joined + "  -> exit " + std::to_string(run.code) + " (to fail)\n";
    if (run.code != 0 && (run.out + run.err).find(expected) != std::string::npos) return true;
    failure_ = "terraform" + joined + " did not fail with \"" + expected + "\":\n" + run.out + run.err;
    return false;
  }
  // Rewrites the local state as `edit` says, as a state an older release
  // wrote would read.
  bool EditState(const std::function<void(Json::Object& attributes)>& edit) {
    const std::string path = dir_ + "/terraform.tfstate";
    auto state = Json::Parse(testkit::ReadFile(path));
    if (!state.ok() || state->kind() != Json::Kind::kObject) {
      failure_ = "the state does not read";
      return false;
    }
    auto& object = state->as_object();
    object["serial"] = Json(static_cast<long long>(object["serial"].as_number()) + 1);
    for (auto& r : object["resources"].as_array()) {
      for (auto& instance : r.as_object()["instances"].as_array()) edit(instance.as_object()["attributes"].as_object());
    }
    auto text = state->Dump();
    if (!text.ok()) {
      failure_ = "the state does not write";
      return false;
    }
    std::ofstream(path, std::ios::trunc) << *text;
    steps_ += "(state edited)\n";
    return true;
  }
  const std::string& failure() const { return failure_; }
  const std::string& steps() const { return steps_; }

 private:
  const TerraformCli& cli_;
  const Program& program_;
  std::string dir_;
  int runs_ = 0;
  std::string steps_, failure_;
};

void AddUser(const e2e::Sim& sim, const std::string& uid) {
  freeipa::UserAddArgs args{.Givenname = "C", .Sn = "N"};
  freeipa::UserAddOptionalArgs opt{.UID = uid};
  auto added = sim.Admin()->UserAdd(&args, &opt);
  ASSERT_TRUE(added.ok()) << uid << ": " << added.status().ToString();
}

void AddGroup(const e2e::Sim& sim, const std::string& cn) {
  freeipa::GroupAddArgs args{.Cn = cn};
  auto added = sim.Admin()->GroupAdd(&args);
  ASSERT_TRUE(added.ok()) << cn << ": " << added.status().ToString();
}

void AddHost(const e2e::Sim& sim, const std::string& fqdn) {
  freeipa::HostAddArgs args{.Fqdn = fqdn};
  freeipa::HostAddOptionalArgs opt;
  opt.Force = true;
  auto added = sim.Admin()->HostAdd(&args, &opt);
  ASSERT_TRUE(added.ok()) << fqdn << ": " << added.status().ToString();
}

// `host` put on the rule as an administrator does.
void AddHostToRule(const e2e::Sim& sim, const std::string& rule, const std::string& host) {
  freeipa::SudoruleAddHostArgs args{.Cn = rule};
  freeipa::SudoruleAddHostOptionalArgs opt;
  opt.Host = std::vector<std::string>{host};
  auto added = sim.Admin()->SudoruleAddHost(&args, &opt);
  ASSERT_TRUE(added.ok()) << host << ": " << added.status().ToString();
}

// What the rule holds of users, groups and hosts, member and external
// alike: "memberuser_user=[...] memberuser_group=[...] externaluser=[...] ...".
std::string RuleHolds(const e2e::Sim& sim, const std::string& rule) {
  freeipa::SudoruleShowArgs args{.Cn = rule};
  freeipa::SudoruleShowOptionalArgs opt;
  opt.All = true;
  auto shown = sim.Admin()->SudoruleShow(&args, &opt);
  if (!shown.ok()) return shown.status().ToString();
  auto list = [](const freeipa::OptionalTexts& texts) {
    std::string out;
    for (const auto& t : texts.value_or({})) out += (out.empty() ? "" : " ") + std::string(t);
    return "[" + out + "]";
  };
  const auto& r = shown->Result;
  return "memberuser_user=" + list(r.MemberuserUser) + " memberuser_group=" + list(r.MemberuserGroup) +
         " externaluser=" + list(r.Externaluser) +
         " memberhost_host=" + list(r.MemberhostHost) + " externalhost=" + list(r.Externalhost);
}

struct Flow {
  std::string name;
  const Program* program;
  // Runs the flow in `folder` against the rule `rule`, which exists.
  std::function<void(Folder& folder, const e2e::Sim& sim, const std::string& rule)> steps;
  // What the rule holds after them: the apply that started without the
  // resource's own record, or with one the rule contradicts.
  std::string held;
  // How the run that drops every membership is asked for.
  std::vector<std::string> removal = {"apply", "-auto-approve"};
};

bool IsBrackenfold(const Program& p) { return &p == &Brackenfold(); }

std::string Memberships(const Program& p, const std::string& rule, bool user, bool host) {
  std::string out;
  if (IsBrackenfold(p)) {
    if (user) {
      out += "resource \"freeipa_sudo_rule_user_membership\" \"u\" {\n  name = \"" + rule +
             "\"\n  identifier = \"u\"\n  users = [\"contractor9\"]\n}\n";
    }
    if (host) {
      out += "resource \"freeipa_sudo_rule_host_membership\" \"h\" {\n  name = \"" + rule +
             "\"\n  identifier = \"h\"\n  hosts = [\"ghost4\"]\n}\n";
    }
  } else {
    if (user) out += "resource \"freeipa_sudo_rule_user_membership\" \"u\" {\n  name = \"" + rule + "\"\n  user = \"contractor9\"\n}\n";
    if (host) out += "resource \"freeipa_sudo_rule_host_membership\" \"h\" {\n  name = \"" + rule + "\"\n  host = \"ghost4\"\n}\n";
  }
  return out;
}

std::vector<Flow> Flows() {
  std::vector<Flow> flows;
  for (const Program* p : {&Brackenfold(), &Quillmoss()}) {
    const bool bf = IsBrackenfold(*p);
    flows.push_back(
        {"import_after_state_rm", p,
         [p, bf](Folder& f, const e2e::Sim& sim, const std::string& rule) {
           f.Configure(Memberships(*p, rule, true, true));
           if (!f.Terraform({"apply", "-auto-approve"})) return;
           AddUser(sim, "contractor9");
           AddHost(sim, "ghost4.example.test");
           for (const char* address : {"freeipa_sudo_rule_user_membership.u", "freeipa_sudo_rule_host_membership.h"}) {
             if (!f.Terraform({"state", "rm", address})) return;
           }
           // quillmoss's identifier names the one member, which the rule
           // does not hold, but the rule holds the name's external value:
           // the import finds it left to settle, and the apply puts the
           // object on the rule.
           if (!f.Terraform({"import", "freeipa_sudo_rule_user_membership.u",
                             rule + (bf ? "/msru/u" : "/sru/contractor9")})) {
             return;
           }
           if (!f.Terraform({"import", "freeipa_sudo_rule_host_membership.h", rule + (bf ? "/msrh/h" : "/srh/ghost4")})) {
             return;
           }
           f.Terraform({"apply", "-auto-approve"});
         },
         "memberuser_user=[contractor9] memberuser_group=[] externaluser=[contractor9] "
         "memberhost_host=[ghost4.example.test] externalhost=[ghost4]"});
  }
  // An administrator put a host on the rule before it was enrolled and again
  // after: FreeIPA holds it in both forms, and both are the membership's. A
  // user name unknown to the directory moves from users to groups, which
  // FreeIPA keeps in one attribute (quillmoss: a replacement created before
  // its destroy).
  for (const Program* p : {&Brackenfold(), &Quillmoss()}) {
    flows.push_back(
        {"both_forms_and_a_move_to_groups", p,
         [p](Folder& f, const e2e::Sim& sim, const std::string& rule) {
           AddHostToRule(sim, rule, "ghost8");
           AddHost(sim, "ghost8.example.test");
           AddHostToRule(sim, rule, "ghost8");
           auto config = [&](const std::string& kind) {
             const std::string head = "resource \"freeipa_sudo_rule_host_membership\" \"h\" {\n  name = \"" + rule + "\"\n";
             const std::string user = "resource \"freeipa_sudo_rule_user_membership\" \"u\" {\n  name = \"" + rule + "\"\n";
             if (IsBrackenfold(*p)) {
               return head + "  identifier = \"h\"\n  hosts = [\"ghost8\"]\n}\n" + user + "  identifier = \"u\"\n  " +
                      kind + "s = [\"ghost9\"]\n}\n";
             }
             return head + "  host = \"ghost8\"\n}\n" + user + "  " + kind +
                    " = \"ghost9\"\n  lifecycle {\n    create_before_destroy = true\n  }\n}\n";
           };
           f.Configure(config("user"));
           if (!f.Terraform({"apply", "-auto-approve"})) return;
           f.Configure(config("group"));
           f.Terraform({"apply", "-auto-approve"});
         },
         "memberuser_user=[] memberuser_group=[] externaluser=[ghost9] memberhost_host=[ghost8.example.test] "
         "externalhost=[ghost8]"});
  }
  // Two names of one list membership stand for one form: a group beside
  // the unknown user of its name (both in "externaluser"), and a host's
  // short name, which an administrator put on the rule before the host was
  // enrolled, beside its full name. Taking out the group and the short name
  // leaves the other's form, and the plan after is empty.
  flows.push_back({"one_form_two_names", &Brackenfold(),
                   [](Folder& f, const e2e::Sim& sim, const std::string& rule) {
                     AddGroup(sim, "devs7");
                     AddHostToRule(sim, rule, "ghost7");
                     AddHost(sim, "ghost7.example.test");
                     auto config = [&](const std::string& groups, const std::string& hosts) {
                       return "resource \"freeipa_sudo_rule_user_membership\" \"u\" {\n  name = \"" + rule +
                              "\"\n  identifier = \"u\"\n  users = [\"devs7\"]\n" + groups +
                              "}\nresource \"freeipa_sudo_rule_host_membership\" \"h\" {\n  name = \"" + rule +
                              "\"\n  identifier = \"h\"\n  hosts = [" + hosts + "]\n}\n";
                     };
                     f.Configure(config("  groups = [\"devs7\"]\n", "\"ghost7\", \"ghost7.example.test\""));
                     if (!f.Terraform({"apply", "-auto-approve"})) return;
                     f.Configure(config("", "\"ghost7.example.test\""));
                     if (!f.Terraform({"apply", "-auto-approve"})) return;
                     f.Terraform({"plan", "-detailed-exitcode"});
                   },
                   "memberuser_user=[] memberuser_group=[] externaluser=[devs7] "
                   "memberhost_host=[ghost7.example.test] externalhost=[]"});
  // quillmoss's older releases wrote the short name a host was configured
  // by into the identifier, though FreeIPA stored the host.
  flows.push_back({"older_identifier_refresh_false", &Quillmoss(),
                   [](Folder& f, const e2e::Sim& sim, const std::string& rule) {
                     AddHost(sim, "web2.example.test");
                     f.Configure("resource \"freeipa_sudo_rule_host_membership\" \"h\" {\n  name = \"" + rule +
                                 "\"\n  host = \"web2\"\n}\n");
                     if (!f.Terraform({"apply", "-auto-approve"})) return;
                     f.EditState([&](Json::Object& attributes) { attributes["id"] = Json(rule + "/srh/web2"); });
                   },
                   "memberuser_user=[] memberuser_group=[] externaluser=[] memberhost_host=[web2.example.test] "
                   "externalhost=[]",
                   {"apply", "-refresh=false", "-auto-approve"}});
  // A for_each key change moves an external host's membership to the full
  // name of the host enrolled since, in one apply.
  flows.push_back({"for_each_key_change", &Quillmoss(),
                   [](Folder& f, const e2e::Sim& sim, const std::string& rule) {
                     auto config = [&](const std::string& key) {
                       return "resource \"freeipa_sudo_rule_host_membership\" \"h\" {\n  for_each = toset([\"" + key +
                              "\"])\n  name = \"" + rule + "\"\n  host = each.key\n}\n";
                     };
                     f.Configure(config("ghost5"));
                     if (!f.Terraform({"apply", "-auto-approve"})) return;
                     AddHost(sim, "ghost5.example.test");
                     f.Configure(config("ghost5.example.test"));
                     f.Terraform({"apply", "-auto-approve"});
                   },
                   "memberuser_user=[] memberuser_group=[] externaluser=[] memberhost_host=[ghost5.example.test] "
                   "externalhost=[]"});
  // What a name stands for is one decision, asked by every path. A name
  // moved between users and groups: an existing group first written in
  // users (FreeIPA stored the external user), and an existing user first
  // written in groups.
  flows.push_back({"name_moved_between_users_and_groups", &Brackenfold(),
                   [](Folder& f, const e2e::Sim& sim, const std::string& rule) {
                     AddGroup(sim, "devs1");
                     AddUser(sim, "bob1");
                     auto config = [&](const std::string& a, const std::string& b) {
                       return "resource \"freeipa_sudo_rule_user_membership\" \"a\" {\n  name = \"" + rule +
                              "\"\n  identifier = \"a\"\n" + a + "}\nresource \"freeipa_sudo_rule_user_membership\" \"b\" {\n" +
                              "  name = \"" + rule + "\"\n  identifier = \"b\"\n" + b + "}\n";
                     };
                     f.Configure(config("  users = [\"devs1\"]\n", "  groups = [\"bob1\"]\n"));
                     if (!f.Terraform({"apply", "-auto-approve"})) return;
                     f.Configure(config("  users = []\n  groups = [\"devs1\"]\n", "  users = [\"bob1\"]\n  groups = []\n"));
                     if (!f.Terraform({"apply", "-auto-approve"})) return;
                     f.Terraform({"plan", "-detailed-exitcode"});
                   },
                   "memberuser_user=[bob1] memberuser_group=[devs1] externaluser=[] memberhost_host=[] "
                   "externalhost=[]"});
  // A short name added beside its host's full name over an administrator's
  // external value of it, then taken out again: the value leaves with it.
  flows.push_back({"short_name_beside_full_over_an_external_value", &Brackenfold(),
                   [](Folder& f, const e2e::Sim& sim, const std::string& rule) {
                     AddHostToRule(sim, rule, "web6");
                     AddHost(sim, "web6.example.test");
                     auto config = [&](const std::string& hosts) {
                       return "resource \"freeipa_sudo_rule_host_membership\" \"h\" {\n  name = \"" + rule +
                              "\"\n  identifier = \"h\"\n  hosts = [" + hosts + "]\n}\n";
                     };
                     f.Configure(config("\"web6.example.test\""));
                     if (!f.Terraform({"apply", "-auto-approve"})) return;
                     f.Configure(config("\"web6.example.test\", \"web6\""));
                     if (!f.Terraform({"apply", "-auto-approve"})) return;
                     f.Configure(config("\"web6.example.test\""));
                     if (!f.Terraform({"apply", "-auto-approve"})) return;
                     f.Terraform({"plan", "-detailed-exitcode"});
                   },
                   "memberuser_user=[] memberuser_group=[] externaluser=[] memberhost_host=[web6.example.test] "
                   "externalhost=[]"});
  // A replacement created before its destroy keeps a real group and drops
  // the external user of its name; a for_each key change does the same.
  // The new object's claim covers the group alone.
  for (const char* how : {"create_before_destroy", "for_each_key_change"}) {
    const bool keyed = std::string(how) == "for_each_key_change";
    flows.push_back({std::string("group_kept_external_user_dropped_by_") + how, &Brackenfold(),
                     [keyed](Folder& f, const e2e::Sim& sim, const std::string& rule) {
                       AddGroup(sim, "devs3");
                       auto config = [&](const std::string& key, const std::string& lists) {
                         if (keyed) {
                           return "resource \"freeipa_sudo_rule_user_membership\" \"u\" {\n  for_each = toset([\"" +
                                  key + "\"])\n  name = \"" + rule + "\"\n  identifier = each.key\n" + lists + "}\n";
                         }
                         return "resource \"freeipa_sudo_rule_user_membership\" \"u\" {\n  name = \"" + rule +
                                "\"\n  identifier = \"" + key + "\"\n" + lists +
                                "  lifecycle {\n    create_before_destroy = true\n  }\n}\n";
                       };
                       f.Configure(config("a", "  users = [\"devs3\"]\n  groups = [\"devs3\"]\n"));
                       if (!f.Terraform({"apply", "-auto-approve"})) return;
                       f.Configure(config("b", "  groups = [\"devs3\"]\n"));
                       if (!f.Terraform({"apply", "-auto-approve"})) return;
                       f.Terraform({"plan", "-detailed-exitcode"});
                     },
                     "memberuser_user=[] memberuser_group=[devs3] externaluser=[] memberhost_host=[] "
                     "externalhost=[]"});
  }
  // quillmoss: a user membership stored as the external user replaced,
  // created before its destroy, by the group of that name.
  flows.push_back({"user_replaced_by_the_group_of_its_name", &Quillmoss(),
                   [](Folder& f, const e2e::Sim& sim, const std::string& rule) {
                     AddGroup(sim, "devs5");
                     auto config = [&](const std::string& kind) {
                       return "resource \"freeipa_sudo_rule_user_membership\" \"u\" {\n  name = \"" + rule + "\"\n  " +
                              kind + " = \"devs5\"\n  lifecycle {\n    create_before_destroy = true\n  }\n}\n";
                     };
                     f.Configure(config("user"));
                     if (!f.Terraform({"apply", "-auto-approve"})) return;
                     f.Configure(config("group"));
                     if (!f.Terraform({"apply", "-auto-approve"})) return;
                     f.Terraform({"plan", "-detailed-exitcode"});
                   },
                   "memberuser_user=[] memberuser_group=[devs5] externaluser=[] memberhost_host=[] "
                   "externalhost=[]"});
  // quillmoss: a host membership respelled from the full name to the short
  // one, where the rule also holds an administrator's external value of the
  // short name: kept while the name is configured, taken off by the destroy.
  flows.push_back({"respelled_short_over_an_external_value", &Quillmoss(),
                   [](Folder& f, const e2e::Sim& sim, const std::string& rule) {
                     AddHostToRule(sim, rule, "web11");
                     AddHost(sim, "web11.example.test");
                     auto config = [&](const std::string& host) {
                       return "resource \"freeipa_sudo_rule_host_membership\" \"h\" {\n  name = \"" + rule +
                              "\"\n  host = \"" + host + "\"\n}\n";
                     };
                     f.Configure(config("web11.example.test"));
                     if (!f.Terraform({"apply", "-auto-approve"})) return;
                     f.Configure(config("web11"));
                     if (!f.Terraform({"apply", "-auto-approve"})) return;
                     f.Terraform({"plan", "-detailed-exitcode"});
                   },
                   "memberuser_user=[] memberuser_group=[] externaluser=[] memberhost_host=[web11.example.test] "
                   "externalhost=[web11]"});
  // A membership destroyed (read with -refresh=false) after an
  // administrator took its external value off, while another membership
  // adds a name FreeIPA keeps as that same external value (the group of a
  // user's name; the same unknown host). The destroy finds nothing held; a
  // remove it sends anyway lands after the add (the simulator holds it
  // back) unless it waits for the add's claim.
  struct HandoverOfNothing {
    std::string type, noun;           // "user": the remove and add commands are sudorule_*_user
    std::string gone_list, gone_one;  // the destroyed membership's list and single attribute
    std::string new_list, new_one;    // the created one's
    std::string held;
  };
  const HandoverOfNothing handovers[] = {
      {"freeipa_sudo_rule_user_membership", "user", "users", "user", "groups", "group",
       "memberuser_user=[] memberuser_group=[] externaluser=[nobody8] memberhost_host=[] externalhost=[]"},
      {"freeipa_sudo_rule_host_membership", "host", "hosts", "host", "hosts", "host",
       "memberuser_user=[] memberuser_group=[] externaluser=[] memberhost_host=[] externalhost=[nobody8]"},
  };
  for (const Program* p : {&Brackenfold(), &Quillmoss()}) {
    for (const auto& h : handovers) {
      flows.push_back({"destroy_of_nothing_held_beside_an_add_" + h.noun, p,
                       [p, h](Folder& f, const e2e::Sim& sim, const std::string& rule) {
                         auto membership = [&](const std::string& address, const std::string& list,
                                               const std::string& single) {
                           const std::string head =
                               "resource \"" + h.type + "\" \"" + address + "\" {\n  name = \"" + rule + "\"\n  ";
                           if (IsBrackenfold(*p)) {
                             return head + "identifier = \"" + address + "\"\n  " + list + " = [\"nobody8\"]\n}\n";
                           }
                           return head + single + " = \"nobody8\"\n}\n";
                         };
                         f.Configure(membership("b", h.gone_list, h.gone_one));
                         if (!f.Terraform({"apply", "-auto-approve"})) return;
                         if (h.noun == "user") {
                           freeipa::SudoruleRemoveUserArgs args{.Cn = rule};
                           freeipa::SudoruleRemoveUserOptionalArgs opt;
                           opt.User = std::vector<std::string>{"nobody8"};
                           ASSERT_TRUE(sim.Admin()->SudoruleRemoveUser(&args, &opt).ok());
                         } else {
                           freeipa::SudoruleRemoveHostArgs args{.Cn = rule};
                           freeipa::SudoruleRemoveHostOptionalArgs opt;
                           opt.Host = std::vector<std::string>{"nobody8"};
                           ASSERT_TRUE(sim.Admin()->SudoruleRemoveHost(&args, &opt).ok());
                         }
                         f.Configure(membership("a", h.new_list, h.new_one));
                         sim.Fault(R"({"kind": "delay", "delay_ms": 1500, "method": "sudorule_remove_)" + h.noun +
                                   R"("})");
                         sim.Fault(R"({"kind": "delay", "delay_ms": 500, "method": "sudorule_add_)" + h.noun + R"("})");
                         if (!f.Terraform({"apply", "-refresh=false", "-auto-approve"})) return;
                         f.Terraform({"plan", "-detailed-exitcode"});
                       },
                       h.held});
    }
  }
  return flows;
}

constexpr const char* kEmpty =
    "memberuser_user=[] memberuser_group=[] externaluser=[] memberhost_host=[] externalhost=[]";

// What one flow left: the rule after its steps and after the removal, and
// the plan's exit code after that.
struct Outcome {
  std::string held, removed, failure, steps;
  int plan_code = -1;
};

class CliExternalNames : public ::testing::TestWithParam<size_t> {
 protected:
  // Every flow runs once, each against a simulator of its own (they name
  // the same users and hosts), side by side.
  static void SetUpTestSuite() {
    const std::string terraform = FindTerraform();
    no_terraform_ = terraform.empty();
    if (no_terraform_) return;
    scratch_ = std::make_unique<testkit::ScratchDir>("cli-external");
    const auto flows = Flows();
    outcomes_.assign(flows.size(), Outcome{});
    std::vector<std::thread> workers;
    for (size_t i = 0; i < flows.size(); ++i) {
      workers.emplace_back([&, i] { Run(terraform, flows[i], scratch_->Path(flows[i].program->tag + "-" + flows[i].name), outcomes_[i]); });
    }
    for (auto& t : workers) t.join();
  }
  static void TearDownTestSuite() { scratch_.reset(); }

  static void Run(const std::string& terraform, const Flow& flow, const std::string& dir, Outcome& out) {
    std::string why;
    auto sim = e2e::Sim::Start(&why);
    if (!sim) {
      out.failure = why;
      return;
    }
    const testkit::ScratchDir overrides("cli-external-" + flow.name);
    TerraformCli cli(terraform, overrides, *sim);
    freeipa::SudoruleAddArgs rule{.Cn = "ext-" + flow.name};
    if (auto added = sim->Admin()->SudoruleAdd(&rule); !added.ok()) {
      out.failure = added.status().ToString();
      return;
    }
    Folder folder(cli, *flow.program, dir);
    flow.steps(folder, *sim, rule.Cn);
    out.held = RuleHolds(*sim, rule.Cn);
    if (folder.failure().empty()) {
      folder.Configure("");
      if (folder.Terraform(flow.removal)) {
        out.removed = RuleHolds(*sim, rule.Cn);
        out.plan_code = cli.Run(dir, {"plan", "-detailed-exitcode"}, "last-plan").code;
      }
    }
    out.failure = folder.failure();
    out.steps = folder.steps();
  }

  void SetUp() override {
    if (no_terraform_) GTEST_SKIP() << "no terraform on PATH: the flows drive the Terraform CLI";
  }

  static inline bool no_terraform_ = false;
  static inline std::unique_ptr<testkit::ScratchDir> scratch_;
  static inline std::vector<Outcome> outcomes_;
};

TEST_P(CliExternalNames, RuleHoldsWhatTheConfigurationNames) {
  const Flow flow = Flows()[GetParam()];
  const Outcome& out = outcomes_[GetParam()];
  EXPECT_EQ(out.failure, "") << out.steps;
  EXPECT_EQ(out.held, flow.held) << out.steps;
  EXPECT_EQ(out.removed, kEmpty) << "after the removal\n" << out.steps;
  EXPECT_EQ(out.plan_code, 0) << "the plan after the removal is not empty\n" << out.steps;
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, CliExternalNames, ::testing::Range(size_t{0}, Flows().size()),
                         [](const auto& info) {
                           const Flow flow = Flows()[info.param];
                           return flow.program->name + "_" + flow.name;
                         });

}  // namespace
}  // namespace cli
