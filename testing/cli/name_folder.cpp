#include "testing/cli/name_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "freeipa/json.h"
#include "testing/cli/name_admin.h"
#include "testing/cli/name_config.h"
#include "testing/cli/terraform_output.h"
#include "testing/kit/scratch_dir.h"

namespace names {

namespace {

std::string Join(const std::vector<std::string>& items, const char* separator = ", ") {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : separator) + i;
  return out;
}

std::string Listed(const std::vector<std::string>& items) { return "[" + Join(items) + "]"; }

std::string Indented(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    out += "    " + text.substr(start, end - start) + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// A tag's value key: FreeIPA takes an external value in another case for
// the one it holds (add_external_post_callback), so the table does too.
std::string KeyOf(const std::string& tag) {
  const auto colon = tag.find(':');
  return colon == std::string::npos ? tag : Value{tag.substr(0, colon), tag.substr(colon + 1)}.Key();
}

std::vector<std::string> Keys(const std::vector<std::string>& tags) {
  std::vector<std::string> keys;
  for (const auto& t : tags) keys.push_back(KeyOf(t));
  std::sort(keys.begin(), keys.end());
  return keys;
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// What differs between what the rule holds and what it should.
std::string Difference(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  std::vector<std::string> missing, extra;
  std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing));
  std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  return "expected " + Listed(expected) + "\n  actual " + Listed(actual) +
         (missing.empty() ? "" : "\n  missing " + Listed(missing)) +
         (extra.empty() ? "" : "\n  not expected " + Listed(extra));
}

// The rule's values that are forms of `names`: what a failing run must
// leave as it was.
std::vector<std::string> FormsHeld(const Expectation& model, const std::vector<Name>& names,
                                   const std::vector<std::string>& held) {
  std::set<std::string> keys;
  for (const auto& n : names) {
    auto k = FormKeys(model.list(), n.kind, n.text, model.directory());
    keys.insert(k.begin(), k.end());
  }
  std::vector<std::string> out;
  for (const auto& tag : held) {
    if (keys.contains(KeyOf(tag))) out.push_back(tag);
  }
  return out;
}

}  // namespace

struct NameFolder::Outcome {
  int code = -1;
  std::map<int, std::vector<std::string>> errors;  // row id -> error blocks
  std::vector<std::string> unattributed;
  std::vector<std::string> planned;
  bool before_any_change = false;
};

NameFolder::NameFolder(const cli::TerraformCli& cli, const e2e::Sim& sim, const cli::Program& program,
                       std::string dir, std::vector<RowRun*> rows)
    : cli_(cli), sim_(sim), program_(program), dir_(std::move(dir)), rows_(std::move(rows)) {
  std::filesystem::create_directories(dir_);
}

std::vector<RowRun*> NameFolder::Active() const {
  std::vector<RowRun*> active;
  for (RowRun* r : rows_) {
    if (!r->finished) active.push_back(r);
  }
  return active;
}

void NameFolder::Fail(RowRun& run, const std::string& why) {
  if (!run.finished) run.failure = why;
  run.finished = true;
  any_finished_ = true;
}

RowRun* NameFolder::RowOfId(int id) const {
  for (RowRun* r : rows_) {
    if (r->row.id == id) return r;
  }
  return nullptr;
}

RowRun* NameFolder::RowOfAddress(const std::string& address) const {
  const auto at = address.find(".c");
  return at == std::string::npos ? nullptr : RowOfId(std::atoi(address.c_str() + at + 2));
}

RowRun* NameFolder::RowOfRuleIn(const std::string& text) const {
  static const std::regex rule(R"(\b[cn]([0-9]+)\b)");
  RowRun* found = nullptr;
  for (std::sregex_iterator it(text.begin(), text.end(), rule), end; it != end; ++it) {
    RowRun* r = RowOfId(std::stoi((*it)[1].str()));
    if (r == nullptr || (found != nullptr && found != r)) return nullptr;
    found = r;
  }
  return found;
}

