// Through the real Terraform CLI against the simulator: every form a
// configured name stands for on a rule or host group stays in Terraform's
// sight. After every apply that reports success the parent holds what the
// configuration stands for; applies go on (three at most) until the plan
// is empty, and then the parent holds exactly that. The flows:
// - two memberships of one sudo rule trade their members in one apply, in
//   each order of the two updates;
// - a name the rule holds both as a member and as an administrator's
//   external value leaves the configuration, and the apply is cut after
//   its first removal request: its reply lost, or Ctrl-C once FreeIPA has
//   it;
// - a name stored as an external value whose user the directory gains
//   later leaves the configuration;
// - a preserved user's name, which FreeIPA's member commands store as an
//   external value, is applied and taken out;
// - a host written with a final dot, which FreeIPA's member options do
//   not drop;
// - a run-as membership replaced under create_before_destroy, over an
//   administrator's external value of its name beside another one.
// One folder per flow and program; its rows (the lists, the orders or the
// cuts) run side by side in it, each on a parent of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/cli/member_flows_suite.h"
#include "testing/cli/member_forms_folder.h"
#include "testing/cli/member_forms_kit.h"
#include "testing/cli/parent_holds.h"
#include "testing/cli/secret_types.h"
#include "testing/cli/terraform_cli.h"
#include "testing/e2e/e2e_kit.h"

