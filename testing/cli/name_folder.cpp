/*
 * Runs many table rows together in one Terraform folder against one simulator and judges each row
 * by itself. Run walks the steps of a flow. For an apply, the rows' blocks go into one main.tf,
 * each row's oracle says what must come of it, Terraform runs once for them together, and its
 * errors are sorted back to rows before Judge compares what the parent holds. A row that has its
 * verdict leaves the later steps, which then name the remaining rows' resources with -target.
 * After a cut, Settle applies until the plans are empty, and Destroy ends the folder.
 */
#include "testing/cli/name_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "freeipa/json.h"
#include "testing/cli/name_admin.h"
#include "testing/cli/name_config.h"
#include "testing/cli/terraform_output.h"

namespace names {

namespace {

// The separator goes in only once something has been written, so empty items at the front leave
// none behind: {"", "a"} gives "a".
std::string Join(const std::vector<std::string>& items, const char* separator = ", ") {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : separator) + i;
  return out;
}

// Takes a vector or a set of strings; an empty one reads "[]", so a message still shows that there
// was nothing.
template <class Keys>
std::string Listed(const Keys& items) {
  return "[" + Join(std::vector<std::string>(items.begin(), items.end())) + "]";
}

// A final newline adds no blank line: "a\nb" and "a\nb\n" both give two indented lines, since the
// loop ends once start reaches the end of the text. Empty text stays empty.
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
  // Splits at the first colon alone, so a value may hold colons of its own; a tag without one is
  // its own key.
  const auto colon = tag.find(':');
  return colon == std::string::npos ? tag : Value{tag.substr(0, colon), tag.substr(colon + 1)}.Key();
}

// The result is a set, so tags that differ only in a way the key ignores count once. What the
// parent holds goes through here before it is compared with the oracle's keys.
std::set<std::string> Keys(const std::vector<std::string>& tags) {
  std::set<std::string> keys;
  for (const auto& t : tags) keys.insert(KeyOf(t));
  return keys;
}

// set_difference needs both inputs sorted, which std::set gives; the result is sorted too, so
// messages come out in a stable order.
std::vector<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::vector<std::string> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

