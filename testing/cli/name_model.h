// A model of how FreeIPA stores the names a sudo or HBAC rule is given, and
// of the value a configured name stands for. It is written from FreeIPA's
// own rules, apart from the programs, so that a test can judge them by it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace names {

// The member lists a membership resource manages.
enum class List { kSudoUser, kSudoHost, kSudoRunAsUser, kSudoRunAsGroup, kHbacUser, kHbacHost };
// What a configured name is looked up as.
enum class Kind { kUser, kGroup, kHost, kHostgroup };

bool IsSudo(List list);
// The rule attribute FreeIPA keeps a name of `kind` in when the directory
// does not know it; "" where FreeIPA refuses such a name.
std::string ExternalAttribute(List list, Kind kind);
const char* KindName(Kind kind);  // "user", "group", "host", "hostgroup"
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

// The users, groups, host groups and hosts (by full name) that exist.
class Directory {
 public:
  // A user is added without a group of its name (user_add's noprivate);
  // AddUserWithPrivateGroup adds the managed group FreeIPA gives a user by
  // default, a group like any other to a rule, gone with its user.
  void Add(Kind kind, const std::string& name);
  void AddUserWithPrivateGroup(const std::string& name);
  bool HasPrivateGroup(const std::string& user) const { return private_groups_.contains(Lower(user)); }
  void Remove(Kind kind, const std::string& name);
  bool Has(Kind kind, const std::string& name) const;
  // The hosts whose first label is `label`, without case.
  std::vector<std::string> HostsLabelled(const std::string& label) const;
  // Whether the object a member value names exists.
  bool Alive(const Value& member) const;

 private:
  std::set<std::string>& Of(Kind kind);
  const std::set<std::string>& Of(Kind kind) const;
  std::set<std::string> users_, groups_, hosts_, hostgroups_, private_groups_;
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

// What FreeIPA finds for `name` now: the object of that name (a host by its
// full name, else the one host whose first label the name is: host.py
// `get_dn`), else the external value of the name, lower-cased, where the
// list keeps one (baseldap.py `add_external_post_callback`), else nothing.
Stands Resolve(List list, Kind kind, const std::string& name, const Directory& dir);

// The value a configured name stands for: what FreeIPA stored for it when
// the resource stored it (`record`), for as long as that object lives;
// otherwise what it resolves to now.
Stands ValueOf(List list, Kind kind, const std::string& name, const Directory& dir, const Value* record);

// An administrator's sudorule_add_* or hbacrule_add_* of `name`, as FreeIPA
// stores it: the member it finds (already there: nothing); else, on a list
// with external values, the name lower-cased unless the attribute holds it
// in any case; else nothing ("no such entry"). False when FreeIPA refuses
// the whole command (a short host name several hosts share:
// SingleMatchExpected).
bool AddByCommand(RuleValues& rule, List list, Kind kind, const std::string& name, const Directory& dir);

// An object deleted: FreeIPA's referential integrity takes every member
// reference to it off the rule. A user's private group goes with it.
void DeleteObject(Directory& dir, RuleValues& rule, List list, Kind kind, const std::string& name);

// Every key under which the rule could hold `name` in some form: the member
// it names (for a short host name, any host under that label) and its
// external value.
std::set<std::string> FormKeys(List list, Kind kind, const std::string& name, const Directory& dir);

}  // namespace names
