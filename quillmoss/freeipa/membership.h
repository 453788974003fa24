// The legacy memberships: resources that put one member into a parent they
// neither create nor delete. A type is a MembershipType row (its member
// kinds, its texts, its three commands), and one engine serves every row.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "freeipa/client.h"
#include "freeipa/membership_id.h"
#include "freeipa/refused_members.h"
#include "plugin/legacy/schema.h"

namespace quillmoss::legacyipa {

using Texts = std::vector<std::string>;

// One member attribute and its code in identifiers.
struct MemberKind {
  std::string_view attribute;  // "host"
  std::string_view code;       // "h"
  std::string_view description;
  // Logged by a read that finds this member gone; empty: the type's line.
  std::string_view absent_log = {};
};

// What a member command reported.
struct MemberChange {
  ::freeipa::FailedOperations failed;
  ::freeipa::Json parent;  // the parent entry the command returned
};

// What a read learnt of the parent: whether it holds the member, and its
// name as the server spells it. A show hands back the names the parent
// lists of the member's kind, and the engine compares them as FreeIPA does.
struct MemberPresence {
  bool present = false;
  std::string parent;
  std::optional<Texts> held;
  // The last names of `held`: those the parent keeps as external values
  // (a sudo rule's names it could not find).
  Texts external;
};

// The parent's commands. `kind` indexes MembershipType::kinds; nullopt for
// a code the type does not know, which sends no member.
struct MembershipCommands {
  using Change = std::function<::freeipa::Result<MemberChange>(
      const ::freeipa::Client&, const std::string& parent, std::optional<size_t> kind, const std::string& member)>;
  Change add;
  Change remove;
  std::function<::freeipa::Result<MemberPresence>(const ::freeipa::Client&, const std::string& parent,
                                                  std::optional<size_t> kind, const std::string& member)>
      read;
  // The read asks a find, so an error means a failed read even for
  // "NotFound", and a kind it does not know still asks the server.
  bool read_is_find = false;
  // Where the read is a find: the parent's show, which lists the hosts it
  // holds, for a removal by a short host name that finds several.
  std::function<::freeipa::Result<MemberPresence>(const ::freeipa::Client&, const std::string& parent,
                                                  std::optional<size_t> kind, const std::string& member)>
      show;
  // Takes host names the parent keeps as external hosts off it as stored,
  // where `remove` would look them up as other hosts (a short name whose
  // host was enrolled since); the names it still keeps. Unset for parents
  // that keep none.
  std::function<::freeipa::Result<Texts>(const ::freeipa::Client&, const std::string& parent, const Texts& names)>
      remove_external_hosts;
  // The parent keeps names it cannot find as external values, which `read`
  // lists (MemberPresence::external): a delete looks at both forms.
  bool keeps_external = false;
  // By kind, the parent's attribute that keeps those values
  // ("externaluser"); empty where the kind has none. Unknown users and
  // unknown groups of a sudo rule share one, so an external value is
  // claimed by its attribute.
  std::vector<std::string_view> external_attributes = {};
  // Takes external values of `attribute` off the parent as stored, where no
  // remove reaches them (a run-as user's value beside the user of its name
  // that stays); the names it still keeps. Unset for parents that keep none.
  std::function<::freeipa::Result<Texts>(const ::freeipa::Client&, const std::string& parent,
                                         std::string_view attribute, const Texts& names)>
      remove_external_values = {};
};

// Each type's own texts; error prefixes are followed by ": " and the cause.
// An empty log line is not written.
struct MembershipTexts {
  std::string_view name_description;
  std::string_view parse_error;  // "Unable to determine host membership ID ", then the identifier
  std::string_view create_log;
  std::string_view create_error;
  std::string_view read_log;
  std::string_view read_parse_error;
  std::string_view read_error;
  std::string_view parent_gone_log;
  std::string_view absent_log;
  std::string_view present_log;  // followed by " " and the parent's name
  std::string_view delete_log;
  std::string_view delete_parse_error;
  std::string_view delete_error;
  std::string_view delete_gone_log;
};

struct MembershipType {
  std::string_view type;  // "freeipa_host_hostgroup_membership"
  std::vector<MemberKind> kinds;
  MembershipTexts texts;
  MembershipCommands commands;
  // The read parses the identifier before it takes the client.
  bool read_parses_first = false;
  // An identifier that does not parse is carried on with empty parts, and
  // the server's answer decides.
  bool unchecked_parse = false;
  // What a read that drops the membership writes as empty text besides the
  // member attributes.
  bool absent_clears_name = false;
  bool parent_gone_clears_members = false;
};

// Parent, kind code and member of an identifier; the error names the
// identifier in the type's words.
::freeipa::Result<::freeipa::MembershipIdParts> ParseMembershipId(const MembershipType& type, std::string_view id);

legacy::Resource MembershipResource(MembershipType type);

// The types, one file each.
MembershipType HostHostgroupMembership();
MembershipType SudocmdgroupMembership();
MembershipType HBACPolicyHostMembership();
MembershipType HBACPolicyServiceMembership();
MembershipType HBACPolicyUserMembership();
MembershipType SudoRuleAllowCommandMembership();
MembershipType SudoRuleDenyCommandMembership();
MembershipType SudoRuleHostMembership();
MembershipType SudoRuleRunAsGroupMembership();
MembershipType SudoRuleRunAsUserMembership();
MembershipType SudoRuleUserMembership();
MembershipType UserGroupMembership();

}  // namespace quillmoss::legacyipa
