// What a configuration asks of one parent's members (a sudo rule, an HBAC
// rule, a user group or a host group), said from the configuration and
// FreeIPA's storing rule alone (name_model.h), never from what the
// programs decide:
// - the parent holds the value each configured name stands for: what
//   FreeIPA's member command finds for it now; a short host name, what
//   FreeIPA stored for it when its resource stored it (the host, for as
//   long as it lives, or the external host), never a host enrolled under
//   that label since, nor one of several that share it;
// - it holds the values an administrator added by hand whose spelling no
//   configured name has had since and that no configured name stood for;
// - a name that leaves the configuration takes every form it may have on
//   the parent: what it stood for, and the member it finds now and the
//   external value of its spelling unless a configured name still has that
//   spelling (whose claim covers them); so does the value a kept name stood
//   for before it came to stand for another (an object created or deleted
//   by hand);
// - it may hold besides only an administrator's value beside a configured
//   name of its spelling that stands for something else, what Terraform
//   was told to forget (`state rm`) that no import took back, and a value
//   that must go while no request can take it off (an external value of
//   a member's spelling that stays, beside another value of its
//   single-valued attribute: BeyondEveryRemove); once one can, it goes (in
//   the next apply, where the resource that stood for it takes no step and
//   the other value leaves by another resource's request).
// Terraform's own steps (the plan from configuration and state, imports,
// replacements, an object whose destroy failed kept in the state) and the
// steps FreeIPA refuses (a name no member command
// finds where the list keeps no external value, a short host name several
// hosts share) are modelled as they are taken; how a program reads, plans
// and claims is not. A host name with a final dot is taken as host_add and
// host_show key it (normalize_hostname); FreeIPA's member options would
// keep the dot, so an apply that stores such a name may fail instead (a
// program may refuse it).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/cli/name_model.h"

namespace names {

enum class Program { kBrackenfold, kQuillmoss };

struct Name {
  Kind kind = Kind::kUser;
  std::string text{};
  auto operator<=>(const Name&) const = default;
};

// One resource instance as a configuration declares it.
struct Declared {
  std::string address{};      // "freeipa_sudo_rule_user_membership.c17_a"
  std::string identifier{};   // brackenfold's "identifier"; empty for quillmoss
  std::vector<Name> names{};  // quillmoss: exactly one
  bool create_before_destroy = false;
  // Addresses whose changes Terraform applies first; the parent's values
  // do not depend on it.
  std::vector<std::string> depends_on{};
  // Not a membership: a sudo rule of this name that a membership depends
  // on, so that the simulator can hold its creation (name_rows.h's
  // OrderHold). The oracle leaves it out.
  std::string gate{};
};

// An `import` block: brackenfold's id names the parent and identifier only,
// quillmoss's the one member.
struct Imported {
  std::string address{};
  std::string identifier{};
  Name name{};
};

// The prefix of a feature that puts a row outside what the programs promise.
inline constexpr const char* kOutside = "outside:";

// What one apply must do.
struct Verdict {
  // Instances Terraform creates, updates, replaces or destroys.
  std::set<std::string> acting;
  // Instances the apply must fail, with the names that make them fail; and
  // those it may fail, for a name a program may refuse.
  std::map<std::string, std::vector<Name>> failing;
  std::set<std::string> may_fail;
  // The paths of FreeIPA's rule and Terraform's steps taken, one short text
  // each (the row generator covers them).
  std::set<std::string> features;
};

// The values (by Value::Key) the parent must hold, may hold and must not
// hold.
struct Bounds {
  std::set<std::string> required, allowed, forbidden;
};

class Oracle {
 public:
  Oracle(Program program, List list) : program_(program), list_(list) {}

  List list() const { return list_; }
  const Directory& directory() const { return dir_; }
  // What a parent holds where every apply did what the configuration asks
  // and kept what it may keep.
  const RuleValues& ideal() const { return ideal_; }

  // An administrator's hand, on the directory or on the parent.
  void CreateObject(Kind kind, const std::string& name, bool private_group);
  void DeleteObject(Kind kind, const std::string& name);  // a user preserved too
  void UndeleteUser(const std::string& name);
  // Whether FreeIPA takes the command (AddByCommand).
  bool AddToParent(Kind kind, const std::string& name);
  // An administrator's remove of `name` (RemoveByCommand).
  void RemoveFromParent(Kind kind, const std::string& name);
  // The attribute set straight to `values`, past FreeIPA's checks.
  void WriteAttribute(const std::string& attribute, const std::vector<std::string>& values);

  // `terraform state rm` of every instance; the imports a run of `next`
  // takes then: each forgotten instance it still declares, where its id
  // finds something on a parent that holds `held` (a quillmoss member
  // whose value is held, or a short name several hosts share, which
  // fails).
  std::vector<Imported> ForgetAll(const std::vector<Declared>& next, const std::set<std::string>& held);

  // One `terraform apply` of `config`, with or without its refresh, where
  // the parent holds `held` before it (the ideal parent when null).
  Verdict Apply(const std::vector<Declared>& config, bool refresh, const std::vector<Imported>& imports,
                const std::set<std::string>* held = nullptr);
  // The last apply failed (cut) and Terraform's state still holds
  // `addresses`: an object whose destroy failed stays there, so the next
  // apply plans it from there (updates it where it is declared again).
  void Failed(const std::set<std::string>& addresses);

  Bounds Now() const;
  // The values the names of the instance at `address` stand for.
  std::set<std::string> ValuesOf(const std::string& address) const;

 private:
  // What FreeIPA stored for one name of an instance.
  struct Instance {
    std::string identifier{};
    std::vector<Name> names{};
    std::map<Name, Value> records{};
  };

  // What a member command finds for the name, a final dot dropped.
  Stands Lookup(const Name& name) const;
  Stands ValueNow(const Name& name, const Instance* instance) const;
  // The keys of the forms a name may have on the parent, with which of them
  // it stood for: "record", "now", "external".
  std::vector<std::pair<std::string, std::string>> FormsOf(const Name& name, const Value& record) const;
  bool SameObject(const Instance& instance, const Declared& declared) const;
  std::string NameClass(const Name& name) const;
  void TakeForms(const Name& name, const Value& record, const std::set<std::string>& wanted,
                 const std::set<std::string>& spellings, const std::string& address, const std::string& action,
                 Verdict& out);

  Program program_;
  List list_;
  Directory dir_;
  std::map<std::string, Instance> state_;
  RuleValues admin_;                  // what an administrator added by hand
  std::set<std::string> touched_;     // admin values a configured name has had the spelling of, or stood for
  std::set<std::string> wanted_;      // what the configured names stand for
  std::set<std::string> forbidden_;   // forms of names that left, values names no longer stand for
  std::set<std::string> forgotten_;   // what `state rm` let go of
  // External values kept names stood for before they came to stand for
  // another value, while the parent may still hold them; the values that
  // must go but that no request can reach after the last apply.
  std::set<std::string> stale_;
  std::set<std::string> beyond_reach_;
  // The values the apply under way takes off, with the address giving each
  // up ("ADDRESS (deposed)": a replacement's old object, created first).
  std::map<std::string, std::string> given_up_;
  std::map<std::string, Instance> destroyed_;  // by the last apply
  RuleValues ideal_;
};

}  // namespace names
