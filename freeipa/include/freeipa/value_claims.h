// Values that several resources may each own part of on one FreeIPA object
// (members, DNS record values under one name, automember expressions, sudo
// options), claimed in MemberClaims under a relation of their own. A value
// is claimed before the claimer's first show of the object, settling until
// that show answers, and stays claimed until the provider process ends
// (one apply), so a resource of the same apply that gives the value up
// leaves it on the object, whatever order Terraform runs the two in. A
// claim whose show failed, or whose add was never sent or that FreeIPA
// refused, is withdrawn: the value is not on the object for this resource,
// and another resource's removal must not be skipped for it. A value the
// show found held binds the claimer: it is never withdrawn, and the
// resource keeps it in every state it writes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "freeipa/member_claims.h"
#include "freeipa/server_answered.h"
#include "freeipa/status.h"

namespace freeipa {

// Whether the values of an add that ended with `status` may be on the
// object: it succeeded, or it may have run although its answer was not
// read (MayHaveRun).
inline bool AddMayHaveRun(const Status& status) { return status.ok() || MayHaveRun(status); }

// Claims `keys` on `parent` at construction, settling (MemberClaims::
// ClaimPending) until Shown(); withdraws them when it goes unless Keep()
// was called, but those Shown() found held (unless Bound() withdrew them).
// Claims nothing without `claims`. Between construction and Shown() the
// claimer only asks FreeIPA.
class ClaimForAdd {
 public:
  ClaimForAdd(std::shared_ptr<MemberClaims> claims, std::string relation, std::string parent,
              std::vector<std::string> keys);
  ~ClaimForAdd();
  ClaimForAdd(const ClaimForAdd&) = delete;
  ClaimForAdd& operator=(const ClaimForAdd&) = delete;

  // The claimer's show answered: the claim stands, and `held` (of the
  // keys), found on the object, binds the claimer.
  void Shown(const std::vector<std::string>& held);
  // For a claimer that failed: of what Shown() found held, the keys a
  // giver relied on, which stay its own; the others are withdrawn now.
  std::vector<std::string> Bound();
  // The values are on the object, or may be: the claim stands.
  void Keep();
  // Keeps the claim when the add may have run (AddMayHaveRun) or when
  // `already_held` says FreeIPA refused it for holding the values already.
  void Settle(const Status& add, bool already_held = false);

 private:
  std::shared_ptr<MemberClaims> claims_;
  std::string relation_, parent_;
  std::vector<std::string> keys_;
  std::vector<std::string> held_;
  std::vector<std::string> withdrawn_;
  bool shown_ = false;
  bool kept_ = false;
};

// What another resource's claim of a value means to a resource giving it
// up: nothing (it goes), a claim that stands (the value is left on the
// object and given up to it), or only claims of resources that failed
// without recording it (left on the object, but kept: the giver's apply
// fails, and the next settles it).
enum class ClaimOn { kNone, kStands, kStranded };
ClaimOn ClaimOf(const MemberClaims* claims, std::string_view relation, std::string_view parent,
                std::string_view key);
// Of `values`, those whose claim (`key_of` a value) is stranded.
std::vector<std::string> StrandedAmong(const MemberClaims* claims, std::string_view relation, std::string_view parent,
                                       const std::vector<std::string>& values,
                                       const std::function<std::string(const std::string&)>& key_of);

// The relation and keys of DNS record values: the parent is the zone and
// the record name, the key the type and the value, each in the form FreeIPA
// compares them in (case, a name made absolute, "@" for the apex, a
// number's spelling).
inline constexpr const char* kDnsRecordRelation = "dns_record";
std::string DnsRecordClaimParent(const std::string& zone, const std::string& name);
std::string DnsRecordClaimKey(const std::string& type, const std::string& value);

// A sudo rule's options: the parent is the rule, the key the option as
// written (FreeIPA compares options exactly).
inline constexpr const char* kSudoOptionRelation = "sudo_rule_option";

// An automember rule's expressions: the parent is the rule's type and name,
// the key the attribute ("automemberinclusiveregex") and the expression as
// FreeIPA stores it ("fqdn=^web").
inline constexpr const char* kAutomemberConditionRelation = "automember_condition";
inline std::string AutomemberClaimParent(const std::string& type, const std::string& rule) {
  return type + "/" + rule;
}
inline std::string AutomemberClaimKey(const std::string& attribute, const std::string& key, const std::string& regex) {
  return attribute + ":" + key + "=" + regex;
}
// `regexes` (of `attribute`, for `key`) less those claimed on the rule
// `parent`; nothing when none is left.
std::optional<std::vector<std::string>> UnclaimedExpressions(const MemberClaims& claims, const std::string& parent,
                                                             const std::string& key, const std::string& attribute,
                                                             std::optional<std::vector<std::string>> regexes);

}  // namespace freeipa
