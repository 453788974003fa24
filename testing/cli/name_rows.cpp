#include "testing/cli/name_rows.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "testing/cli/name_config.h"

namespace names {

const char* ProgramTag(Program p) { return p == Program::kBrackenfold ? "bf" : "qm"; }

const char* ListName(List l) {
  switch (l) {
    case List::kSudoUser:
      return "sudo_user";
    case List::kSudoHost:
      return "sudo_host";
    case List::kSudoRunAsUser:
      return "sudo_runasuser";
    case List::kSudoRunAsGroup:
      return "sudo_runasgroup";
    case List::kHbacUser:
      return "hbac_user";
    case List::kHbacHost:
      return "hbac_host";
  }
  return "";
}

namespace {

const char* SubjectName(Subject s) {
  switch (s) {
    case Subject::kUser:
      return "user";
    case Subject::kGroup:
      return "group";
    case Subject::kBoth:
      return "user_with_group";
    case Subject::kNeither:
      return "no_object";
    case Subject::kFull:
      return "host_full";
    case Subject::kShortOne:
      return "host_short";
    case Subject::kShortSeveral:
      return "host_short_several";
    case Subject::kUnknown:
      return "host_unknown";
    case Subject::kHostgroup:
      return "hostgroup";
  }
  return "";
}

const char* HoldsName(Holds h) {
  switch (h) {
    case Holds::kNothing:
      return "holds_nothing";
    case Holds::kMember:
      return "holds_member";
    case Holds::kExternal:
      return "holds_external";
    case Holds::kExternalOtherCase:
      return "holds_external_caps";
    case Holds::kBoth:
      return "holds_both";
  }
  return "";
}

const char* ChangeName(Change c) {
  switch (c) {
    case Change::kAdd:
      return "add";
    case Change::kMove:
      return "move";
    case Change::kSecondName:
      return "second_name";
    case Change::kRespell:
      return "respell";
    case Change::kByHand:
      return "by_hand";
  }
  return "";
}

const char* HowName(How h) {
  switch (h) {
    case How::kInPlace:
      return "in_place";
    case How::kCreateBeforeDestroy:
      return "cbd";
    case How::kTwoResources:
      return "two_resources";
  }
  return "";
}

}  // namespace

const char* FlowName(Flow f) {
  switch (f) {
    case Flow::kPlain:
      return "plain";
    case Flow::kImport:
      return "import";
    case Flow::kRefreshFalse:
      return "refresh_false";
  }
  return "";
}

namespace {

bool IsHostList(List l) { return l == List::kSudoHost || l == List::kHbacHost; }
bool TwoUserKinds(List l) { return l == List::kSudoUser || l == List::kHbacUser; }

std::vector<Subject> SubjectsOf(List l) {
  if (IsHostList(l)) {
    return {Subject::kFull, Subject::kShortOne, Subject::kShortSeveral, Subject::kUnknown, Subject::kHostgroup};
  }
  return {Subject::kUser, Subject::kGroup, Subject::kBoth, Subject::kNeither};
}

std::vector<Kind> BasesOf(List l, Subject s) {
  if (TwoUserKinds(l)) return {Kind::kUser, Kind::kGroup};
  if (l == List::kSudoRunAsUser) return {Kind::kUser};
  if (l == List::kSudoRunAsGroup) return {Kind::kGroup};
  return {s == Subject::kHostgroup ? Kind::kHostgroup : Kind::kHost};
}

// Whether the directory holds an object of the base kind under the name.
bool HasMember(const Row& r) {
  switch (r.base) {
    case Kind::kUser:
      return r.subject == Subject::kUser || r.subject == Subject::kBoth;
    case Kind::kGroup:
      return r.subject == Subject::kGroup || r.subject == Subject::kBoth;
    case Kind::kHostgroup:
      return true;
    case Kind::kHost:
      return r.subject == Subject::kFull || r.subject == Subject::kShortOne || r.subject == Subject::kShortSeveral;
  }
  return false;
}

bool Valid(const Row& r) {
  const bool external = !ExternalAttribute(r.list, r.base).empty();
  if ((r.holds == Holds::kMember || r.holds == Holds::kBoth) && !HasMember(r)) return false;
  if (r.holds != Holds::kNothing && r.holds != Holds::kMember && !external) return false;
  if (r.change == Change::kAdd && r.how != How::kInPlace) return false;
  if (r.change == Change::kMove && !TwoUserKinds(r.list)) return false;
  // quillmoss replaces a membership only where its one attribute changes.
  if (r.program == Program::kQuillmoss && r.how == How::kCreateBeforeDestroy && r.change != Change::kMove &&
      r.change != Change::kRespell) {
    return false;
  }
  return true;
}

std::string Capitalized(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

bool HostSubject(Subject s) { return s != Subject::kHostgroup && s >= Subject::kFull; }

// The name as the row configures it.
std::string BaseSpelling(const Row& r) {
  const std::string n = "n" + std::to_string(r.id);
  const std::string text = r.subject == Subject::kFull ? n + ".example.test" : n;
  return r.capitals ? Upper(text) : text;
}

// The same name spelt otherwise: a host's short name and full name stand
// for each other; anything else changes case.
std::string OtherSpelling(const Row& r) {
  const std::string base = BaseSpelling(r);
  if (HostSubject(r.subject)) {
    const auto dot = base.find('.');
    if (dot != std::string::npos) return base.substr(0, dot);
    return base + (r.capitals ? ".EXAMPLE.TEST" : ".example.test");
  }
  return r.capitals ? Lower(base) : Upper(base);
}

Kind OtherKind(Kind k) { return k == Kind::kUser ? Kind::kGroup : Kind::kUser; }

// The names the configuration holds first and second.
std::pair<std::vector<Name>, std::vector<Name>> Names(const Row& r) {
  const Name base{r.base, BaseSpelling(r)};
  switch (r.change) {
    case Change::kAdd:
      return {{}, {base}};
    case Change::kMove:
      return {{{OtherKind(r.base), base.text}}, {base}};
    case Change::kSecondName: {
      const Name other = TwoUserKinds(r.list) ? Name{OtherKind(r.base), base.text} : Name{r.base, OtherSpelling(r)};
      return {{other}, {other, base}};
    }
    case Change::kRespell:
      return {{{r.base, OtherSpelling(r)}}, {base}};
    case Change::kByHand:
      return {{base}, {base}};
  }
  return {};
}

// The resources that declare `names` at one step ("a", "b" or "c").
std::vector<Declared> Declare(const Row& r, const std::vector<Name>& names, char step) {
  const std::string type = ResourceType(r.list) + ".";
  const std::string rule = r.Rule();
  const bool cbd = r.how == How::kCreateBeforeDestroy;
  // Two resources: the first step's and the third's are one, the second's another.
  const std::string side = r.how == How::kTwoResources ? std::string("_") + (step == 'b' ? 'b' : 'a') : "";
  std::vector<Declared> out;
  if (r.program == Program::kBrackenfold) {
    if (names.empty()) return out;
    const std::string identifier = r.how == How::kInPlace ? "r" : r.how == How::kCreateBeforeDestroy
                                                                  ? std::string(1, step)
                                                                  : side.substr(1);
    out.push_back({type + rule + side, identifier, names, cbd});
    return out;
  }
  for (size_t j = 0; j < names.size(); ++j) {
    out.push_back({type + rule + (side.empty() ? "_" : side) + std::to_string(j), "", {names[j]}, cbd});
  }
  return out;
}

// The objects the directory holds under the name at the start.
std::vector<AdminAction> Objects(const Row& r) {
  const std::string n = "n" + std::to_string(r.id);
  using Op = AdminAction::Op;
  switch (r.subject) {
    case Subject::kUser:
      return {{Op::kCreate, Kind::kUser, n}};
    case Subject::kGroup:
      return {{Op::kCreate, Kind::kGroup, n}};
    case Subject::kBoth:
      return {{.op = Op::kCreate, .kind = Kind::kUser, .name = n, .private_group = true}};
    case Subject::kFull:
    case Subject::kShortOne:
      return {{Op::kCreate, Kind::kHost, n + ".example.test"}};
    case Subject::kShortSeveral:
      return {{Op::kCreate, Kind::kHost, n + ".example.test"}, {Op::kCreate, Kind::kHost, n + ".other.test"}};
    case Subject::kHostgroup:
      return {{Op::kCreate, Kind::kHostgroup, n}};
    case Subject::kNeither:
    case Subject::kUnknown:
      return {};
  }
  return {};
}

// The object of the name's kind created, or deleted where it exists.
std::vector<AdminAction> ByHand(const Row& r) {
  if (r.change != Change::kByHand) return {};
  const std::string n = "n" + std::to_string(r.id);
  using Op = AdminAction::Op;
  switch (r.subject) {
    case Subject::kFull:
      return {{Op::kDelete, Kind::kHost, n + ".example.test"}};
    case Subject::kShortOne:
      return {{Op::kCreate, Kind::kHost, n + ".other.test"}};
    case Subject::kShortSeveral:
      return {{Op::kDelete, Kind::kHost, n + ".other.test"}};
    case Subject::kUnknown:
      return {{Op::kCreate, Kind::kHost, n + ".example.test"}};
    case Subject::kHostgroup:
      return {{Op::kDelete, Kind::kHostgroup, n}};
    case Subject::kBoth:
      // A private group goes only with its user.
      return {{Op::kDelete, Kind::kUser, n}};
    case Subject::kNeither:
      return {{.op = Op::kCreate, .kind = r.base, .name = n, .private_group = r.base == Kind::kUser}};
    default:
      return {{HasMember(r) ? Op::kDelete : Op::kCreate, r.base, n}};
  }
}

}  // namespace

std::vector<std::string> Row::Dimensions() const {
  return {ListName(list),  SubjectName(subject), KindName(base),   capitals ? "caps" : "lower",
          HoldsName(holds), ChangeName(change),  HowName(how), FlowName(flow)};
}

std::string Row::Label() const {
  char id_text[8];
  std::snprintf(id_text, sizeof id_text, "r%03d", id);
  const auto d = Dimensions();
  return std::string(id_text) + "_" + ProgramTag(program) + "_" + d[0] + "_" + d[1] + "_in_" + d[2] + "s_" + d[3] + "_" +
         d[4] + "_" + d[5] + "_" + d[6] + "_" + d[7];
}

std::string AdminAction::Describe() const {
  switch (op) {
    case Op::kCreateRule:
      return "create rule " + name;
    case Op::kCreate:
      return std::string("create ") + KindName(kind) + " " + name +
             (kind != Kind::kUser ? "" : private_group ? " (with its private group)" : " (noprivate)");
    case Op::kDelete:
      return std::string("delete ") + KindName(kind) + " " + name;
    case Op::kAdd:
      return std::string("add ") + KindName(kind) + " " + name + " to the rule";
    case Op::kWrite: {
      std::string list;
      for (const auto& v : values) list += (list.empty() ? "" : ", ") + v;
      return "write " + attribute + " = [" + list + "] on the rule directly";
    }
  }
  return "";
}

std::vector<Step> Steps(Flow flow) {
  switch (flow) {
    case Flow::kPlain:
      return {Step::kSetup, Step::kApplyFirst, Step::kByHand, Step::kApplySecond, Step::kApplyThird, Step::kPlan};
    case Flow::kImport:
      return {Step::kSetup,       Step::kApplyFirst, Step::kByHand, Step::kStateRm,
              Step::kApplySecond, Step::kApplyThird, Step::kPlan};
    case Flow::kRefreshFalse:
      return {Step::kSetup,       Step::kApplyFirst, Step::kByHand, Step::kApplySecondNoRefresh,
              Step::kApplySecond, Step::kApplyThird, Step::kPlan};
  }
  return {};
}

const std::vector<Declared>& Scenario::Config(Step step) const {
  switch (step) {
    case Step::kApplyFirst:
      return first;
    case Step::kApplySecondNoRefresh:
    case Step::kApplySecond:
      return second;
    default:
      return third;
  }
}

Scenario BuildScenario(const Row& row) {
  using Op = AdminAction::Op;
  Scenario s;
  s.setup.push_back({Op::kCreateRule, Kind::kUser, row.Rule()});
  const std::string base = BaseSpelling(row);
  // An administrator's external value: added while the directory did not
  // know the name, so FreeIPA kept it lower-cased.
  if (row.holds == Holds::kExternal || row.holds == Holds::kBoth) s.setup.push_back({Op::kAdd, row.base, base});
  for (auto& a : Objects(row)) s.setup.push_back(std::move(a));
  if (row.holds == Holds::kExternalOtherCase) {
    s.setup.push_back({.op = Op::kWrite,
                       .kind = row.base,
                       .attribute = ExternalAttribute(row.list, row.base),
                       .values = {Capitalized(Lower(base))}});
  }
  if (row.holds == Holds::kMember || row.holds == Holds::kBoth) {
    // The member of a short name several hosts share is named in full.
    s.setup.push_back({Op::kAdd, row.base,
                       row.subject == Subject::kShortSeveral ? "n" + std::to_string(row.id) + ".example.test" : base});
  }
  s.by_hand = ByHand(row);
  const auto [first, second] = Names(row);
  s.first = Declare(row, first, 'a');
  s.second = Declare(row, second, 'b');
  s.third = Declare(row, first, 'c');
  return s;
}

void ApplyAdmin(Expectation& model, List list, const AdminAction& action) {
  using Op = AdminAction::Op;
  switch (action.op) {
    case Op::kCreateRule:
      return;
    case Op::kCreate:
      if (action.kind == Kind::kUser && action.private_group) {
        model.directory().AddUserWithPrivateGroup(action.name);
      } else {
        model.directory().Add(action.kind, action.name);
      }
      return;
    case Op::kDelete:
      DeleteObject(model.directory(), model.rule(), list, action.kind, action.name);
      return;
    case Op::kAdd:
      AddByCommand(model.rule(), list, action.kind, action.name, model.directory());
      return;
    case Op::kWrite:
      for (const auto& [key, value] : std::map<std::string, Value>(model.rule().values())) {
        if (value.attribute == action.attribute) model.rule().Erase(key);
      }
      for (const auto& v : action.values) model.rule().Put({action.attribute, v});
      return;
  }
}

std::vector<Imported> ImportsAfterStateRm(const Expectation& model, Program program,
                                          const std::vector<Declared>& config) {
  std::vector<Imported> imports;
  for (const auto& d : config) {
    auto it = model.state().find(d.address);
    if (it == model.state().end()) continue;
    const Instance& forgotten = it->second;
    if (program == Program::kBrackenfold) {
      imports.push_back({d.address, forgotten.identifier, {}});
    } else if (!forgotten.names.empty() && model.Importable(forgotten.names.front())) {
      imports.push_back({d.address, "", forgotten.names.front()});
    }
  }
  return imports;
}

std::vector<Row> AllRows(Program program) {
  std::vector<Row> rows;
  for (List list : {List::kSudoUser, List::kSudoHost, List::kSudoRunAsUser, List::kSudoRunAsGroup, List::kHbacUser,
                    List::kHbacHost}) {
    for (Subject subject : SubjectsOf(list)) {
      for (Kind base : BasesOf(list, subject)) {
        for (bool capitals : {false, true}) {
          for (Holds holds :
               {Holds::kNothing, Holds::kMember, Holds::kExternal, Holds::kExternalOtherCase, Holds::kBoth}) {
            for (Change change :
                 {Change::kAdd, Change::kMove, Change::kSecondName, Change::kRespell, Change::kByHand}) {
              for (How how : {How::kInPlace, How::kCreateBeforeDestroy, How::kTwoResources}) {
                for (Flow flow : {Flow::kPlain, Flow::kImport, Flow::kRefreshFalse}) {
                  Row r{.program = program, .list = list, .subject = subject, .base = base, .capitals = capitals,
                        .holds = holds, .change = change, .how = how, .flow = flow};
                  if (Valid(r)) rows.push_back(r);
                }
              }
            }
          }
        }
      }
    }
  }
  return rows;
}

}  // namespace names