void NameFolder::Run(Flow flow) {
  for (Step step : Steps(flow)) {
    switch (step) {
      case Step::kSetup:
        Admin(true);
        break;
      case Step::kByHand:
        Admin(false);
        break;
      case Step::kStateRm:
        StateRm();
        break;
      case Step::kPlan:
        Plan();
        break;
      default:
        Apply(step);
        break;
    }
  }
}

void NameFolder::Admin(bool setup) {
  for (RowRun* r : Active()) {
    const auto& actions = setup ? r->scenario.setup : r->scenario.by_hand;
    if (actions.empty()) continue;
    r->history += setup ? "an administrator first:\n" : "then by hand:\n";
    for (const auto& a : actions) {
      const std::string refused = RunAdmin(sim_, r->row.list, r->row.Rule(), a);
      ApplyAdmin(r->model, r->row.list, a);
      r->history += "    " + a.Describe() + (refused.empty() ? "" : " (refused: " + refused + ")") + "\n";
    }
    r->held = RuleHolds(sim_, r->row.list, r->row.Rule());
    r->history += "  the rule holds " + Listed(r->held) + "\n";
    if (Keys(r->held) != Keys(r->model.rule().Tags())) {
      r->disagreement = true;
      Fail(*r, "the simulator and the model disagree on an administrator's action:\n  " +
                   Difference(r->model.rule().Tags(), r->held));
    }
  }
}

void NameFolder::StateRm() {
  std::vector<std::string> addresses;
  auto state = freeipa::Json::Parse(testkit::ReadFile(dir_ + "/terraform.tfstate"));
  if (state.ok() && state->kind() == freeipa::Json::Kind::kObject) {
    for (auto& r : state->as_object()["resources"].as_array()) {
      auto& o = r.as_object();
      const std::string address = o["type"].as_string() + "." + o["name"].as_string();
      if (RowRun* run = RowOfAddress(address); run != nullptr && !run->finished) addresses.push_back(address);
    }
  }
  for (RowRun* r : Active()) {
    r->imports = ImportsAfterStateRm(r->model, r->row.program, r->scenario.second);
    std::set<std::string> ignored;
    r->model.ForgetAll(&ignored);
    std::vector<std::string> own;
    for (const auto& a : addresses) {
      if (RowOfAddress(a) == r) own.push_back(a);
    }
    r->history += "$ terraform state rm " + Join(own, " ") + "\n";
  }
  if (addresses.empty()) return;
  std::vector<std::string> args = {"state", "rm"};
  args.insert(args.end(), addresses.begin(), addresses.end());
  const auto run = cli_.Run(dir_, args, std::to_string(++runs_) + "-state-rm");
  if (run.code != 0) {
    for (RowRun* r : Active()) Fail(*r, "terraform state rm failed:\n" + run.out + run.err);
  }
}

NameFolder::Outcome NameFolder::Terraform(const std::vector<std::string>& args, const std::vector<RowRun*>& running,
                                          const std::map<int, std::vector<std::string>>& targets) {
  std::vector<std::string> all = args;
  if (any_finished_) {
    // Rows already judged stay as they were: only the others are planned.
    for (RowRun* r : running) {
      if (auto it = targets.find(r->row.id); it != targets.end()) {
        for (const auto& t : it->second) all.push_back("-target=" + t);
      }
    }
  }
  Outcome o;
  const auto run = cli_.Run(dir_, all, std::to_string(++runs_) + "-" + args.front());
  o.code = run.code;
  for (auto& d : cli::Errors(run.err + "\n" + run.out)) {
    RowRun* r = d.address.empty() ? nullptr : RowOfAddress(d.address);
    for (const auto& [id, range] : lines_) {
      if (r == nullptr && d.line >= range.first && d.line <= range.second) r = RowOfId(id);
    }
    // A destroy's or a refresh's error may name no configuration: its text
    // names the rule or the row's names.
    if (r == nullptr) r = RowOfRuleIn(d.text);
    if (r != nullptr) {
      o.errors[r->row.id].push_back(d.text);
    } else {
      o.unattributed.push_back(d.text);
    }
  }
  // A plan's -detailed-exitcode says 2 for changes.
  const bool failed = run.code != 0 && !(args.front() == "plan" && run.code == 2);
  if (failed && o.errors.empty() && o.unattributed.empty()) o.unattributed.push_back(run.out + run.err);
  o.before_any_change = cli::FailedBeforeAnyChange(run.code, run.out);
  o.planned = cli::PlannedChanges(run.out);
  return o;
}