std::vector<std::string> Both(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::vector<std::string> out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// Counts newlines, so an unfinished last line does not count. WriteConfig derives each block's
// line range from this and needs text that ends in a newline.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

// What one Terraform run said, sorted by row. An error that no row can be found for goes to
// unattributed, and the callers then hold it against each row of that run. before_any_change lets
// LeavingOutRefused run the remaining rows again.
struct NameFolder::Outcome {
  int code = -1;
  std::map<int, std::vector<std::string>> errors;  // row id -> error blocks
  std::vector<std::string> unattributed;
  std::vector<std::string> planned;
  bool before_any_change = false;
};

// The rows are kept as plain pointers and never deleted here: the caller owns them, must keep them
// alive while the folder runs, and reads history and failure from them afterwards.
NameFolder::NameFolder(std::string terraform, const cli::Program& program, std::string name,
                       std::vector<RowRun*> rows)
    : terraform_(std::move(terraform)), program_(program), name_(std::move(name)), rows_(std::move(rows)) {}

NameFolder::~NameFolder() = default;

// Gives up the scratch directory without deleting its object, so its destructor never runs.
// Returns an empty string before Run has made one, and on a second call, as the pointer is null by
// then.
std::string NameFolder::Keep() {
  if (!scratch_) return "";
  const std::string root = scratch_->root();
  (void)scratch_.release();
  return root;
}

// Example: 20 rows whose largest configuration has 3 resources count 4 each, 80 in all, and give
// 160; 5 such rows count 20, and the floor of 64 applies.
std::string NameFolder::Parallelism() const {
  // Room for every resource at once: a request held in the simulator keeps
  // its resource's slot, and the others must still run.
  size_t resources = 0;
  for (const RowRun* r : rows_) {
    resources += std::max({r->scenario.first.size(), r->scenario.second.size(), r->scenario.third.size()}) + 1;
  }
  return "-parallelism=" + std::to_string(std::max<size_t>(64, 2 * resources));
}

// The first row answers for the whole folder, and Run reads the cut's direction from it too, so
// cut and uncut rows must not share a folder.
bool NameFolder::cut() const { return !rows_.empty() && rows_.front()->cut.kind != CutKind::kNone; }

// Builds a new list at each call, so a loop over it may end rows with Fail or Done without
// disturbing the loop.
std::vector<RowRun*> NameFolder::Active() const {
  std::vector<RowRun*> active;
  for (RowRun* r : rows_) {
    if (!r->finished) active.push_back(r);
  }
  return active;
}

// The first verdict stands: a row already finished, whether failed or done, keeps what it has.
// Setting any_finished_ makes later runs name their resources with -target.
void NameFolder::Fail(RowRun& run, const std::string& why) {
  if (!run.finished) run.failure = why;
  run.finished = true;
  any_finished_ = true;
}

// Leaves failure alone, so a row that ends here without an earlier Fail has passed.
void NameFolder::Done(RowRun& run) {
  run.finished = true;
  any_finished_ = true;
}

// Null when no row of this folder has the id. Callers that take the id from maps filled from these
// rows use the result unchecked.
RowRun* NameFolder::RowOfId(int id) const {
  for (RowRun* r : rows_) {
    if (r->row.id == id) return r;
  }
  return nullptr;
}

// Reads the number after the first ".c" and stops at the first character that is no digit:
// "freeipa_sudo_rule_user_membership.c17_a" belongs to row 17.
RowRun* NameFolder::RowOfAddress(const std::string& address) const {
  const auto at = address.find(".c");
  return at == std::string::npos ? nullptr : RowOfId(std::atoi(address.c_str() + at + 2));
}

// Accepts whole words such as c17 or n17b, but not c17_a, where the underscore continues the word.
// Each match must lead to the same row: "c17 ... n17b" gives row 17, while "c17 ... c18", or a
// number no row has, gives null rather than a guess.
RowRun* NameFolder::RowOfRuleIn(const std::string& text) const {
  static const std::regex rule(R"(\b[cn]([0-9]+)[a-z]?\b)");
  RowRun* found = nullptr;
  for (std::sregex_iterator it(text.begin(), text.end(), rule), end; it != end; ++it) {
    RowRun* r = RowOfId(std::stoi((*it)[1].str()));
    if (r == nullptr || (found != nullptr && found != r)) return nullptr;
    found = r;
  }
  return found;
}

// The returned text is only about the simulator failing to start; what became of the rows is in
// the rows themselves.
std::string NameFolder::Run(Flow flow) {
  std::string why;
  sim_ = e2e::Sim::Start(&why);
  if (!sim_) return "the simulator did not start: " + why;
  sim_->Admin();  // made once, before the runs share it
  scratch_ = std::make_unique<testkit::ScratchDir>("cli-names-" + name_);
  // Many short Terraform runs side by side: Go's collector less eager and
  // fewer threads per process take a quarter less CPU.
  cli_ = std::make_unique<cli::TerraformCli>(terraform_, *scratch_, *sim_,
                                             std::vector<std::string>{"GOGC=400", "GOMAXPROCS=2"});
  dir_ = scratch_->Path("work");
  std::filesystem::create_directories(dir_);
  // The apply the cut falls in: the third when the first row's cut is on the way back, else the
  // flow's change step. Settle takes over after it.
  const Step cut_at = cut() && rows_.front()->cut.back ? Step::kApplyThird : ChangeStep(flow);
  for (Step step : cut() ? StepsTo(flow, cut_at) : Steps(flow)) {
    switch (step) {
      case Step::kSetup:
      case Step::kByHand:
      case Step::kByHandLater:
        Admin(step);
        break;
      case Step::kStateRm:
        StateRm();
        break;
      case Step::kPlan:
        // A row whose plan failed is already marked and is absent from this map, so what is left
        // to check here is whether a plan that worked was empty.
        for (auto& [id, planned] : Plan(step)) {
          RowRun* r = RowOfId(id);
          if (!planned.empty()) Fail(*r, "the plan after the last apply is not empty: it changes " + Listed(planned));
        }
        break;
      default:
        // The change step is tested first, so a flow whose change is the third apply still gets
        // kChange, with its order holds, and not kBack.
        Apply(step, step == ChangeStep(flow) ? Mode::kChange : step == Step::kApplyThird ? Mode::kBack : Mode::kPlain);
        break;
    }
  }
  // The order matters: Settle works on the rows still active, Done then ends those that nothing
  // failed, and Destroy counts on finding each row finished.
  if (cut()) Settle();
  for (RowRun* r : Active()) Done(*r);
  if (cut()) Destroy();
  // With NAMES_RUNS in the environment, tells on stderr how many Terraform runs the folder took.
  if (std::getenv("NAMES_RUNS") != nullptr) std::fprintf(stderr, "folder %s: %zu rows, %d terraform runs\n", name_.c_str(), rows_.size(), runs_);
  return "";
}

// Takes each action twice, on the simulator and in the oracle's model, even where the simulator
// refused it. held is read again afterwards because the next StateRm or Apply hands it to the
// oracle as the starting point.
void NameFolder::Admin(Step step) {
  const bool setup = step == Step::kSetup;
  for (RowRun* r : Active()) {
    const auto& actions = setup                    ? r->scenario.setup
                          : step == Step::kByHand ? r->scenario.by_hand
                                                  : r->scenario.by_hand_later;
    if (actions.empty()) continue;
    r->history += setup ? "an administrator first:\n" : "then by hand:\n";
    for (const auto& a : actions) {
      const std::string refused = RunAdmin(*sim_, r->row.list, r->row.Rule(), a);
      ApplyAdmin(r->oracle, a);
      r->history += "    " + a.Describe() + (refused.empty() ? "" : " (refused: " + refused + ")") + "\n";
    }
    r->held = RuleHolds(*sim_, r->row.list, r->row.Rule());
    r->history += "  the parent holds " + Listed(r->held) + "\n";
    // Only the setup is compared key by key with the model. What is done by hand later shows in
    // the judgement of the applies after it.
    if (!setup) continue;
    std::set<std::string> ideal;
    for (const auto& [key, value] : r->oracle.ideal().values()) ideal.insert(key);
    if (Keys(r->held) != ideal) {
      // Marks a failure in which the simulator and the oracle differ, apart from those in which a
      // Terraform run is at fault.
      r->disagreement = true;
      Fail(*r, "the simulator and the oracle disagree on an administrator's action: the oracle says " + Listed(ideal) +
                   ", the parent holds " + Listed(r->held));
    }
  }
}

// Groups the addresses in the local state file by row. A file that does not parse to an object
// gives an empty map, and a resource whose address leads to no row is left out. An address here is
// type and name, without instances.
std::map<int, std::set<std::string>> NameFolder::StateAddresses() const {
  std::map<int, std::set<std::string>> out;
  auto state = freeipa::Json::Parse(testkit::ReadFile(dir_ + "/terraform.tfstate"));
  if (!state.ok() || state->kind() != freeipa::Json::Kind::kObject) return out;
  for (auto& r : state->as_object()["resources"].as_array()) {
    auto& o = r.as_object();
    const std::string address = o["type"].as_string() + "." + o["name"].as_string();
    if (RowRun* run = RowOfAddress(address); run != nullptr) out[run->row.id].insert(address);
  }
  return out;
}

// One command forgets the resources of all active rows; those of finished rows stay in the state.
// The oracle forgets them at the same time and returns the imports that the next second apply is
// to write, which is why they are kept on the row.
void NameFolder::StateRm() {
  std::vector<std::string> addresses;
  for (const auto& [id, held] : StateAddresses()) {
    if (!RowOfId(id)->finished) addresses.insert(addresses.end(), held.begin(), held.end());
  }
  for (RowRun* r : Active()) {
    r->imports = r->oracle.ForgetAll(r->scenario.second, Keys(r->held));
    std::vector<std::string> own;
    for (const auto& a : addresses) {
      if (RowOfAddress(a) == r) own.push_back(a);
    }
    r->history += "$ terraform state rm " + Join(own, " ") + "\n";
  }
  // `terraform state rm` without an address is an error, so it is not run when the state holds
  // nothing of these rows.
  if (addresses.empty()) return;
  std::vector<std::string> args = {"state", "rm"};
  args.insert(args.end(), addresses.begin(), addresses.end());
  const auto run = cli_->Run(dir_, args, std::to_string(++runs_) + "-state-rm");
  // One command served all the rows, so its failure cannot be pinned on one and ends each active
  // row.
  if (run.code != 0) {
    for (RowRun* r : Active()) Fail(*r, "terraform state rm failed:\n" + run.out + run.err);
  }
}

// Runs one command and finds the row of each error in three steps, the surest first: the address
// the error gives, the line of main.tf it points to, then the names in its text. The line ranges
// are those of the last WriteConfig, so that must be called for the same rows first.
NameFolder::Outcome NameFolder::Terraform(const std::vector<std::string>& args, const std::vector<RowRun*>& running,
                                          const std::map<int, std::vector<std::string>>& targets, bool partial,
                                          const std::function<bool()>& interrupt_when) {
  std::vector<std::string> all = args;
  if (any_finished_ || partial) {
    // Rows already judged stay as they were: only the others are planned.
    for (RowRun* r : running) {
      if (auto it = targets.find(r->row.id); it != targets.end()) {
        for (const auto& t : it->second) all.push_back("-target=" + t);
      }
    }
  }
  Outcome o;
  const auto run = cli_->Run(dir_, all, std::to_string(++runs_) + "-" + args.front(), interrupt_when);
  o.code = run.code;
  for (auto& d : cli::Errors(run.err + "\n" + run.out)) {
    RowRun* r = d.address.empty() ? nullptr : RowOfAddress(d.address);
    for (const auto& [id, range] : lines_) {
      if (r == nullptr && d.line >= range.first && d.line <= range.second) r = RowOfId(id);
    }
    // A destroy's or a refresh's error may name no configuration: its text
    // names the parent or the row's names.
    if (r == nullptr) r = RowOfRuleIn(d.text);
    if (r != nullptr) {
      o.errors[r->row.id].push_back(d.text);
    } else {
      o.unattributed.push_back(d.text);
    }
  }
  // A plan's -detailed-exitcode says 2 for changes.
  const bool failed = run.code != 0 && !(args.front() == "plan" && run.code == 2);
  // A failure without a recognisable error block must not pass for success: the whole output
  // becomes one error without a row.
  if (failed && o.errors.empty() && o.unattributed.empty()) o.unattributed.push_back(run.out + run.err);
  o.before_any_change = cli::FailedBeforeAnyChange(run.code, run.out);
  o.planned = cli::PlannedChanges(run.out);
  return o;
}

// Runs the rows, and when the run failed before it changed anything, runs again without the rows
// that have errors, at most four times. If row 2 of 1, 2 and 3 is refused in the plan, the second
// run has 1 and 3. Once a run may have changed something it is not repeated. The errors of all
// attempts are returned together.
std::map<int, std::vector<std::string>> NameFolder::LeavingOutRefused(
    std::vector<RowRun*> now, const std::function<bool(const std::vector<RowRun*>&, Outcome&)>& run) {
  std::map<int, std::vector<std::string>> errors;
  for (int attempt = 0; attempt < 4 && !now.empty(); ++attempt) {
    Outcome o;
    // False means there was nothing to run, which leaves the errors gathered so far.
    if (!run(now, o)) break;
    for (auto& [id, texts] : o.errors) errors[id].insert(errors[id].end(), texts.begin(), texts.end());
    // An error without a row counts against each row of the run, so none is left for another
    // attempt.
    for (RowRun* r : now) errors[r->row.id].insert(errors[r->row.id].end(), o.unattributed.begin(), o.unattributed.end());
    if (!o.before_any_change) break;
    // Nothing ran: the rows the errors name are judged now, the others run
    // again without them.
    std::vector<RowRun*> rest;
    for (RowRun* r : now) {
      if (errors[r->row.id].empty()) rest.push_back(r);
    }
    // No row was refused, so another attempt would be the same run again.
    if (rest.size() == now.size()) break;
    now = rest;
  }
  return errors;
}

// Writes only the given rows and notes the one-based lines each one takes: with 3 lines before it,
// a block of 5 lines gets the range 4 to 8. Each row needs an entry in blocks, as at() throws
// without one.
std::string NameFolder::WriteConfig(const std::vector<RowRun*>& rows, const std::map<int, std::string>& blocks) {
  std::string text = program_.preamble + "\n";
  lines_.clear();
  for (RowRun* r : rows) {
    const int first = Lines(text) + 1;
    text += blocks.at(r->row.id);
    lines_[r->row.id] = {first, Lines(text)};
  }
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Terraform reads it.
  std::ofstream(dir_ + "/main.tf", std::ios::trunc) << text;
  return text;
}

// Reads the names a row's resources have in the state file. A deposed object, left by a
// create-before-destroy replacement that did not finish, gets a key of its own, ADDRESS followed
// by " deposed", so that it is not mixed with the object that replaced it.
std::map<std::string, std::vector<Name>> NameFolder::StateNames(const RowRun& r) const {
  std::map<std::string, std::vector<Name>> out;
  auto state = freeipa::Json::Parse(testkit::ReadFile(dir_ + "/terraform.tfstate"));
  if (!state.ok() || state->kind() != freeipa::Json::Kind::kObject) return out;
  // The attribute each kind of name of the list is written in.
  std::vector<std::pair<Kind, std::string>> attributes;
  for (Kind k : {Kind::kUser, Kind::kGroup, Kind::kHost, Kind::kHostgroup, Kind::kHbacsvc, Kind::kHbacsvcgroup}) {
    if (r.row.list == List::kSudoRunAsUser && k != Kind::kUser) continue;
    if (r.row.list == List::kSudoRunAsGroup && k != Kind::kGroup) continue;
    const std::string a = SingleAttribute(r.row.list, k) + (r.row.program == Program::kBrackenfold ? "s" : "");
    // Where two kinds are written in one attribute, the first kind in the loop's order stands for
    // both, so its names are read once.
    if (std::none_of(attributes.begin(), attributes.end(), [&](const auto& p) { return p.second == a; })) {
      attributes.emplace_back(k, a);
    }
  }
  for (auto& resource : state->as_object()["resources"].as_array()) {
    auto& o = resource.as_object();
    const std::string address = o["type"].as_string() + "." + o["name"].as_string();
    if (RowOfAddress(address) != &r) continue;
    for (auto& instance : o["instances"].as_array()) {
      auto& i = instance.as_object();
      const std::string key = address + (i.contains("deposed") ? " deposed" : "");
      auto& attrs = i["attributes"].as_object();
      // Makes the entry even when no name follows: OnlyGiverActs asks whether an address was in
      // the state at all.
      std::vector<Name>& names = out[key];
      for (const auto& [kind, attribute] : attributes) {
        auto it = attrs.find(attribute);
        if (it == attrs.end()) continue;
        // quillmoss keeps a single string and brackenfold a list; null and empty strings give no
        // name.
        if (it->second.kind() == freeipa::Json::Kind::kString && !it->second.as_string().empty()) {
          names.push_back({kind, it->second.as_string()});
        } else if (it->second.kind() == freeipa::Json::Kind::kArray) {
          for (const auto& n : it->second.as_array()) {
            if (n.kind() == freeipa::Json::Kind::kString) names.push_back({kind, n.as_string()});
          }
        }
      }
    }
  }
  return out;
}

// Finds the values that may be missing after one apply that settles a cut. When a membership
// giving up a value runs again while another that keeps it has nothing to change, the removal can
// take the value off and nobody puts it back in that apply. Judge then does not count such a value
// as missing.
std::set<std::string> NameFolder::OnlyGiverActs(const RowRun& r, const std::map<std::string, std::vector<Name>>& before,
                                                const std::vector<std::string>& acting) const {
  std::set<std::string> out;
  // In kSettle the step passed here does not count: ConfigOf takes the configuration of the row's
  // current phase.
  const auto& config = ConfigOf(r, Step::kApplySecond, Mode::kSettle);
  // "ADDRESS deposed" where only the deposed object acts.
  auto acts = [&](const std::string& address) {
    return std::find(acting.begin(), acting.end(), address) != acting.end();
  };
  for (const auto& [key, names] : before) {
    const bool deposed = key.ends_with(" deposed");
    // " deposed" is 8 characters long; cutting it off gives the address the configuration uses.
    const std::string giver = deposed ? key.substr(0, key.size() - 8) : key;
    // A current object that does not act gives nothing up. A deposed one is always looked at,
    // since Terraform destroys it in the next apply.
    if (!deposed && !acts(giver)) continue;
    const auto declared = std::find_if(config.begin(), config.end(), [&](const Declared& d) { return d.address == giver; });
    for (const auto& n : names) {
      const bool kept = !deposed && declared != config.end() &&
                        std::any_of(declared->names.begin(), declared->names.end(), [&](const Name& m) {
                          return m.kind == n.kind && Lower(m.text) == Lower(n.text);
                        });
      // What the name gives up: what it stands for, where it leaves, and
      // the external value of its spelling, which a replacement destroyed
      // first takes too.
      std::vector<std::string> given;
      const Stands s = Resolve(r.row.list, n.kind, n.text, r.oracle.directory());
      if (!kept && !s.value.empty()) given.push_back(s.value.Key());
      if (const std::string external = ExternalAttribute(r.row.list, n.kind); !external.empty()) {
        given.push_back(Value{external, n.text}.Key());
      }
      // The one that keeps it finished its own part of the cut apply: a
      // program whose failed update claimed the value in its state would
      // be at fault. A deposed object's keeper may be the object that
      // replaced it, which Terraform leaves alone while it destroys the
      // deposed one again.
      for (const auto& value : given) {
        for (const auto& d : config) {
          // A keeper counts only if it stood in the state before the apply, does not act in it and
          // did not fail when cut. One that acts or is created now has to add the value itself, so
          // its absence is no excuse.
          if ((d.address == giver && !deposed) || acts(d.address) || r.failed_when_cut.contains(d.address)) continue;
          if (r.oracle.ValuesOf(d.address).contains(value) && before.contains(d.address)) out.insert(value);
        }
      }
    }
  }
  return out;
}

// Returns why the parent is wrong, or an empty string. With required {a}, allowed {a, b} and
// forbidden {c}, a parent holding a, b and c passes kLower and fails kExact on c; one without a
// fails both. excused softens only what is missing.
std::string NameFolder::Judge(const RowRun& r, const Verdict& verdict, Level level,
                              const std::set<std::string>& excused) const {
  const std::set<std::string> held = Keys(r.held);
  // Only this level reads the verdict, so callers that ask for another may pass an empty one.
  if (level == Level::kActing) {
    // Without a refresh, what the apply changed holds what its names stand for.
    for (const auto& address : verdict.acting) {
      const auto missing = Minus(r.oracle.ValuesOf(address), held);
      if (!missing.empty()) return address + " was applied without " + Listed(missing) + " on the parent";
    }
    return "";
  }
  const Bounds b = r.oracle.Now();
  std::string why;
  std::vector<std::string> missing;
  for (const auto& key : Minus(b.required, held)) {
    if (!excused.contains(key)) missing.push_back(key);
  }
  if (!missing.empty()) why += "\n  missing " + Listed(missing);
  if (level == Level::kExact) {
    if (const auto taken = Both(held, b.forbidden); !taken.empty()) {
      why += "\n  must not hold (a name that left, or what a name stood for before) " + Listed(taken);
    }
    // Forbidden keys were reported above, so they are left out here and no key is named twice.
    std::set<std::string> rest;
    for (const auto& key : Minus(held, b.allowed)) {
      if (!b.forbidden.contains(key)) rest.insert(key);
    }
    if (!rest.empty()) why += "\n  holds what no configured name stands for " + Listed(rest);
  }
  if (why.empty()) return "";
  return "the parent holds " + Listed(r.held) + "; it must hold " + Listed(b.required) +
         (level == Level::kExact ? " and may hold " + Listed(Minus(b.allowed, b.required)) : "") + why;
}

// When settling, the phase decides and step is ignored. phase must stay below phases.size(), which
// Settle keeps by moving on only while another phase follows.
const std::vector<Declared>& NameFolder::ConfigOf(const RowRun& r, Step step, Mode mode) const {
  if (mode != Mode::kSettle) return r.scenario.Config(step);
  return r.scenario.Config(r.phases.empty() ? Step::kApplySecond : r.phases[r.phase]);
}

// One apply for all rows that have this step: gathers their blocks and asks each oracle for its
// verdict, runs Terraform, steered where a change or its way back can be cut, then reads each
// parent and judges it. A failure the model foresaw, and one a cut caused, are not judged by what
// the parent holds.
void NameFolder::Apply(Step step, Mode mode) {
  const bool refresh = step != Step::kApplySecondNoRefresh;
  std::vector<RowRun*> running;
  for (RowRun* r : Active()) {
    if (mode == Mode::kSettle || r->scenario.Has(step)) running.push_back(r);
  }
  if (running.empty()) return;
  // Rows without this step stay as they are.
  const bool partial = running.size() < Active().size();
  const bool steered = mode == Mode::kChange || mode == Mode::kBack;
  // A row is cut in one of the two steered applies only: the change when back is false, the change
  // back when it is true.
  auto cut_here = [&](const RowRun& r) { return steered && r.cut.kind != CutKind::kNone && r.cut.back == (mode == Mode::kBack); };
  std::map<int, Verdict> expected;
  std::map<int, std::vector<std::string>> targets;
  std::map<int, std::string> blocks;
  std::vector<SteeredRow> steering_rows;
  auto in_state = StateAddresses();
  for (RowRun* r : running) {
    const auto& config = ConfigOf(*r, step, mode);
    // Targets join the state's addresses with the configuration's: a resource dropped from the
    // configuration is known only from the state, and without its target a partial run would not
    // destroy it.
    std::set<std::string> addresses = in_state[r->row.id];
    for (const auto& d : config) addresses.insert(d.address);
    std::string text;
    for (const auto& d : config) text += ResourceBlock(r->row.program, r->row.list, r->row.Rule(), d);
    // Imports go with the apply after `state rm`; after a cut, the apply
    // that follows creates what no import took.
    std::vector<Imported> imports;
    // The swap empties the row's list, so each import is written for one apply only.
    if (step == Step::kApplySecond && mode != Mode::kSettle) imports.swap(r->imports);
    for (const auto& im : imports) text += ImportBlock(r->row.program, r->row.list, r->row.Rule(), im);
    blocks[r->row.id] = text;
    const std::set<std::string> held = Keys(r->held);
    // Comes before Terraform runs, while held is still what the parent held beforehand. It moves
    // the model on by one run, so it is called once per row here, outside the attempts that may
    // repeat.
    expected[r->row.id] = r->oracle.Apply(config, refresh, imports, &held);
    targets[r->row.id].assign(addresses.begin(), addresses.end());
    r->history += std::string("$ terraform apply") + (refresh ? "" : " -refresh=false") +
                  (cut_here(*r) ? "   # " + r->cut.Describe() : "") +
                  (mode == Mode::kChange && r->row.change == Change::kTrade
                       ? "   # updates in the order " + TradeOrder(r->row)
                       : "") +
                  " of\n" + Indented(text);
    if (steered) {
      // Uncut rows are steered too, with an empty cut, as their updates may still have an order to
      // keep.
      steering_rows.push_back({r->row.Rule(), cut_here(*r) ? r->cut : Cut{},
                               mode == Mode::kChange ? r->scenario.order : std::vector<OrderHold>{},
                               r->scenario.interrupt_after_rest});
    }
  }

  std::unique_ptr<ChangeSteering> steering;
  std::function<bool()> poll;
  if (steered) {
    // WritesByParent counts since the last clearing, so the log is emptied just before the apply
    // whose writes are wanted.
    sim_->ClearLog();
    steering = std::make_unique<ChangeSteering>(*sim_, std::move(steering_rows));
    steering->Arm();
    poll = [&] { return steering->Poll(); };
  }

  // After a cut, what the state names before each apply that settles it.
  std::map<int, std::map<std::string, std::vector<Name>>> names_before;
  if (mode == Mode::kSettle) {
    for (RowRun* r : running) {
      // Has to be read before Terraform rewrites the state, and only in the first phase, where the
      // leftovers of the cut are settled.
      if (r->phase == 0) names_before[r->row.id] = StateNames(*r);
    }
  }
  std::vector<std::string> acting;
  auto errors = LeavingOutRefused(running, [&](const std::vector<RowRun*>& now, Outcome& o) {
    bool any_target = false;
    for (RowRun* r : now) any_target = any_target || !targets[r->row.id].empty();
    // With every resource of the rows left untouched by -target, a run
    // without targets would plan the others' resources too.
    if ((any_finished_ || partial) && !any_target) return false;
    WriteConfig(now, blocks);
    std::vector<std::string> args = {"apply", "-auto-approve", Parallelism()};
    if (!refresh) args.push_back("-refresh=false");
    // An attempt without the refused rows must use targets: their blocks are gone from main.tf,
    // and an untargeted apply would destroy what the state holds of them.
    o = Terraform(args, now, targets, partial || now.size() < running.size(), poll);
    acting.insert(acting.end(), o.planned.begin(), o.planned.end());
    return true;
  });

  std::set<std::string> cut_came;
  std::map<std::string, int> writes, first_stage;
  if (steering) {
    // Comes before the counts and before the parents are read, since it lets go the requests still
    // held.
    cut_came = steering->Finish();
    writes = WritesByParent(*sim_);
    first_stage = steering->FirstStageWrites();
  }
  in_state = StateAddresses();
  for (RowRun* r : running) {
    const Verdict& out = expected[r->row.id];
    const auto& errs = errors[r->row.id];
    r->held = RuleHolds(*sim_, r->row.list, r->row.Rule());
    r->history += "  the parent holds " + Listed(r->held) + "\n";
    if (cut_here(*r)) {
      // Terraform names the failing resource as "with TYPE.NAME" in its error. OnlyGiverActs later
      // refuses to excuse a value for a keeper that failed here.
      static const std::regex with(R"(with ([A-Za-z0-9_]+\.[A-Za-z0-9_]+))");
      for (const auto& e : errs) {
        for (std::sregex_iterator m(e.begin(), e.end(), with), end; m != end; ++m) r->failed_when_cut.insert((*m)[1]);
      }
      r->cut_came = cut_came.contains(r->row.Rule());
      if (!r->cut_came) r->history += "  (the cut never came: fewer writes)\n";
    }
    // An apply with errors still counts as run when the model foresaw no failure, as one that was
    // cut does.
    const bool ran = out.failing.empty() && (errs.empty() || out.may_fail.empty());
    if (steering) r->history += "  (" + std::to_string(writes[r->row.Rule()]) + " writes to the parent)\n";
    if (mode == Mode::kChange) {
      r->change_ran = ran;
      r->change_writes = writes[r->row.Rule()];
      const auto giver = first_stage.find(r->row.Rule());
      // Without a held stage all writes count as the giver's. With 5 writes and a first stage let
      // go after 2, the giver made 2.
      r->giver_writes = giver == first_stage.end() ? r->change_writes : giver->second;
    }
    if (mode == Mode::kBack) {
      r->back_ran = ran;
      r->back_writes = writes[r->row.Rule()];
    }
    if (!out.failing.empty()) {
      std::vector<std::string> why;
      for (const auto& [address, failing] : out.failing) {
        for (const auto& n : failing) {
          const Stands s = Resolve(r->row.list, n.kind, n.text, r->oracle.directory());
          why.push_back(address + " names " + n.text + " (" + MeaningName(s.meaning) + ")");
        }
      }
      if (errs.empty()) {
        Fail(*r, "the run must fail, and reported success: " + Join(why));
      } else {
        r->history += "  it failed, as it must: " + Join(why) + "\n";
        // Some rows go on to later steps after a failure that had to come; for the others it is
        // the end and no fault.
        if (!r->scenario.goes_on_after_failure) {
          r->ended_failing = true;
          Done(*r);
        }
      }
      continue;
    }
    if (!errs.empty() && !out.may_fail.empty()) {
      r->history += "  it failed, as it may: it stores a host name with a final dot, which a program may refuse\n";
      r->ended_failing = true;
      Done(*r);
      continue;
    }
    // An error in the apply that was cut is expected, so the oracle only learns which resources
    // the state still has and Settle judges the row later. In any other apply it fails the row.
    if (!errs.empty()) {
      if (cut_here(*r)) {
        r->history += "  it failed, cut:\n" + Indented(Join(errs, "\n"));
        // What the state still holds of what the apply was to destroy.
        r->oracle.Failed(in_state[r->row.id]);
        continue;
      }
      Fail(*r, "the run failed:\n" + Join(errs, "\n"));
      continue;
    }
    // After a cut, applies are judged by what they must hold until the row
    // settles; once a settled row goes on, by all of it again.
    const bool lower = cut() && (mode != Mode::kSettle || r->phase == 0);
    // The missing refresh is tested first, so such an apply is judged by its acting resources
    // alone, in a cut folder too.
    const Level level = !refresh ? Level::kActing : lower ? Level::kLower : Level::kExact;
    std::set<std::string> excused;
    // Filled only in the first phase of settling, so no other apply has anything excused.
    if (auto it = names_before.find(r->row.id); it != names_before.end()) {
      excused = OnlyGiverActs(*r, it->second, acting);
      if (!excused.empty()) {
        r->history += "  (only the membership giving up " + Listed(std::vector<std::string>(excused.begin(), excused.end())) +
                      " ran: it may be missing until the next apply)\n";
      }
    }
    if (const std::string why = Judge(*r, out, level, excused); !why.empty()) {
      Fail(*r, std::string("after the apply (which reported success) ") + why);
    }
  }
}

// Returns, for each planned row, the addresses it would change. An empty list means an empty plan,
// while a row whose plan failed is marked failed and taken out of the map. An empty running stands
// for all active rows.
std::map<int, std::vector<std::string>> NameFolder::Plan(Step step, Mode mode, std::vector<RowRun*> running) {
  std::map<int, std::vector<std::string>> planned;
  if (running.empty()) running = Active();
  if (running.empty()) return planned;
  const bool partial = running.size() < Active().size();
  std::map<int, std::vector<std::string>> targets;
  std::map<int, std::string> blocks;
  auto in_state = StateAddresses();
  for (RowRun* r : running) {
    std::set<std::string> addresses = in_state[r->row.id];
    std::string text;
    for (const auto& d : ConfigOf(*r, step, mode)) {
      addresses.insert(d.address);
      text += ResourceBlock(r->row.program, r->row.list, r->row.Rule(), d);
    }
    blocks[r->row.id] = text;
    targets[r->row.id].assign(addresses.begin(), addresses.end());
    // Makes the row's entry, so that a plan without changes still shows up in the result.
    planned[r->row.id];
  }
  WriteConfig(running, blocks);
  Outcome o = Terraform({"plan", "-detailed-exitcode", Parallelism()}, running, targets, partial);
  for (const auto& address : o.planned) {
    if (RowRun* r = RowOfAddress(address); r != nullptr && planned.contains(r->row.id)) {
      planned[r->row.id].push_back(address);
    }
  }
  for (RowRun* r : running) {
    r->history += "$ terraform plan -detailed-exitcode\n";
    auto errs = o.errors[r->row.id];
    errs.insert(errs.end(), o.unattributed.begin(), o.unattributed.end());
    if (!errs.empty()) {
      Fail(*r, "the plan failed:\n" + Join(errs, "\n"));
      planned.erase(r->row.id);
    } else if (!planned[r->row.id].empty()) {
      r->history += "  it changes " + Listed(planned[r->row.id]) + "\n";
    }
  }
  return planned;
}

void NameFolder::Settle() {
  // A roll-back row goes on with the configurations after its change: the
  // roll-back applied until its plan is empty, then the fourth and the
  // fifth applied once each, from a settled state, then the last plan. Any
  // other row settles the configuration it was cut in.
  for (RowRun* r : Active()) {
    if (r->scenario.goes_on_after_cut) {
      r->phases = {Step::kApplyThird, Step::kApplyFourth, Step::kApplyFifth};
    } else {
      r->phases = {r->cut.back ? Step::kApplyThird : Step::kApplySecond};
    }
  }
  // Each round applies the active rows once, each with the configuration of its own phase. It ends
  // because the first phase allows three applies and the later ones one each. A roll-back row
  // whose first plan is empty takes three rounds: third, fourth and fifth configuration, with
  // plans after the first and the last.
  while (!Active().empty()) {
    Apply(Step::kApplySecond, Mode::kSettle);
    std::vector<RowRun*> planning;
    for (RowRun* r : Active()) {
      ++r->phase_applies;
      if (r->phase == 0 || r->phase + 1 == r->phases.size()) {
        planning.push_back(r);
      } else {
        ++r->phase;
        r->phase_applies = 0;
      }
    }
    // Plan would take an empty list for all the active rows, so it must not be called with one.
    if (planning.empty()) continue;
    for (auto& [id, planned] : Plan(Step::kApplySecond, Mode::kSettle, planning)) {
      RowRun* r = RowOfId(id);
      if (!planned.empty()) {
        // Past the first phase the row starts from a settled state, so a single apply has to be
        // enough.
        if (r->phase > 0) {
          Fail(*r, "the plan after the last configuration's apply is not empty: it changes " + Listed(planned));
        } else if (r->phase_applies == 3) {
          // After the first and second apply a plan with changes only sends the row through
          // another round.
          Fail(*r, "the plan after three applies is not empty: it changes " + Listed(planned));
        }
        continue;
      }
      // The plan is empty: the parent holds exactly what it may.
      if (const std::string why = Judge(*r, Verdict{}, Level::kExact); !why.empty()) {
        Fail(*r, "once the plan is empty, " + why);
      } else if (r->phase + 1 < r->phases.size()) {
        ++r->phase;
        r->phase_applies = 0;
      } else {
        Done(*r);
      }
    }
  }
}

void NameFolder::Destroy() {
  // Every row is finished, so each run names its rows' addresses.
  std::map<int, std::vector<std::string>> targets;
  std::vector<RowRun*> now;
  for (const auto& [id, addresses] : StateAddresses()) {
    targets[id].assign(addresses.begin(), addresses.end());
    // A row without resources in the state is not run, but the loop below still judges its parent.
    now.push_back(RowOfId(id));
  }
  // The providers alone: the state says what goes.
  WriteConfig({}, {});
  auto errors = LeavingOutRefused(now, [&](const std::vector<RowRun*>& rows, Outcome& o) {
    o = Terraform({"destroy", "-auto-approve", Parallelism()}, rows, targets, true);
    return true;
  });
  for (RowRun* r : rows_) {
    r->held = RuleHolds(*sim_, r->row.list, r->row.Rule());
    r->history += "$ terraform destroy\n  the parent holds " + Listed(r->held) + "\n";
    // A row that failed before keeps the first account of why. The oracle
    // judges a failed apply by its failure alone, so after one that ended
    // a row it does not know what Terraform's state kept.
    if (!r->failure.empty()) continue;
    if (r->ended_failing) {
      r->history += "  (not judged: the row ended in a failed apply)\n";
      continue;
    }
    if (const auto& errs = errors[r->row.id]; !errs.empty()) {
      // Written directly because Fail ignores a row that is already finished, as each one is by
      // now.
      r->failure = "terraform destroy failed:\n" + Join(errs, "\n");
      continue;
    }
    // An empty configuration makes the oracle destroy what it has in its state, so what the parent
    // may still hold is what no resource owned.
    const Verdict out = r->oracle.Apply({}, true, {});
    if (const std::string why = Judge(*r, out, Level::kExact); !why.empty()) {
      r->failure = "after terraform destroy (which reported success) " + why;
    }
  }
}

}  // namespace names
