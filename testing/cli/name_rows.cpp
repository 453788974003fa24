#include "testing/cli/name_rows.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>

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
    case List::kHbacService:
      return "hbac_service";
    case List::kGroupMember:
      return "group_member";
    case List::kHostgroupMember:
      return "hostgroup_member";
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
    case Subject::kPreserved:
      return "preserved_user";
    case Subject::kFull:
      return "host_full";
    case Subject::kShortOne:
      return "host_short";
    case Subject::kShortSeveral:
      return "host_short_several";
    case Subject::kUnknown:
      return "host_unknown";
    case Subject::kFinalDot:
      return "host_final_dot";
    case Subject::kHostgroup:
      return "hostgroup";
    case Subject::kService:
      return "service";
    case Subject::kServiceGroup:
      return "servicegroup";
    case Subject::kServiceBoth:
      return "service_and_group";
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
    case Holds::kTwoExternals:
      return "holds_two_externals";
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
    case Change::kByHandDrop:
      return "by_hand_drop";
    case Change::kByHandMember:
      return "by_hand_member";
    case Change::kByHandMemberOtherOut:
      return "by_hand_member_other_out";
    case Change::kRollBack:
      return "roll_back";
    case Change::kTrade:
      return "trade";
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

bool IsHostList(List l) { return l == List::kSudoHost || l == List::kHbacHost || l == List::kHostgroupMember; }

namespace {

bool UserAndGroupList(List l) { return l == List::kSudoUser || l == List::kHbacUser || l == List::kGroupMember; }
// The lists whose names come in two kinds of one look (users and groups,
// services and service groups), so a name may move between them.
bool TwoKindList(List l) { return UserAndGroupList(l) || l == List::kHbacService; }

std::vector<Subject> SubjectsOf(List l) {
  if (IsHostList(l)) {
    return {Subject::kFull,    Subject::kShortOne,  Subject::kShortSeveral,
            Subject::kUnknown, Subject::kFinalDot, Subject::kHostgroup};
  }
  if (l == List::kHbacService) {
    return {Subject::kService, Subject::kServiceGroup, Subject::kServiceBoth, Subject::kNeither};
  }
  // A private group as a member of another user group is left out.
  if (l == List::kGroupMember) return {Subject::kUser, Subject::kGroup, Subject::kNeither, Subject::kPreserved};
  if (l == List::kSudoRunAsGroup) return {Subject::kUser, Subject::kGroup, Subject::kBoth, Subject::kNeither};
  return {Subject::kUser, Subject::kGroup, Subject::kBoth, Subject::kNeither, Subject::kPreserved};
}

std::vector<Kind> BasesOf(List l, Subject s) {
  if (l == List::kHbacService) return {Kind::kHbacsvc, Kind::kHbacsvcgroup};
  if (UserAndGroupList(l)) {
    if (s == Subject::kPreserved) return {Kind::kUser};
    return {Kind::kUser, Kind::kGroup};
  }
  if (l == List::kSudoRunAsUser) return {Kind::kUser};
  if (l == List::kSudoRunAsGroup) return {Kind::kGroup};
  return {s == Subject::kHostgroup ? Kind::kHostgroup : Kind::kHost};
}

bool ByHandMember(const Row& r) {
  return r.change == Change::kByHandMember || r.change == Change::kByHandMemberOtherOut;
}

// Whether a member command finds an object of the base kind under the name.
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
    case Kind::kHbacsvc:
      return r.subject == Subject::kService || r.subject == Subject::kServiceBoth;
    case Kind::kHbacsvcgroup:
      return r.subject == Subject::kServiceGroup || r.subject == Subject::kServiceBoth;
  }
  return false;
}

