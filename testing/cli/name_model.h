// A model of how FreeIPA stores the names a sudo rule, an HBAC rule, a user
// group or a host group is given as members, and of the value a configured
// name stands for. It is written from FreeIPA's own rules, apart from the
// programs, so that a test can judge them by it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace names {

// The member lists a membership resource manages.
enum class List {
  kSudoUser,
  kSudoHost,
  kSudoRunAsUser,
  kSudoRunAsGroup,
  kHbacUser,
  kHbacHost,
  kHbacService,
  kGroupMember,
  kHostgroupMember,
};
// What a configured name is looked up as.
enum class Kind { kUser, kGroup, kHost, kHostgroup, kHbacsvc, kHbacsvcgroup };

bool IsSudo(List list);
// What holds the list: "sudorule", "hbacrule", "group", "hostgroup".
const char* ParentKind(List list);
// The rule attribute FreeIPA keeps a name of `kind` in when the directory
// does not know it; "" where FreeIPA refuses such a name.
std::string ExternalAttribute(List list, Kind kind);
const char* KindName(Kind kind);  // "user", "group", "host", "hostgroup", "hbacsvc", "hbacsvcgroup"
// The tag of a member of `kind` on `list`: "user", "runasgroup", "host"...;
// quillmoss names its single attribute so too.
std::string MemberAttribute(List list, Kind kind);
std::string Lower(std::string s);

// One value a rule holds: a member ("group", "devs") or an external value
// ("externaluser", "Devs"), spelt as stored.
struct Value {
  std::string attribute{}, text{};

  // External values compare without case (add_external_post_callback);
  // member keys are lower-cased by FreeIPA anyway.
  std::string Key() const { return attribute + ":" + Lower(text); }
  std::string Tag() const { return attribute + ":" + text; }
  bool empty() const { return attribute.empty(); }
  bool external() const { return attribute.rfind("external", 0) == 0 || attribute.rfind("ipasudorunasext", 0) == 0; }
};

// The users, groups, host groups, hosts (by full name) and HBAC services
// that member commands find.
class Directory {
 public:
  // A user is added without a group of its name (user_add's noprivate);
  // AddUserWithPrivateGroup adds the managed group FreeIPA gives a user by
  // default, a group like any other to a rule, gone with its user.
  void Add(Kind kind, const std::string& name);
  void AddUserWithPrivateGroup(const std::string& name);
  bool HasPrivateGroup(const std::string& user) const { return private_groups_.contains(Lower(user)); }
  void Remove(Kind kind, const std::string& name);
  // `name`, keyed as the command that adds it keys it (host_add drops a
  // final dot), is in the directory.
  bool Has(Kind kind, const std::string& name) const;
  // The hosts whose first label is `label`, without case.
  std::vector<std::string> HostsLabelled(const std::string& label) const;
  // Whether the object a member value names exists.
  bool Alive(const Value& member) const;

 private:
  std::set<std::string>& Of(Kind kind);
  const std::set<std::string>& Of(Kind kind) const;
  std::set<std::string> users_, groups_, hosts_, hostgroups_, services_, servicegroups_, private_groups_;
};

// The values one rule holds, by key.
class RuleValues {
 public:
  bool Holds(const std::string& key) const { return values_.contains(key); }
  const Value* Find(const std::string& key) const;
  // A value already held keeps the spelling it has.
  void Put(const Value& value);
  void Erase(const std::string& key) { values_.erase(key); }
  const std::map<std::string, Value>& values() const { return values_; }
  // "attribute:text" of each value, sorted.
  std::vector<std::string> Tags() const;

 private:
  std::map<std::string, Value> values_;
};

enum class Meaning { kMember, kExternal, kRefused, kAmbiguous };
const char* MeaningName(Meaning m);

// What a name means on a list: a value, or why it has none.
struct Stands {
  Meaning meaning = Meaning::kRefused;
  Value value{};
  bool held_by(const RuleValues& rule) const { return !value.empty() && rule.Holds(value.Key()); }
};

// What FreeIPA's member command finds for `name` now: the object of that
// name (a host by its full name, else the one host whose first label the
// name is: host.py `get_dn`), else the external value of the name,
// lower-cased, where the list keeps one (baseldap.py
// `add_external_post_callback`), else nothing. Member options have no
// normalizer (baseldap.py `LDAPModMember.get_options`): a host name with a
// final dot finds no host. Users are looked up in the active container
// only (`LDAPObject.get_dn`): a preserved user is not there.
Stands Resolve(List list, Kind kind, const std::string& name, const Directory& dir);

// An administrator's sudorule_add_* or hbacrule_add_* of `name`, as FreeIPA
// stores it: the member it finds (already there: nothing); else, on a list
// with external values, the name lower-cased unless the attribute holds it
// in any case; else nothing ("no such entry"). False when FreeIPA refuses
// the whole command (a short host name several hosts share:
// SingleMatchExpected).
bool AddByCommand(RuleValues& rule, List list, Kind kind, const std::string& name, const Directory& dir);

// An administrator's sudorule_remove_* (and the like) of `name`, as FreeIPA
// runs it: the member it finds goes where the parent holds it; a name that
// is no member fails as one, and where the list keeps external values the
// external value of that name goes instead (baseldap.py
// `remove_external_post_callback`).
void RemoveByCommand(RuleValues& rule, List list, Kind kind, const std::string& name, const Directory& dir);

// Whether a single-valued external attribute can lose `external` by no
// request while the parent holds `held`: FreeIPA's remove reaches an
// external value only for a name that is no member (baseldap.py
// `remove_external_post_callback` runs over the failed names alone), so
// each member kind kept in that attribute must hold a member of its
// spelling; and `delattr` of that attribute validates what it leaves
// (baseldap.py `process_attr_options`), which sudorule.py's deprecated
// validators of externaluser and the run-as attributes refuse, so it goes
// only with every other value of the attribute (`others` says whether one
// stays). externalhost keeps many values and takes any delattr.
bool BeyondEveryRemove(List list, const Value& external, const RuleValues& held, bool others);

// An object deleted: FreeIPA's referential integrity takes every member
// reference to it off the rule. A user's private group goes with it. A
// user preserved (user_del --preserve) leaves the same way: it moves to
// the deleted users container (user.py `_preserve_user`), where member
// commands do not look.
void DeleteObject(Directory& dir, RuleValues& rule, List list, Kind kind, const std::string& name);

}  // namespace names
