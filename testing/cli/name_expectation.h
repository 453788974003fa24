// What one rule must hold after each Terraform run over membership
// resources that name its members, following the one decision of what a
// configured name stands for (name_model.h):
// - a configuration wants the values its names stand for, and a run adds
//   those its changed resources want and the rule lacks;
// - a value a changed resource's name stands for is that resource's, added
//   or found held; an administrator's value of the same spelling that the
//   name does not stand for (the external user of a name that finds a user)
//   stays the administrator's until a name of that spelling leaves;
// - a name leaving a resource takes off every form the rule shows for it
//   (the member it finds now, the one its record names, its external value
//   in any case) and what the resource owned that its names no longer stand
//   for, except what any configured name wants, a resource the run leaves
//   unchanged included;
// - a name respelled only in case is the same name and does not leave
//   (FreeIPA compares users, groups and hosts without case; a short host
//   name and its host's full name are two names);
// - what Terraform forgets (`state rm`; a quillmoss member a refresh reads
//   as gone) stays as the administrator's.
// The result does not depend on the order of a run's changes. Terraform's
// own steps (refresh, plan, imports, replacement order) are modelled as
// Terraform takes them.
#pragma once

#include <map>
#include <optional>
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
};

// An `import` block: brackenfold's id names the identifier, quillmoss's the
// one name.
struct Imported {
  std::string address{};
  std::string identifier{};
  Name name{};
};

// What the programs keep of one resource instance: its state's names, the
// value each short host name stood for when stored, and the values it owns.
struct Instance {
  std::string identifier{};
  std::vector<Name> names{};
  std::map<Name, Value> records{};
  std::set<std::string> owned{};
};

// The prefix of a feature that puts a row outside what the programs promise.
inline constexpr const char* kOutside = "outside:";

// What one run must do, as the model sees it.
struct RunOutcome {
  // Instances the run creates, updates, replaces or destroys.
  std::set<std::string> acting;
  // Instances the run must fail, with the names that make them fail.
  std::map<std::string, std::vector<Name>> failing;
  // The rules the model applied, one short text each (the row generator
  // covers them).
  std::set<std::string> features;
};

class Expectation {
 public:
  Expectation(Program program, List list) : program_(program), list_(list) {}

  List list() const { return list_; }
  Directory& directory() { return dir_; }
  const Directory& directory() const { return dir_; }
  RuleValues& rule() { return rule_; }
  const RuleValues& rule() const { return rule_; }
  const std::map<std::string, Instance>& state() const { return state_; }

  // `terraform state rm` of every instance: what they owned is the
  // administrator's from now on.
  void ForgetAll(std::set<std::string>* features);
  // Whether an import of `name` into a quillmoss resource finds it: its
  // value held now (a short name several hosts share fails it).
  bool Importable(const Name& name) const;

  // One `terraform apply` of `config`, with or without its refresh.
  RunOutcome Apply(const std::vector<Declared>& config, bool refresh, const std::vector<Imported>& imports);

  // The values the names of `declared` stand for now (its state's records
  // where it continues them).
  std::set<std::string> ValuesOf(const Declared& declared) const;

 private:
  Stands ValueOfName(const Name& name, const Instance* continuing) const;
  // quillmoss: whether `declared` respells the one member of `instance` as
  // FreeIPA finds the same object (another case; a host's short and full
  // names), which it changes in place.
  bool SameObject(const Instance& instance, const Declared& declared) const;
  std::string NameClass(const Name& name) const;
  void Refresh(RunOutcome& out);
  std::string Owner(const std::string& key, const std::string& self) const;

  Program program_;
  List list_;
  Directory dir_;
  RuleValues rule_;
  std::map<std::string, Instance> state_;
};

}  // namespace names