void NameFolder::Apply(Step step) {
  const bool refresh = step != Step::kApplySecondNoRefresh;
  std::vector<RowRun*> running = Active();
  std::map<int, RunOutcome> expected;
  std::map<int, std::vector<std::string>> targets;
  std::map<int, std::string> blocks;
  for (RowRun* r : running) {
    const auto& config = r->scenario.Config(step);
    std::set<std::string> addresses;
    for (const auto& d : config) addresses.insert(d.address);
    for (const auto& [address, instance] : r->model.state()) addresses.insert(address);
    targets[r->row.id].assign(addresses.begin(), addresses.end());
    std::string text;
    for (const auto& d : config) text += ResourceBlock(r->row.program, r->row.list, r->row.Rule(), d);
    std::vector<Imported> imports;
    if (step == Step::kApplySecond) imports.swap(r->imports);
    for (const auto& im : imports) text += ImportBlock(r->row.program, r->row.list, r->row.Rule(), im);
    blocks[r->row.id] = text;
    r->history += std::string("$ terraform apply") + (refresh ? "" : " -refresh=false") + " of\n" + Indented(text);
    expected[r->row.id] = r->model.Apply(config, refresh, imports);
  }

  std::map<int, std::vector<std::string>> errors;
  auto judge = [&](RowRun& r) {
    const RunOutcome& out = expected[r.row.id];
    const auto& errs = errors[r.row.id];
    const auto before = r.held;
    r.held = RuleHolds(sim_, r.row.list, r.row.Rule());
    r.history += "  the rule holds " + Listed(r.held) + "\n";
    if (!out.failing.empty()) {
      std::vector<std::string> why;
      std::vector<Name> names;
      for (const auto& [address, failing] : out.failing) {
        for (const auto& n : failing) {
          const Stands s = Resolve(r.model.list(), n.kind, n.text, r.model.directory());
          why.push_back(address + " names " + n.text + " (" + MeaningName(s.meaning) + ")");
          names.push_back(n);
        }
      }
      if (errs.empty()) {
        return Fail(r, "the run must fail, and reported success: " + Join(why));
      }
      const auto forms_before = FormsHeld(r.model, names, before);
      const auto forms_after = FormsHeld(r.model, names, r.held);
      if (Keys(forms_before) != Keys(forms_after)) {
        return Fail(r, "the failing run changed the forms of a name it must leave alone (" + Join(why) + "):\n  " +
                           Difference(forms_before, forms_after));
      }
      r.history += "  it failed, as it must: " + Join(why) + "\n";
      r.finished = true;
      any_finished_ = true;
      return;
    }
    if (!errs.empty()) return Fail(r, "the run failed:\n" + Join(errs, "\n"));
    if (refresh) {
      const auto want = Keys(r.model.rule().Tags()), have = Keys(r.held);
      if (have == want) return;
      // Who wants each missing value: a resource the run did not change
      // knows nothing of another's removal (its program sees no call).
      std::string whose;
      std::vector<std::string> missing, extra;
      std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(missing));
      std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(extra));
      bool only_unchanged = extra.empty();
      for (const auto& key : missing) {
        std::vector<std::string> by;
        bool changed = false;
        for (const auto& d : r.scenario.Config(step)) {
          if (!r.model.ValuesOf(d).contains(key)) continue;
          changed = changed || out.acting.contains(d.address);
          by.push_back(d.address + (out.acting.contains(d.address) ? " (changed by the run)" : " (unchanged by the run)"));
        }
        only_unchanged = only_unchanged && !changed;
        whose += "\n  " + key + " is wanted by " + Join(by);
      }
      r.wanted_only_by_unchanged = only_unchanged;
      return Fail(r, "after the run the rule holds other values:\n  " + Difference(r.model.rule().Tags(), r.held) + whose);
    }
    // Without a refresh, what it changed holds what its names stand for.
    const auto keys = Keys(r.held);
    const std::set<std::string> held_keys(keys.begin(), keys.end());
    for (const auto& d : r.scenario.Config(step)) {
      if (!out.acting.contains(d.address)) continue;
      for (const auto& key : r.model.ValuesOf(d)) {
        if (!held_keys.contains(key)) {
          return Fail(r, d.address + " was applied without " + key + " on the rule; it holds " + Listed(r.held));
        }
      }
    }
  };

  std::vector<RowRun*> now = running;
  for (int attempt = 0; attempt < 4 && !now.empty(); ++attempt) {
    std::string text = program_.preamble + "\n";
    lines_.clear();
    bool any_target = false;
    for (RowRun* r : now) {
      const int first = Lines(text) + 1;
      text += blocks[r->row.id];
      lines_[r->row.id] = {first, Lines(text)};
      any_target = any_target || !targets[r->row.id].empty();
    }
    // With every resource of the rows left untouched by -target, a run
    // without targets would plan the finished rows' resources too.
    if (any_finished_ && !any_target) break;
    std::ofstream(dir_ + "/main.tf", std::ios::trunc) << text;
    std::vector<std::string> args = {"apply", "-auto-approve", "-parallelism=64"};
    if (!refresh) args.push_back("-refresh=false");
    Outcome o = Terraform(args, now, targets);
    for (auto& [id, texts] : o.errors) errors[id].insert(errors[id].end(), texts.begin(), texts.end());
    for (RowRun* r : now) errors[r->row.id].insert(errors[r->row.id].end(), o.unattributed.begin(), o.unattributed.end());
    if (!o.before_any_change) break;
    // Nothing ran: the rows the errors name are judged now, the others run
    // again without them.
    std::vector<RowRun*> rest;
    for (RowRun* r : now) {
      if (errors[r->row.id].empty()) {
        rest.push_back(r);
      } else {
        r->history += "  (the run failed before it changed anything, for every row)\n";
        judge(*r);
        if (!r->finished) Fail(*r, "the run failed before it changed anything:\n" + Join(errors[r->row.id], "\n"));
      }
    }
    if (rest.size() == now.size()) break;
    now = rest;
  }
  for (RowRun* r : now) {
    if (!r->finished) judge(*r);
  }
}