bool Valid(const Row& r) {
  const bool external = !ExternalAttribute(r.list, r.base).empty();
  if ((r.holds == Holds::kMember || r.holds == Holds::kBoth) && !HasMember(r)) return false;
  if (r.holds != Holds::kNothing && r.holds != Holds::kMember && !external) return false;
  if ((r.change == Change::kAdd || r.change == Change::kByHandDrop || ByHandMember(r) ||
       r.change == Change::kRollBack) &&
      r.how != How::kInPlace) {
    return false;
  }
  if (r.change == Change::kMove && !TwoKindList(r.list)) return false;
  // A name stored as an external value whose object the directory gains,
  // and whose member an administrator puts on the parent. (A short host
  // name stands for what FreeIPA stored for it when its host came later:
  // not this.)
  if (ByHandMember(r) &&
      (!external || (r.subject != Subject::kNeither && r.subject != Subject::kPreserved))) {
    return false;
  }
  // Another external value taken out beside such a stale value: on the
  // lists where one member kind keeps the attribute, so that the member put
  // on by hand leaves no remove reaching the stale value.
  if (r.change == Change::kByHandMemberOtherOut && r.list != List::kSudoRunAsUser &&
      r.list != List::kSudoRunAsGroup) {
    return false;
  }
  // `state rm` forgets the membership whose destroy the roll-back is
  // about; without a refresh, its destroy takes no other path.
  if (r.change == Change::kRollBack && r.flow != Flow::kPlain) return false;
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

bool HostSubject(Subject s) {
  return s == Subject::kFull || s == Subject::kShortOne || s == Subject::kShortSeveral || s == Subject::kUnknown ||
         s == Subject::kFinalDot;
}

std::string Prefix(const Row& r) { return "n" + std::to_string(r.id); }

// The name as the row configures it.
std::string BaseSpelling(const Row& r) {
  const std::string n = Prefix(r);
  const std::string text = r.subject == Subject::kFull       ? n + ".example.test"
                           : r.subject == Subject::kFinalDot ? n + ".example.test."
                                                             : n;
  return r.capitals ? Upper(text) : text;
}

// The same name spelt otherwise: a host's short name and full name stand
// for each other, a full name with a final dot is spelt without; anything
// else changes case.
std::string OtherSpelling(const Row& r) {
  const std::string base = BaseSpelling(r);
  if (r.subject == Subject::kFinalDot) return base.substr(0, base.size() - 1);
  if (HostSubject(r.subject)) {
    const auto dot = base.find('.');
    if (dot != std::string::npos) return base.substr(0, dot);
    return base + (r.capitals ? ".EXAMPLE.TEST" : ".example.test");
  }
  return r.capitals ? Lower(base) : Upper(base);
}

Kind OtherKind(Kind k) {
  switch (k) {
    case Kind::kUser:
      return Kind::kGroup;
    case Kind::kGroup:
      return Kind::kUser;
    case Kind::kHbacsvc:
      return Kind::kHbacsvcgroup;
    case Kind::kHbacsvcgroup:
      return Kind::kHbacsvc;
    default:
      return k;
  }
}

// A name of the base kind that always stands for a member, kept beside the
// row's name where the row drops it; a roll-back's second membership holds
// another ("j").
Name Companion(const Row& r, char tag = 'k') {
  const std::string n = Prefix(r) + tag;
  return {r.base, r.base == Kind::kHost ? n + ".example.test" : n};
}

// A kind of name the list keeps no external value of, for a name the
// directory does not have: FreeIPA refuses it (none on the sudo user and
// run-as lists, which keep every unknown name).
std::optional<Kind> RefusedKind(List l) {
  switch (l) {
    case List::kSudoHost:
    case List::kHbacHost:
    case List::kHostgroupMember:
      return Kind::kHostgroup;
    case List::kHbacUser:
    case List::kGroupMember:
      return Kind::kGroup;
    case List::kHbacService:
      return Kind::kHbacsvcgroup;
    default:
      return std::nullopt;
  }
}

// The names the configuration holds first and second.
std::pair<std::vector<Name>, std::vector<Name>> Names(const Row& r) {
  const Name base{r.base, BaseSpelling(r)};
  switch (r.change) {
    case Change::kAdd:
      return {{}, {base}};
    case Change::kMove:
      return {{{OtherKind(r.base), base.text}}, {base}};
    case Change::kSecondName: {
      const Name other = TwoKindList(r.list) ? Name{OtherKind(r.base), base.text} : Name{r.base, OtherSpelling(r)};
      return {{other}, {other, base}};
    }
    case Change::kRespell:
      return {{{r.base, OtherSpelling(r)}}, {base}};
    case Change::kByHand:
    case Change::kByHandMember:
      return {{base}, {base}};
    case Change::kByHandMemberOtherOut:
      return {{base, {r.base, Prefix(r) + "x"}}, {base}};
    case Change::kByHandDrop:
      return {{Companion(r), base}, {Companion(r)}};
    case Change::kRollBack:
    case Change::kTrade:
      return {};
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

using Op = AdminAction::Op;

// The objects the directory holds under the name at the start.
std::vector<AdminAction> Objects(const Row& r) {
  const std::string n = Prefix(r);
  switch (r.subject) {
    case Subject::kUser:
      return {{Op::kCreate, Kind::kUser, n}};
    case Subject::kGroup:
      return {{Op::kCreate, Kind::kGroup, n}};
    case Subject::kBoth:
      return {{.op = Op::kCreate, .kind = Kind::kUser, .name = n, .private_group = true}};
    case Subject::kPreserved:
      return {{.op = Op::kCreate, .kind = Kind::kUser, .name = n, .private_group = true},
              {Op::kPreserve, Kind::kUser, n}};
    case Subject::kFull:
    case Subject::kShortOne:
    case Subject::kFinalDot:
      return {{Op::kCreate, Kind::kHost, n + ".example.test"}};
    case Subject::kShortSeveral:
      return {{Op::kCreate, Kind::kHost, n + ".example.test"}, {Op::kCreate, Kind::kHost, n + ".other.test"}};
    case Subject::kHostgroup:
      return {{Op::kCreate, Kind::kHostgroup, n}};
    case Subject::kService:
      return {{Op::kCreate, Kind::kHbacsvc, n}};
    case Subject::kServiceGroup:
      return {{Op::kCreate, Kind::kHbacsvcgroup, n}};
    case Subject::kServiceBoth:
      return {{Op::kCreate, Kind::kHbacsvc, n}, {Op::kCreate, Kind::kHbacsvcgroup, n}};
    case Subject::kNeither:
    case Subject::kUnknown:
      return {};
  }
  return {};
}

// The object of the name's kind created, or deleted where it exists; a
// user with its private group preserved, a preserved one brought back. A
// member put on by hand: the object made (or brought back), then its
// member added by the configured name.
std::vector<AdminAction> ByHand(const Row& r) {
  const std::string n = Prefix(r);
  if (ByHandMember(r)) {
    std::vector<AdminAction> out;
    if (r.subject == Subject::kPreserved) out.push_back({Op::kUndelete, Kind::kUser, n});
    if (r.subject == Subject::kNeither) {
      out.push_back({.op = Op::kCreate, .kind = r.base, .name = n, .private_group = r.base == Kind::kUser});
    }
    out.push_back({Op::kAdd, r.base, BaseSpelling(r)});
    return out;
  }
  if (r.change != Change::kByHand && r.change != Change::kByHandDrop) return {};
  switch (r.subject) {
    case Subject::kFull:
    case Subject::kFinalDot:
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
      return {{Op::kPreserve, Kind::kUser, n}};
    case Subject::kPreserved:
      return {{Op::kUndelete, Kind::kUser, n}};
    case Subject::kNeither:
      return {{.op = Op::kCreate, .kind = r.base, .name = n, .private_group = r.base == Kind::kUser}};
    default:
      return {{HasMember(r) ? Op::kDelete : Op::kCreate, r.base, n}};
  }
}

// A trade's values, one per membership: the objects' names, or unknown names.
std::vector<Name> TradeValues(const Row& r) {
  std::vector<Name> values;
  for (int i = 0; i < r.traders; ++i) {
    const std::string n = Prefix(r) + static_cast<char>('a' + i);
    values.push_back({r.base, r.base == Kind::kHost ? n + ".example.test" : n});
  }
  return values;
}

// The setup every row but a trade takes: the parent, an administrator's
// values on it, the objects under the name, and the companions.
std::vector<AdminAction> Setup(const Row& row) {
  std::vector<AdminAction> setup;
  setup.push_back({Op::kCreateParent, Kind::kUser, row.Rule()});
  const std::string base = BaseSpelling(row);
  // An administrator's external values: added while the directory did not
  // know the name, so FreeIPA kept them lower-cased.
  if (row.holds == Holds::kExternal || row.holds == Holds::kBoth || row.holds == Holds::kTwoExternals) {
    setup.push_back({Op::kAdd, row.base, base});
  }
  if (row.holds == Holds::kTwoExternals) setup.push_back({Op::kAdd, row.base, Prefix(row) + "o"});
  if (row.change == Change::kByHandDrop || row.change == Change::kRollBack) {
    for (char tag : {'k', 'j'}) {
      if (tag == 'j' && row.change != Change::kRollBack) continue;
      const Name companion = Companion(row, tag);
      setup.push_back({.op = Op::kCreate, .kind = companion.kind, .name = companion.text});
    }
  }
  for (auto& a : Objects(row)) setup.push_back(std::move(a));
  if (row.holds == Holds::kExternalOtherCase) {
    setup.push_back({.op = Op::kWrite,
                     .kind = row.base,
                     .attribute = ExternalAttribute(row.list, row.base),
                     .values = {Capitalized(Lower(base))}});
  }
  if (row.holds == Holds::kMember || row.holds == Holds::kBoth) {
    // The member of a short name several hosts share is named in full.
    setup.push_back({Op::kAdd, row.base, row.subject == Subject::kShortSeveral ? Prefix(row) + ".example.test" : base});
  }
  return setup;
}

// One membership of `names` at the address "TYPE.<rule>_<side>"
// (quillmoss: one resource each, tagged by the name's last letter before
// any domain, so that a name keeps its address: "_mk", "_nj").
std::vector<Declared> Membership(const Row& r, const std::string& side, const std::vector<Name>& names, bool cbd,
                                 const std::vector<std::string>& depends_on = {}) {
  const std::string address = ResourceType(r.list) + "." + r.Rule() + "_" + side;
  if (r.program == Program::kBrackenfold) return {{address, side, names, cbd, depends_on}};
  std::vector<Declared> out;
  for (const Name& n : names) {
    const std::string label = Lower(n.text.substr(0, n.text.find('.')));
    const char tag = label.back() == 'k' || label.back() == 'j' ? label.back() : 'b';
    out.push_back({address + tag, "", {n}, cbd, depends_on});
  }
  return out;
}

std::vector<std::string> Addresses(const std::vector<Declared>& declared) {
  std::vector<std::string> out;
  for (const auto& d : declared) out.push_back(d.address);
  return out;
}

// Membership m holds the name and a companion, n another companion. The
// change gives the name to n and drops m. brackenfold's n is updated first
// (Terraform destroys m after what depended on it), so it claims the name
// and m's destroy leaves it and takes its companion off. quillmoss's new
// resource of the name runs beside m's destroy; the simulator holds m's
// removal of the name until the rest settled, so m's other removal comes
// first, then the name goes and the new resource puts it back. The third
// configuration rolls back (m as before, n without the name), the fourth
// takes the name out of m, the fifth drops m.
Scenario BuildRollBack(const Row& r) {
  Scenario s;
  s.setup = Setup(r);
  const Name base{r.base, BaseSpelling(r)}, companion = Companion(r, 'k'), other = Companion(r, 'j');
  const auto m = Membership(r, "m", {base, companion}, true);
  const auto m_after = Membership(r, "m", {companion}, true);
  auto join = [](std::vector<Declared> a, const std::vector<Declared>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  s.first = join(m, Membership(r, "n", {other}, false, Addresses(m)));
  s.second = Membership(r, "n", {other, base}, false);
  s.third = s.first;
  s.fourth = join(m_after, Membership(r, "n", {other}, false, Addresses(m_after)));
  s.fifth = Membership(r, "n", {other}, false);
  s.applies = 5;
  s.goes_on_after_cut = true;
  if (r.program == Program::kQuillmoss) s.order.push_back({1, base.text});
  return s;
}

std::vector<int> TradePermutation(const Row& r) {
  std::vector<int> order(static_cast<size_t>(r.traders));
  std::iota(order.begin(), order.end(), 0);
  for (int k = 0; k < r.order; ++k) std::next_permutation(order.begin(), order.end());
  return order;
}

// Membership i holds value i first, and value i+1 after the trade. The
// order is forced: brackenfold updates in place, so each membership in the
// order waits for the one before it (depends_on); quillmoss replaces,
// destroying first, and Terraform destroys dependents first, so instead
// the simulator holds each later membership's removal of its value until
// the ones before it have settled.
Scenario BuildTrade(const Row& r) {
  Scenario s;
  s.setup.push_back({Op::kCreateParent, Kind::kUser, r.Rule()});
  const auto values = TradeValues(r);
  const bool members = r.subject != Subject::kNeither && r.subject != Subject::kUnknown;
  for (const auto& v : values) {
    if (members) s.setup.push_back({Op::kCreate, v.kind, v.text});
  }
  const std::string type = ResourceType(r.list) + "." + r.Rule() + "_t";
  for (int i = 0; i < r.traders; ++i) {
    const std::string address = type + std::to_string(i);
    const std::string identifier = r.program == Program::kBrackenfold ? "t" + std::to_string(i) : "";
    s.first.push_back({address, identifier, {values[static_cast<size_t>(i)]}});
    s.second.push_back({address, identifier, {values[static_cast<size_t>((i + 1) % r.traders)]}});
  }
  s.third = s.first;
  const auto order = TradePermutation(r);
  for (size_t p = 1; p < order.size(); ++p) {
    const auto later = static_cast<size_t>(order[p]);
    if (r.program == Program::kBrackenfold && r.giver == Giver::kPlain) {
      s.second[later].depends_on.push_back(s.second[static_cast<size_t>(order[p - 1])].address);
    } else if (r.program == Program::kBrackenfold) {
      // A held giver: the next membership depends on a sudo rule whose
      // creation the simulator holds until the giver has settled, so it
      // runs after whatever the giver did (a dependent of a failed
      // resource would not run).
      const std::string gate = r.Rule() + "g" + std::to_string(p);
      const std::string address = "freeipa_sudo_rule." + r.Rule() + "_gate" + std::to_string(p);
      s.second[later].depends_on.push_back(address);
      s.second.push_back({.address = address, .gate = gate});
      s.third.push_back({.address = address, .gate = gate});
      s.order.push_back({static_cast<int>(p), "", gate});
    } else {
      s.order.push_back({static_cast<int>(p), values[later].text});
    }
  }
  s.interrupt_after_rest = r.giver != Giver::kPlain;
  if (r.giver == Giver::kRefused) {
    // The first giver's update also adds a name the list refuses; the
    // third configuration is the trade without it.
    const auto first = static_cast<size_t>(order.front());
    s.third = s.second;
    s.second[first].names.push_back({*RefusedKind(r.list), Prefix(r) + "z"});
    s.goes_on_after_failure = true;
  }
  return s;
}

}  // namespace

std::string TradeOrder(const Row& row) {
  std::string text;
  for (int i : TradePermutation(row)) text += static_cast<char>('a' + i);
  return text;
}

bool RunsCut(const Row& row) { return row.change != Change::kTrade || TradePermutation(row).front() == 0; }

bool CutsGiverOnly(const Row& row) { return row.giver == Giver::kHeld || row.change == Change::kRollBack; }

bool OneCutKind(const Row& row, int writes) {
  return writes <= 2 || (row.program == Program::kQuillmoss && row.traders == 3);
}

bool LostAt(const Row& row, int write) { return row.one_cut_lost == ((write - 1) % 2 == 0); }

bool Row::ChoosesCutKind() const { return RunsCut(*this) && giver == Giver::kPlain; }

std::vector<std::string> Row::Dimensions() const {
  if (change == Change::kTrade) {
    std::vector<std::string> d = {ListName(list), SubjectName(subject), KindName(base),
                                  "trade" + std::to_string(traders), "order_" + TradeOrder(*this)};
    if (giver != Giver::kPlain) d.push_back(giver == Giver::kHeld ? "held" : "refused");
    return d;
  }
  return {ListName(list),  SubjectName(subject), KindName(base), capitals ? "caps" : "lower",
          HoldsName(holds), ChangeName(change),  HowName(how),  FlowName(flow)};
}

std::string Row::Label() const {
  char id_text[8];
  std::snprintf(id_text, sizeof id_text, "r%03d", id);
  const auto d = Dimensions();
  std::string label = std::string(id_text) + "_" + ProgramTag(program) + "_" + d[0] + "_" + d[1] + "_in_" + d[2] + "s";
  for (size_t i = 3; i < d.size(); ++i) label += "_" + d[i];
  if (ChoosesCutKind()) label += one_cut_lost ? "_one_lost" : "_one_ctrl_c";
  return label;
}

std::string AdminAction::Describe() const {
  switch (op) {
    case Op::kCreateParent:
      return "create the parent " + name;
    case Op::kCreate:
      return std::string("create ") + KindName(kind) + " " + name +
             (kind != Kind::kUser ? "" : private_group ? " (with its private group)" : " (noprivate)");
    case Op::kDelete:
      return std::string("delete ") + KindName(kind) + " " + name;
    case Op::kPreserve:
      return "preserve user " + name + " (user_del --preserve)";
    case Op::kUndelete:
      return "bring the preserved user " + name + " back (user_undel)";
    case Op::kAdd:
      return std::string("add ") + KindName(kind) + " " + name + " to the parent";
    case Op::kRemove:
      return std::string("remove ") + KindName(kind) + " " + name + " from the parent";
    case Op::kWrite: {
      std::string list;
      for (const auto& v : values) list += (list.empty() ? "" : ", ") + v;
      return "write " + attribute + " = [" + list + "] on the parent directly";
    }
  }
  return "";
}

std::vector<Step> Steps(Flow flow) {
  std::vector<Step> steps = {Step::kSetup, Step::kApplyFirst, Step::kByHand};
  if (flow == Flow::kImport) steps.push_back(Step::kStateRm);
  if (flow == Flow::kRefreshFalse) steps.push_back(Step::kApplySecondNoRefresh);
  for (Step step : {Step::kApplySecond, Step::kByHandLater, Step::kApplyThird, Step::kApplyFourth, Step::kApplyFifth,
                    Step::kPlan}) {
    steps.push_back(step);
  }
  return steps;
}

Step ChangeStep(Flow flow) { return flow == Flow::kRefreshFalse ? Step::kApplySecondNoRefresh : Step::kApplySecond; }

std::vector<Step> StepsTo(Flow flow, Step step) {
  std::vector<Step> steps = Steps(flow);
  steps.erase(std::find(steps.begin(), steps.end(), step) + 1, steps.end());
  return steps;
}

bool Scenario::Has(Step step) const {
  if (step == Step::kApplyFourth || step == Step::kApplyFifth) return applies == 5;
  if (step == Step::kByHandLater) return !by_hand_later.empty();
  return true;
}

const std::vector<Declared>& Scenario::Config(Step step) const {
  switch (step) {
    case Step::kApplyFirst:
      return first;
    case Step::kApplySecondNoRefresh:
    case Step::kApplySecond:
      return second;
    case Step::kApplyFourth:
      return fourth;
    case Step::kApplyFifth:
      return fifth;
    case Step::kApplyThird:
      return third;
    default:
      return applies == 5 ? fifth : third;
  }
}

Scenario BuildScenario(const Row& row) {
  if (row.change == Change::kTrade) return BuildTrade(row);
  if (row.change == Change::kRollBack) return BuildRollBack(row);
  Scenario s;
  s.setup = Setup(row);
  s.by_hand = ByHand(row);
  // The member put on by hand is taken off by hand before the third apply.
  if (row.change == Change::kByHandMember) s.by_hand_later = {{Op::kRemove, row.base, BaseSpelling(row)}};
  const auto [first, second] = Names(row);
  s.first = Declare(row, first, 'a');
  s.second = Declare(row, second, 'b');
  s.third = Declare(row, first, 'c');
  if (row.change == Change::kByHandMemberOtherOut && row.program == Program::kQuillmoss) {
    // The other name's membership comes back after the stale value's went
    // (that update's delattr takes the attribute only empty).
    for (auto* config : {&s.first, &s.third}) config->back().depends_on = {config->front().address};
  }
  return s;
}

void ApplyAdmin(Oracle& oracle, const AdminAction& action) {
  switch (action.op) {
    case Op::kCreateParent:
      return;
    case Op::kCreate:
      oracle.CreateObject(action.kind, action.name, action.private_group);
      return;
    case Op::kDelete:
    case Op::kPreserve:
      oracle.DeleteObject(action.kind, action.name);
      return;
    case Op::kUndelete:
      oracle.UndeleteUser(action.name);
      return;
    case Op::kAdd:
      oracle.AddToParent(action.kind, action.name);
      return;
    case Op::kRemove:
      oracle.RemoveFromParent(action.kind, action.name);
      return;
    case Op::kWrite:
      oracle.WriteAttribute(action.attribute, action.values);
      return;
  }
}

std::vector<Row> AllRows(Program program) {
  std::vector<Row> rows;
  for (List list : {List::kSudoUser, List::kSudoHost, List::kSudoRunAsUser, List::kSudoRunAsGroup, List::kHbacUser,
                    List::kHbacHost, List::kHbacService, List::kGroupMember, List::kHostgroupMember}) {
    for (Subject subject : SubjectsOf(list)) {
      for (Kind base : BasesOf(list, subject)) {
        for (bool capitals : {false, true}) {
          for (Holds holds : {Holds::kNothing, Holds::kMember, Holds::kExternal, Holds::kExternalOtherCase,
                              Holds::kTwoExternals, Holds::kBoth}) {
            for (Change change : {Change::kAdd, Change::kMove, Change::kSecondName, Change::kRespell, Change::kByHand,
                                  Change::kByHandDrop, Change::kByHandMember, Change::kByHandMemberOtherOut,
                                  Change::kRollBack}) {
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

std::vector<Row> TradeRows(Program program) {
  std::vector<Row> rows;
  for (List list : {List::kSudoUser, List::kSudoHost, List::kSudoRunAsUser, List::kSudoRunAsGroup, List::kHbacUser,
                    List::kHbacHost, List::kHbacService, List::kGroupMember, List::kHostgroupMember}) {
    const Kind base = IsHostList(list) ? Kind::kHost
                      : list == List::kHbacService ? Kind::kHbacsvc
                      : list == List::kSudoRunAsGroup ? Kind::kGroup
                                                       : Kind::kUser;
    const Subject member = IsHostList(list)                 ? Subject::kFull
                           : list == List::kHbacService     ? Subject::kService
                           : list == List::kSudoRunAsGroup  ? Subject::kGroup
                                                            : Subject::kUser;
    std::vector<Subject> subjects = {member};
    // Values the parent keeps as external ones trade too, two ways.
    if (!ExternalAttribute(list, base).empty()) subjects.push_back(IsHostList(list) ? Subject::kUnknown : Subject::kNeither);
    for (Subject subject : subjects) {
      for (int traders : {2, 3}) {
        // Three take part where the parent keeps external values, and on
        // one list of those that keep none (they share one path).
        if (traders == 3 && (subject != member || (!IsSudo(list) && list != List::kGroupMember))) continue;
        for (int order = 0; order < (traders == 2 ? 2 : 6); ++order) {
          rows.push_back({.program = program, .list = list, .subject = subject, .base = base,
                          .change = Change::kTrade, .how = How::kTwoResources, .traders = traders, .order = order});
        }
      }
      // brackenfold: two, in the order that runs cut, the first giver held,
      // or refused. (quillmoss's trades hold every later membership
      // already, so that its taker runs after a giver that failed.)
      for (Giver giver : {Giver::kHeld, Giver::kRefused}) {
        if (program != Program::kBrackenfold || (giver == Giver::kRefused && !RefusedKind(list))) continue;
        rows.push_back({.program = program, .list = list, .subject = subject, .base = base, .change = Change::kTrade,
                        .how = How::kTwoResources, .traders = 2, .order = 0, .giver = giver});
      }
    }
  }
  return rows;
}

}  // namespace names