namespace cli {
namespace {

// Two memberships of one rule swap their members (a holds x and b holds y,
// then a holds y and b holds x). `depends_on` fixes which update runs
// first: the receiver of a member the rule already holds, before the
// other gives it up. Each value is wanted by the configuration throughout.
void SwapFlow(FormsFolder& f) {
  AddParents(f);
  AddUsers(f, {"s11a", "s11b"});
  AddHosts(f, {"s11a.example.test", "s11b.example.test"});
  auto names = [](const FormsRow& row) -> std::vector<std::string> {
    if (NamesHosts(row)) return {"s11a.example.test", "s11b.example.test"};
    return {"s11a", "s11b"};
  };
  auto config = [&](bool swapped) {
    return RowsConfig(f, [&](const FormsRow& row) {
      const auto n = names(row);
      const bool a_first = row.variant == "a_first";
      auto after = [&](const std::string& first) { return "  depends_on = [" + row.Address(first) + "]\n"; };
      return row.Block("a", {n[swapped ? 1 : 0]}, a_first ? "" : after("b"), "a") +
             row.Block("b", {n[swapped ? 0 : 1]}, a_first ? after("a") : "", "b");
    });
  };
  auto both = [&](const FormsRow& row) {
    const auto n = names(row);
    return Holding{row.Member(n[0]), row.Member(n[1])};
  };
  f.Configure(config(false));
  if (!MustApply(f, "the apply that adds the members")) return;
  f.Configure(config(true));
  if (MustApply(f, "the swap's apply")) {
    for (const auto& row : f.rows()) f.ExpectHolds(row, both(row), "after the swap's apply");
  }
  f.Settle(both);
}

// The rule holds a name in two forms: the member, and an administrator's
// external value of its spelling, put there before the object existed.
// The configuration takes the name out, and that apply is cut after the
// first member removal of each row (`sudorule_remove_*`): its reply lost,
// or Ctrl-C while FreeIPA holds it (FreeIPA finishes it). brackenfold's
// list keeps another name, so the change is an update; quillmoss's
// membership is destroyed.
void CutRemovalFlow(FormsFolder& f, bool ctrl_c) {
  auto name = [](const FormsRow& row) { return std::string(NamesHosts(row) ? "web5" : "mona"); };
  auto member = [](const FormsRow& row) { return row.Member(NamesHosts(row) ? "web5.example.test" : "mona"); };
  auto kept = [](const FormsRow& row) { return std::string(NamesHosts(row) ? "keep5.example.test" : "keep1"); };
  AddParents(f);
  for (const auto& row : f.rows()) f.Admin("adding " + name(row) + " by hand", HandAdd(f.sim(), row, name(row)));
  AddUsers(f, {"mona", "keep1"});
  AddHosts(f, {"web5.example.test", "keep5.example.test"});
  auto config = [&](bool with_name) {
    return RowsConfig(f, [&](const FormsRow& row) {
      std::vector<std::string> names;
      if (with_name) names.push_back(name(row));
      if (IsBrackenfold(row)) names.push_back(kept(row));
      return row.Block("m", names);
    });
  };
  auto wanted = [&](const FormsRow& row) {
    return IsBrackenfold(row) ? Holding{row.Member(kept(row))} : Holding{};
  };
  f.Configure(config(true));
  if (!MustApply(f, "the apply that adds the name")) return;
  for (const auto& row : f.rows()) {
    Holding both = wanted(row);
    both.insert({member(row), row.External(name(row))});
    f.ExpectHolds(row, both, "after the apply that adds the name (the flow needs both forms)");
  }
  f.Configure(config(false));
  for (const auto& row : f.rows()) {
    f.sim().Fault(std::string(R"({"kind": ")") + (ctrl_c ? R"(delay", "delay_ms": 60000)" : R"(reset")") +
                  R"(, "method": ")" + row.kind->remove_method + "\"}");
  }
  if (ctrl_c) {
    const auto start = std::chrono::steady_clock::now();
    f.Terraform({"apply", "-auto-approve"}, [&] {
      const bool all_held = std::all_of(f.rows().begin(), f.rows().end(), [&](const FormsRow& row) {
        return !f.sim().Requests(row.kind->remove_method).empty();
      });
      return all_held || std::chrono::steady_clock::now() - start > std::chrono::seconds(30);
    });
    f.sim().Post("/_sim/fault/clear");
    f.sim().WaitUntilAnswered();
  } else {
    f.Terraform({"apply", "-auto-approve"});
    f.sim().Post("/_sim/fault/clear");
  }
  f.Settle(wanted);
}

// `users = ["carl"]` with no user carl stores the external user carl; an
// administrator then adds the user carl, and the configuration drops the
// name (brackenfold keeps another; quillmoss's membership goes).
void GainedThenDroppedFlow(FormsFolder& f) {
  AddParents(f);
  AddUsers(f, {"keep3"});
  auto config = [&](bool with_carl) {
    return RowsConfig(f, [&](const FormsRow& row) {
      std::vector<std::string> names;
      if (with_carl) names.push_back("carl");
      if (IsBrackenfold(row)) names.push_back("keep3");
      return row.Block("m", names);
    });
  };
  auto wanted = [](const FormsRow& row) { return IsBrackenfold(row) ? Holding{row.Member("keep3")} : Holding{}; };
  f.Configure(config(true));
  if (!MustApply(f, "the apply that stores carl")) return;
  for (const auto& row : f.rows()) {
    Holding held = wanted(row);
    held.insert(row.External("carl"));
    f.ExpectHolds(row, held, "after the apply that stores carl");
  }
  AddUsers(f, {"carl"});
  f.Configure(config(false));
  f.Settle(wanted);
}

// The user pat is preserved (`user-del --preserve`): user_show still finds
// it, FreeIPA's member commands do not, and store the name as an external
// value. Applied, then taken out of the configuration.
void PreservedUserFlow(FormsFolder& f) {
  AddParents(f);
  AddUsers(f, {"pat"});
  f.Admin("user_del --preserve pat", PreserveUser(f.sim(), "pat"));
  f.Configure(RowsConfig(f, [](const FormsRow& row) { return row.Block("m", {"pat"}); }));
  f.Settle([](const FormsRow& row) { return Holding{row.External("pat")}; });
  f.Configure("");
  f.Settle([](const FormsRow&) { return Holding{}; });
}

// Whether a logged member request of the row's parent carried the host
// name with its final dot.
bool SentWithTheDot(const FormsFolder& f, const FormsRow& row, const std::string& method) {
  for (const auto& request : f.sim().Requests(method)) {
    const auto text = request.Dump();
    if (text.ok() && text->find("\"" + row.ParentName() + "\"") != std::string::npos &&
        text->find("web2.example.test.\"") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// `hosts = ["web2.example.test."]`: the host web2.example.test, which a
// member command finds only without the dot. Sent as keyed, or refused by
// the plan before anything is sent; then taken out.
void FinalDotFlow(FormsFolder& f) {
  AddParents(f);
  AddHosts(f, {"web2.example.test"});
  f.Configure(RowsConfig(f, [](const FormsRow& row) { return row.Block("m", {"web2.example.test."}); }));
  f.sim().ClearLog();
  testkit::HostRun first = f.Terraform({"apply", "-auto-approve"});
  bool any_add = false;
  for (const auto& row : f.rows()) any_add = any_add || !f.sim().Requests(row.kind->add_method).empty();
  if (first.code != 0 && !any_add) {
    // Refused by the plan: nothing may have changed.
    for (const auto& row : f.rows()) {
      if (DiagnosticsOf(first, row.Address("m")).empty()) {
        f.Problem(row, "the plan failed without naming the membership: " + Excerpt(first));
      }
      const Holding held = ParentHolds(f.sim(), row.kind->parent, row.ParentName());
      if (!held.empty()) {
        f.Problem(row, "the plan refused the name, yet " + row.ParentName() + " holds " + Describe(held));
      }
    }
    return;
  }
  for (const auto& row : f.rows()) {
    const std::string refused = DiagnosticsOf(first, row.Address("m"));
    if (!refused.empty()) f.Problem(row, "the first apply failed after the plan accepted the name: " + refused);
    if (first.code == 0) f.ExpectHolds(row, {row.Member("web2.example.test")}, "after the first apply");
  }
  f.Settle([](const FormsRow& row) { return Holding{row.Member("web2.example.test")}; });
  f.Configure("");
  f.Settle([](const FormsRow&) { return Holding{}; });
  for (const auto& row : f.rows()) {
    for (const auto& method : {row.kind->add_method, row.kind->remove_method}) {
      if (SentWithTheDot(f, row, method)) f.Problem(row, method + " carried the host name with its final dot");
    }
  }
}

// An administrator put the run-as users ops1 and other9 on the rule before
// either existed (two external values), then added the user ops1. The
// membership of ops1 is replaced, the new one created before the old is
// destroyed (brackenfold: a new identifier; quillmoss: -replace).
void ReplacementFlow(FormsFolder& f) {
  AddParents(f);
  for (const auto& row : f.rows()) {
    for (const char* name : {"ops1", "other9"}) {
      f.Admin(std::string("adding ") + name + " by hand", HandAdd(f.sim(), row, name));
    }
  }
  AddUsers(f, {"ops1"});
  const std::string cbd = "  lifecycle {\n    create_before_destroy = true\n  }\n";
  auto config = [&](const std::string& identifier) {
    return RowsConfig(f, [&](const FormsRow& row) { return row.Block("m", {"ops1"}, cbd, identifier); });
  };
  auto wanted = [](const FormsRow& row) { return Holding{row.Member("ops1"), row.External("other9")}; };
  f.Configure(config("a"));
  if (!MustApply(f, "the apply that adds ops1")) return;
  for (const auto& row : f.rows()) {
    f.ExpectHolds(row, {row.Member("ops1"), row.External("ops1"), row.External("other9")},
                  "after the apply that adds ops1");
  }
  std::vector<std::string> replace;
  if (IsBrackenfold(f.rows().front())) {
    f.Configure(config("b"));
  } else {
    for (const auto& row : f.rows()) replace.push_back("-replace=" + row.Address("m"));
  }
  if (MustApply(f, "the replacement's apply", replace)) {
    for (const auto& row : f.rows()) f.ExpectHolds(row, wanted(row), "after the replacement");
  }
  f.Settle(wanted, [](const FormsRow& row) { return Holding{row.External("ops1")}; });
}

std::vector<FolderSpec> Specs() {
  const Program* bf = &Brackenfold();
  const Program* qm = &Quillmoss();
  std::vector<FolderSpec> specs = {
      {"swap", bf, {&kSudoUsers, &kSudoHosts, &kSudoRunAsUsers}, {"a_first", "b_first"}, SwapFlow},
  };
  for (const bool ctrl_c : {false, true}) {
    const std::string cut = ctrl_c ? "ctrl_c" : "lost_reply";
    auto run = [ctrl_c](FormsFolder& f) { CutRemovalFlow(f, ctrl_c); };
    specs.push_back({"cut_removal", bf, {&kSudoRunAsUsers, &kSudoHosts}, {cut}, run});
    specs.push_back({"cut_removal", qm, {&kSudoUsers, &kSudoHosts, &kSudoRunAsUsers}, {cut}, run});
  }
  specs.push_back({"gained_then_dropped", bf, {&kSudoUsers, &kSudoRunAsUsers}, {""}, GainedThenDroppedFlow});
  specs.push_back({"gained_then_dropped", qm, {&kSudoUsers}, {""}, GainedThenDroppedFlow});
  for (const Program* p : {bf, qm}) {
    specs.push_back({"preserved_user", p, {&kSudoUsers, &kSudoRunAsUsers}, {""}, PreservedUserFlow});
    specs.push_back({"final_dot", p, {&kSudoHosts, &kHbacHosts, &kHostgroupHosts}, {""}, FinalDotFlow});
    specs.push_back({"replacement", p, {&kSudoRunAsUsers}, {""}, ReplacementFlow});
  }
  return specs;
}

class CliMemberForms : public MemberFlowsSuite<Specs> {};

TEST_P(CliMemberForms, EveryFormStaysInSight) { ExpectNoProblems(); }

INSTANTIATE_TEST_SUITE_P(BothPrograms, CliMemberForms, CliMemberForms::Rows(), CliMemberForms::RowName);

}  // namespace
}  // namespace cli