void NameFolder::Plan() {
  std::vector<RowRun*> running = Active();
  if (running.empty()) return;
  std::map<int, std::vector<std::string>> targets;
  std::string text = program_.preamble + "\n";
  lines_.clear();
  for (RowRun* r : running) {
    std::set<std::string> addresses;
    const int first = Lines(text) + 1;
    for (const auto& d : r->scenario.third) {
      addresses.insert(d.address);
      text += ResourceBlock(r->row.program, r->row.list, r->row.Rule(), d);
    }
    lines_[r->row.id] = {first, Lines(text)};
    for (const auto& [address, instance] : r->model.state()) addresses.insert(address);
    targets[r->row.id].assign(addresses.begin(), addresses.end());
  }
  std::ofstream(dir_ + "/main.tf", std::ios::trunc) << text;
  Outcome o = Terraform({"plan", "-detailed-exitcode", "-parallelism=64"}, running, targets);
  std::map<int, std::vector<std::string>> planned;
  for (const auto& address : o.planned) {
    if (RowRun* r = RowOfAddress(address)) planned[r->row.id].push_back(address);
  }
  for (RowRun* r : running) {
    r->history += "$ terraform plan -detailed-exitcode\n";
    auto errs = o.errors[r->row.id];
    errs.insert(errs.end(), o.unattributed.begin(), o.unattributed.end());
    if (!errs.empty()) {
      Fail(*r, "the plan after the last apply failed:\n" + Join(errs, "\n"));
    } else if (!planned[r->row.id].empty()) {
      Fail(*r, "the plan after the last apply is not empty: it changes " + Listed(planned[r->row.id]));
    }
  }
}

}  // namespace names
