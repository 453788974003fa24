/*
 * Drives one Terraform working folder against a simulator of its own and collects, per row, what
 * went wrong. A row turns names into resource blocks; a flow writes those blocks with Configure,
 * runs commands through Terraform, and then compares what each row's parent holds with what it
 * wanted. Command output is cut into one-line diagnostics, which are matched to rows by resource
 * address. Findings gather in maps keyed by the row's Name(), and each configuration, command and
 * administrator step goes into a shared transcript. Nothing here throws or stops a flow on a
 * finding, so one run can report several.
 */
#include "testing/cli/member_forms_folder.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace cli {

namespace {

// Compares addresses, not contents: a copy of the Brackenfold program would count as the other
// one.
bool IsBrackenfold(const Program& p) { return &p == &Brackenfold(); }

// Nothing is escaped, so the text must hold no quote, backslash or template sequence that HCL
// would interpret.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string Joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += " " + a;
  return out;
}

// Text on one line.
std::string Flat(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    // A blank is kept only after a non-blank and always as a space, so "\n a\n  b" becomes "a b".
    if (!blank || (!out.empty() && out.back() != ' ')) out += blank ? ' ' : c;
  }
  return out;
}

std::string Shortened(const std::string& text) { return text.size() > 600 ? text.substr(0, 600) + "..." : text; }

// Each diagnostic of a run on one line (-no-color: one starts at a line
// "Error: ..." or "Warning: ..."), but the warning that development
// overrides are in effect.
std::vector<std::string> Diagnostics(const std::string& err) {
  std::vector<std::string> out;
  // The added newline lets a diagnostic on the very first line match the same patterns as later
  // ones.
  const std::string text = "\n" + err;
  auto next = [&](size_t from) {
    // npos is the largest size_t, so min picks the nearer match and yields npos only when neither
    // kind is left.
    return std::min(text.find("\nError: ", from), text.find("\nWarning: ", from));
  };
  for (size_t at = next(0); at != std::string::npos;) {
    // Searching from at + 1 skips the diagnostic's own start; the last one has no successor and
    // runs to the end of the text.
    const size_t end = next(at + 1);
    std::string d = Flat(text.substr(at, end == std::string::npos ? end : end - at));
    if (!d.empty() && d.front() == ' ') d.erase(0, 1);
    if (d.find("Provider development overrides") == std::string::npos) out.push_back(d);
    at = end;
  }
  return out;
}

// What a plan would do to the blocks whose addresses start with `address`.
std::string PlanOf(const testkit::HostRun& plan, const std::string& address) {
  std::string out;
  for (size_t at = plan.out.find("# " + address); at != std::string::npos;
       at = plan.out.find("# " + address, at + 1)) {
    // Each entry ends at the first blank line after its "# address" heading, or at the end of the
    // output.
    const size_t end = plan.out.find("\n\n", at);
    out += (out.empty() ? "" : " ") + Flat(plan.out.substr(at, end == std::string::npos ? end : end - at));
  }
  return Shortened(out);
}

}  // namespace

// Key of the problem and note maps, so two rows of one folder must differ in kind label or
// variant.
std::string FormsRow::Name() const {
  return program->name + "_" + kind->label + (variant.empty() ? "" : "_" + variant);
}

