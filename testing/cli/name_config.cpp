/*
 * Writes the Terraform text for one declared membership or one import. ResourceBlock and
 * ImportBlock both branch on the Program, since the two programs spell members and import ids
 * differently, while ResourceType serves both. The code tables turn a List, or a List and a Kind,
 * into the fixed words those texts need; the results are strings, and no state is shared.
 */
#include "testing/cli/name_config.h"

#include <map>

namespace names {

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The local name of an address ("c17_a" of "TYPE.c17_a").
std::string Local(const std::string& address) { return address.substr(address.find('.') + 1); }

// brackenfold's import id names the list membership by its code; quillmoss's
// names the member by its kind's code.
std::string ListCode(List list) {
  // User groups and host groups share the code "m"; the others have one each.
  switch (list) {
    case List::kSudoUser:
      return "msru";
    case List::kSudoHost:
      return "msrh";
    case List::kSudoRunAsUser:
      return "msrrau";
    case List::kSudoRunAsGroup:
      return "msrraug";
    case List::kHbacUser:
      return "mu";
    case List::kHbacHost:
      return "mh";
    case List::kHbacService:
      return "ms";
    case List::kGroupMember:
    case List::kHostgroupMember:
      return "m";
  }
  return "";
}

// Kind decides between the group code and the plain one, and any kind but the group kind gets the
// plain one. The run-as lists have a single code whatever the kind.
std::string KindCode(List list, Kind kind) {
  switch (list) {
    case List::kSudoUser:
      return kind == Kind::kGroup ? "srug" : "sru";
    case List::kSudoHost:
      return kind == Kind::kHostgroup ? "srhg" : "srh";
    case List::kSudoRunAsUser:
      return "srrau";
    case List::kSudoRunAsGroup:
      return "srraug";
    case List::kHbacUser:
      return kind == Kind::kGroup ? "g" : "u";
    case List::kHbacHost:
    case List::kHostgroupMember:
      return kind == Kind::kHostgroup ? "hg" : "h";
    case List::kHbacService:
      return kind == Kind::kHbacsvcgroup ? "sg" : "s";
    case List::kGroupMember:
      return kind == Kind::kGroup ? "g" : "u";
  }
  return "";
}

}  // namespace

std::string ResourceType(List list) {
  switch (list) {
    case List::kSudoUser:
      return "freeipa_sudo_rule_user_membership";
    case List::kSudoHost:
      return "freeipa_sudo_rule_host_membership";
    case List::kSudoRunAsUser:
      return "freeipa_sudo_rule_runasuser_membership";
    case List::kSudoRunAsGroup:
      return "freeipa_sudo_rule_runasgroup_membership";
    case List::kHbacUser:
      return "freeipa_hbac_policy_user_membership";
    case List::kHbacHost:
      return "freeipa_hbac_policy_host_membership";
    case List::kHbacService:
      return "freeipa_hbac_policy_service_membership";
    case List::kGroupMember:
      return "freeipa_user_group_membership";
    case List::kHostgroupMember:
      return "freeipa_host_hostgroup_membership";
  }
  return "";
}

std::string SingleAttribute(List list, Kind kind) {
  // The service kinds are named here, ahead of the general lookup.
  if (kind == Kind::kHbacsvc) return "service";
  if (kind == Kind::kHbacsvcgroup) return "servicegroup";
  return MemberAttribute(list, kind);
}

std::string ResourceBlock(Program program, List list, const std::string& rule, const Declared& declared) {
  // A gate becomes a sudo rule resource, and the program, list, names and dependencies are all
  // ignored.
  if (!declared.gate.empty()) {
    return "resource \"freeipa_sudo_rule\" " + Quoted(Local(declared.address)) + " {\n  name = " +
           Quoted(declared.gate) + "\n}\n";
  }
  std::string body = "  name = " + Quoted(rule) + "\n";
  if (program == Program::kBrackenfold) {
    body += "  identifier = " + Quoted(declared.identifier) + "\n";
    std::map<std::string, std::string> lists;
    for (const auto& n : declared.names) {
      // Names are gathered per attribute: the services a and b with the service group g give
      // services = ["a", "b"] and servicegroups = ["g"].
      std::string& items = lists[SingleAttribute(list, n.kind) + "s"];
      items += (items.empty() ? "" : ", ") + Quoted(n.text);
    }
    // The map writes attributes alphabetically, whatever order the names were declared in; within
    // a list, the declared order stays.
    for (const auto& [attribute, items] : lists) body += "  " + attribute + " = [" + items + "]\n";
  } else {
    // One line per name. HCL rejects a repeated attribute, so a declaration for this program can
    // hold at most one name per attribute.
    for (const auto& n : declared.names) body += "  " + SingleAttribute(list, n.kind) + " = " + Quoted(n.text) + "\n";
  }
  if (!declared.depends_on.empty()) {
    // Hides the List parameter until this block ends; ResourceType below uses the parameter again.
    std::string list;
    // Addresses stay unquoted because Terraform expects references here.
    for (const auto& a : declared.depends_on) list += (list.empty() ? "" : ", ") + a;
    body += "  depends_on = [" + list + "]\n";
  }
  if (declared.create_before_destroy) body += "  lifecycle {\n    create_before_destroy = true\n  }\n";
  return "resource " + Quoted(ResourceType(list)) + " " + Quoted(Local(declared.address)) + " {\n" + body + "}\n";
}

std::string ImportBlock(Program program, List list, const std::string& rule, const Imported& imported) {
  // For a sudo user list on rule r, brackenfold with identifier x gives r/msru/x, and quillmoss
  // with the group devs gives r/srug/devs.
  const std::string id = program == Program::kBrackenfold
                             ? rule + "/" + ListCode(list) + "/" + imported.identifier
                             : rule + "/" + KindCode(list, imported.name.kind) + "/" + imported.name.text;
  return "import {\n  to = " + imported.address + "\n  id = " + Quoted(id) + "\n}\n";
}

}  // namespace names