// Underscores become hyphens: a label x_y with the variant a_first gives x-y-a-first. The program
// is left out, unlike in Name().
std::string FormsRow::ParentName() const {
  std::string name = kind->label + (variant.empty() ? "" : "-" + variant);
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// With an empty suffix the result ends in an underscore, which makes Address("") a prefix of the
// addresses of all the row's blocks. Settle and Failed rely on this to match a row whatever
// suffixes its flow used.
std::string FormsRow::Local(const std::string& suffix) const {
  return kind->label + (variant.empty() ? "" : "_" + variant) + "_" + suffix;
}

std::string FormsRow::FaultParent() const { return kind->parent == Parent::kDnsRecord ? kDnsZone : ParentName(); }

std::string FormsRow::Address(const std::string& suffix) const { return kind->type + "." + Local(suffix); }

std::string FormsRow::Block(const std::string& suffix, const std::vector<std::string>& names,
                            const std::string& extra, const std::string& identifier) const {
  std::string list;
  for (const auto& n : names) list += (list.empty() ? "" : ", ") + Quoted(n);
  const bool bf = IsBrackenfold(*program);
  switch (kind->shape) {
    case Shape::kMembership:
      // Brackenfold takes the whole list in one block and keeps the block when the list is empty.
      // The other program has one name per block, so only the first name is used, and an empty
      // list yields no block at all: applying that destroys the membership.
      if (bf) {
        return BlockWith(suffix,
                         "  identifier = " + Quoted(identifier) + "\n  " + kind->list + " = [" + list + "]\n" + extra);
      }
      if (names.empty()) return "";
      return BlockWith(suffix, "  " + kind->single + " = " + Quoted(names.front()) + "\n" + extra);
    case Shape::kSudoOption:
      if (names.empty()) return "";
      return BlockWith(suffix, "  option = " + Quoted(names.front()) + "\n" + extra);
    case Shape::kAutomember:
      return BlockWith(suffix, "  description = \"d\"\n  type = \"group\"\n  key = \"uid\"\n"
                               "  inclusiveregex = [" + list + "]\n" + extra);
    case Shape::kDnsRecord: {
      const std::string values = "  type = \"A\"\n  records = [" + list + "]\n" + extra;
      if (bf) {
        return BlockWith(suffix, "  zone_name = " + Quoted(kDnsZone) + "\n  set_identifier = " + Quoted(identifier) +
                                     "\n" + values);
      }
      // quillmoss names the record by FreeIPA's parameters.
      return "resource " + Quoted(kind->type) + " " + Quoted(Local(suffix)) + " {\n  idnsname = " +
             Quoted(ParentName()) + "\n  dnszoneidnsname = " + Quoted(kDnsZone) + "\n" + values + "}\n";
    }
  }
  // Reached only if the shape is none of the cases above.
  return "";
}

std::string FormsRow::BlockWith(const std::string& suffix, const std::string& body) const {
  return "resource " + Quoted(kind->type) + " " + Quoted(Local(suffix)) + " {\n  name = " + Quoted(ParentName()) +
         "\n" + body + "}\n";
}

FormsFolder::FormsFolder(const std::string& terraform, const Program& program, const std::string& label,
                         std::vector<FormsRow> rows)
    : rows_(std::move(rows)) {
  // The order matters: the CLI is built from the scratch directory and the simulator, and the work
  // folder from the CLI. If the simulator does not start, the other pointers stay null, so
  // start_failure() must be empty before a flow runs commands or checks parents.
  sim_ = e2e::Sim::Start(&start_failure_);
  if (!sim_) {
    if (start_failure_.empty()) start_failure_ = "the simulator did not start";
    return;
  }
  scratch_ = std::make_unique<testkit::ScratchDir>("cli-forms-" + label);
  cli_ = std::make_unique<TerraformCli>(terraform, *scratch_, *sim_);
  folder_ = std::make_unique<WorkFolder>(*cli_, *scratch_, program);
}

void FormsFolder::Configure(const std::string& body) {
  folder_->Configure(body);
  transcript_ += "(main.tf:\n" + body + ")\n";
}

testkit::HostRun FormsFolder::Terraform(const std::vector<std::string>& args,
                                        const std::function<bool()>& interrupt_when) {
  bool interrupted = false;
  std::function<bool()> poll;
  // Wraps the caller's condition to remember its last answer, so that the transcript can mark the
  // run as interrupted. Without a condition, poll stays empty.
  if (interrupt_when) poll = [&] { return interrupted = interrupt_when(); };
  testkit::HostRun run = folder_->Run(args, poll);
  transcript_ += "$ terraform" + Joined(args) + (interrupted ? "  (Ctrl-C)" : "") + "  -> exit " +
                 std::to_string(run.code) + "\n";
  if (run.code != 0) transcript_ += "  " + Excerpt(run) + "\n";
  return run;
}

// An empty failure means the step worked. A failed step is charged to every row, since their later
// checks build on it, but the flow goes on.
void FormsFolder::Admin(const std::string& what, const std::string& failure) {
  transcript_ += "(administrator: " + what + (failure.empty() ? "" : ": " + failure) + ")\n";
  if (!failure.empty()) ProblemForAll("the administrator's " + what + " failed: " + failure);
}

void FormsFolder::Problem(const FormsRow& row, const std::string& text) { problems_[row.Name()].push_back(text); }

void FormsFolder::Note(const FormsRow& row, const std::string& text) { notes_[row.Name()].push_back(text); }

void FormsFolder::ProblemForAll(const std::string& text) {
  for (const auto& row : rows_) Problem(row, text);
}

// As a problem, the failure is filed under every row, with a general excerpt for rows no
// diagnostic names. As a note, it goes only to the rows that are named.
void FormsFolder::Failed(const testkit::HostRun& run, const std::string& what, bool problem) {
  for (const auto& row : rows_) {
    std::string why = DiagnosticsOf(run, row.Address(""));
    if (why.empty() && !problem) continue;
    if (why.empty()) why = "(not of its own blocks) " + Excerpt(run);
    (problem ? problems_ : notes_)[row.Name()].push_back(what + " failed: " + why);
  }
}

void FormsFolder::ExpectHolds(const FormsRow& row, const Holding& wanted, const std::string& when) {
  const Holding held = ParentHolds(*sim_, row.kind->parent, row.ParentName());
  // Only missing entries count here. Extra ones are tolerated after a single apply and are judged
  // at the end of Settle. Call this only after a run that exited with 0, as the message says so.
  const Holding missing = Missing(held, wanted);
  if (!missing.empty()) {
    Problem(row, when + ", which reported success: " + row.ParentName() + " lacks " + Describe(missing) +
                     " (holds " + Describe(held) + ")");
  }
}

// Applies until the plan is empty, three times at most, then demands that each parent holds
// exactly what is wanted, apart from entries in `allowed`. After each successful apply nothing
// wanted may be missing. A failed apply is only a note unless every_apply_succeeds is set, so a
// flow may recover in a later round.
testkit::HostRun FormsFolder::Settle(const std::function<Holding(const FormsRow&)>& wanted,
                                     const std::function<Holding(const FormsRow&)>& allowed,
                                     bool every_apply_succeeds) {
  testkit::HostRun plan;
  for (int applies = 1; applies <= 3; ++applies) {
    const std::string which = "apply " + std::to_string(applies) + " of 3";
    testkit::HostRun apply = Terraform({"apply", "-auto-approve"});
    if (apply.code == 0) {
      for (const auto& row : rows_) ExpectHolds(row, wanted(row), "after " + which);
    } else if (!every_apply_succeeds) {
      Failed(apply, which, false);
    } else {
      // The rows its diagnostics name, or all where it names none.
      const bool names_any = std::any_of(rows_.begin(), rows_.end(), [&](const FormsRow& row) {
        return !DiagnosticsOf(apply, row.Address("")).empty();
      });
      for (const auto& row : rows_) {
        const std::string why = DiagnosticsOf(apply, row.Address(""));
        if (!why.empty() || !names_any) {
          Problem(row, which + " failed: " + (why.empty() ? Excerpt(apply) : why));
        }
      }
    }
    // With -detailed-exitcode, 0 means no changes, 1 an error and 2 pending changes. An error does
    // not end the loop: the next apply still runs, and only the last plan is judged below.
    plan = Terraform({"plan", "-detailed-exitcode"});
    if (plan.code == 0) break;
  }
  for (const auto& row : rows_) {
    if (plan.code == 1) Problem(row, "the plan after three applies fails: " + Excerpt(plan));
    const std::string planned = plan.code == 2 ? PlanOf(plan, row.Address("")) : "";
    if (!planned.empty()) Problem(row, "the plan after three applies is not empty: " + planned);
    const Holding held = ParentHolds(*sim_, row.kind->parent, row.ParentName());
    const Holding want = wanted(row);
    const Holding missing = Missing(held, want);
    // Without `allowed`, everything held beyond the wanted set is a problem, even when the plan is
    // empty; the message then shows that Terraform did not see the difference.
    const Holding extra = Unexpected(held, want, allowed ? allowed(row) : Holding{});
    if (!missing.empty() || !extra.empty()) {
      Problem(row, "at the end " + row.ParentName() + " holds " + Describe(held) + ", want " + Describe(want) +
                       (missing.empty() ? "" : "; lacks " + Describe(missing)) +
                       (extra.empty() ? "" : "; also holds " + Describe(extra)) + "; the plan is " +
                       (plan.code == 0 ? "empty" : "not empty"));
    }
  }
  return plan;
}

// The parents are inspected even when the destroy fails. Nothing is wanted any more, so whatever
// is held must be in the set `admin` returns for the row; without `admin`, the parent must be
// empty.
void FormsFolder::FinalDestroy(const std::function<Holding(const FormsRow&)>& admin) {
  const testkit::HostRun run = Terraform({"destroy", "-auto-approve"});
  if (run.code != 0) Failed(run, "the final destroy", true);
  for (const auto& row : rows_) {
    const Holding held = ParentHolds(*sim_, row.kind->parent, row.ParentName());
    const Holding left = Unexpected(held, {}, admin ? admin(row) : Holding{});
    if (!left.empty()) {
      Problem(row, "after the final destroy" + std::string(run.code == 0 ? ", which reported success" : "") + ", " +
                       row.ParentName() + " still holds " + Describe(left) + ", which no administrator put there");
    }
  }
}

std::vector<std::string> FormsFolder::problems(const FormsRow& row) const {
  auto it = problems_.find(row.Name());
  // Notes alone do not make a row fail: they are added only as background to a row that has a
  // problem.
  if (it == problems_.end()) return {};
  std::vector<std::string> out = it->second;
  if (auto notes = notes_.find(row.Name()); notes != notes_.end()) {
    for (const auto& n : notes->second) out.push_back("(note) " + n);
  }
  return out;
}

std::string Excerpt(const testkit::HostRun& run) {
  std::string out;
  for (const auto& d : Diagnostics(run.err)) out += (out.empty() ? "" : " | ") + d;
  // Falls back to the raw output, flattened, when stderr holds no recognisable diagnostic.
  return Shortened(out.empty() ? Flat(run.err + run.out) : out);
}

std::string DiagnosticsOf(const testkit::HostRun& run, const std::string& address) {
  std::string out;
  // Terraform writes errors to stderr and warnings to stdout.
  for (const auto& d : Diagnostics(run.err + "\n" + run.out)) {
    // Terraform names the resource of a diagnostic as "with type.name", so an address ending in an
    // underscore matches each block of a row. Warnings match as well as errors.
    if (d.find("with " + address) != std::string::npos) out += (out.empty() ? "" : " | ") + d;
  }
  return Shortened(out);
}

}  // namespace cli
