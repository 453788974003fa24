/*
 * Lists, for two FreeIPA providers, the attributes whose planned change may lead to no write on
 * the server, and the condition under which each is excused. The table in Build is compact: a row
 * names several types and attributes, and the loops after it unfold each combination into one
 * testkit::NoOpAllowance. NoOpAllowances builds that flat list on its first call and hands out the
 * same one afterwards. The check in testing/kit/planned_change_check.cpp excuses a change as soon
 * as one entry fits, so rows for the same attribute add up and their order has no effect.
 */
#include "testing/e2e/no_op_allowances.h"

#include <string>
#include <vector>

namespace e2e {

namespace {

using When = testkit::NoOpAllowance::When;

// A row allows each of its attributes on each of its types.
struct Row {
  // Compared whole with the middle part of the provider's address, so "orlenbay" fits
  // "registry.terraform.io/orlenbay/freeipa" and a full address here would fit nothing. Leave it
  // empty only when the reason holds for both programs.
  const char* provider;  // the provider address's namespace; empty for any
  // Type and attribute names are compared exactly. A misspelled one raises no error: its entry
  // simply fits no call, and the change it was meant to excuse is reported.
  std::vector<std::string> types;
  std::vector<std::string> attributes;
  // One condition for the whole row. An attribute that may be silent in two situations needs two
  // rows, as "full_name" has one for kToNull and one for kFromNull; a change from one set value to
  // another fits neither and must still reach the server.
  When when;
  // For the reader of the table; the matching in Allowed does not look at it.
  const char* reason;
  // The other list of the same type that a value may move to or from. Left empty, a
  // kHandedBetweenLists row excuses nothing, because HandedBetween returns false without a second
  // list. A row covers changes to its own attribute only, so "users" and "groups" each have a row
  // that names the other.
  const char* shared_with = "";  // kHandedBetweenLists
};

// Goes with kRespelled, which compares both values lower-cased: "Admins" planned over "admins" is
// excused, "admins2" over "admins" is not.
constexpr const char* kStoredLowerCased =
    "FreeIPA stores the name lower-cased: a respelling in case names the object the server holds "
    "(it is kept in the state, nothing is sent)";
// Shared by the rows for taking a secret away: kToNull for the password text, kTurnedOff for the
// flag. Setting a new password or turning the flag on fits neither condition, so those changes
// must still produce a write.
constexpr const char* kSecretUnmanaged =
    "a password taken out of the configuration, or a random one no longer asked for, is no longer managed: "
    "the entry keeps the one it has, the state drops it, and nothing is sent";
// Goes with kAlways, which excuses the attribute whatever its old and new values are. The other
// attributes changed by the same call are still checked, so a lost update beside a flag is still
// reported.
constexpr const char* kAddOnly =
    "a flag of the add only (FreeIPA has no modify for it): changing it later sends nothing";

// Writes out the table and unfolds it. The two name lists come first because several rows take
// them whole; each such row gets its own copy, so a name added to a list reaches every row that
// uses it.
std::vector<testkit::NoOpAllowance> Build() {
  // The membership types (both programs have the same twelve) and the
  // attributes naming their members.
  const std::vector<std::string> memberships = {
      "freeipa_user_group_membership",           "freeipa_host_hostgroup_membership",
      "freeipa_sudo_cmdgroup_membership",        "freeipa_sudo_rule_allowcmd_membership",
      "freeipa_sudo_rule_denycmd_membership",    "freeipa_sudo_rule_host_membership",
      "freeipa_sudo_rule_runasgroup_membership", "freeipa_sudo_rule_runasuser_membership",
      "freeipa_sudo_rule_user_membership",       "freeipa_hbac_policy_host_membership",
      "freeipa_hbac_policy_user_membership",     "freeipa_hbac_policy_service_membership",
  };
  // Singular and plural names stand side by side, and a type need not have them all: an entry for
  // an attribute that a type lacks is never asked about. The 12 membership types times these 22
  // names make 264 entries for each row that uses both lists.
  const std::vector<std::string> member_lists = {
      "user",         "users",         "group",           "groups",          "host",       "hosts",
      "hostgroup",    "hostgroups",    "runasuser",       "runasusers",      "runasgroup", "runasgroups",
      "sudocmd",      "sudocmds",      "sudocmd_group",   "sudocmd_groups",  "service",    "services",
      "servicegroup", "servicegroups", "external_member", "external_members"};
  // Fields stand in Row's order: provider, types, attributes, condition, reason and, for
  // kHandedBetweenLists, the other list. Prefer the narrowest condition that covers the case:
  // kAlways switches the check off for that attribute in every update, while kToNull, kFromNull or
  // kRespelled excuse one kind of change. Several rows may cover one attribute, and one that fits
  // is enough: for "orlenbay", the "users" of freeipa_sudo_rule_user_membership are covered when
  // handed to another membership, respelled, moved to "groups" or set after an import.
  const std::vector<Row> rows = {
      {"orlenbay", {"freeipa_user"}, {"full_name"}, When::kToNull,
       "FreeIPA requires a full name: left out of the configuration, it stays on the server"},
      {"orlenbay", {"freeipa_user"}, {"home_directory"}, When::kToNull,
       "FreeIPA requires a home directory: left out of the configuration, it stays on the server"},
      {"orlenbay", {"freeipa_user"}, {"krb_principal_name"}, When::kToNull,
       "a user without principals cannot log in: left out of the configuration, they stay on the server"},
      {"orlenbay", {"freeipa_user"},
       {"display_name", "gecos", "initials", "login_shell", "full_name", "home_directory", "email_address"},
       When::kFromNull,
       "after an import the read leaves out what FreeIPA fills in from the user's names and its settings; "
       "configured as the user holds it (a user_show in the same update finds it), it is not sent again"},
      // Secrets taken out of the configuration are no longer managed.
      {"", {"freeipa_user", "freeipa_host"}, {"userpassword"}, When::kToNull, kSecretUnmanaged},
      {"", {"freeipa_user"}, {"random_password"}, When::kTurnedOff, kSecretUnmanaged},
      {"orlenbay", {"freeipa_host"}, {"random_password"}, When::kTurnedOff, kSecretUnmanaged},
      {"tarnwick", {"freeipa_user"}, {"krb_principal_name"}, When::kToNull,
       "a user without principals cannot log in: left out of the configuration or emptied, they stay on the "
       "server"},
      {"tarnwick", {"freeipa_group"}, {"nonposix"}, When::kFromNull,
       "a group created without \"nonposix\" is a POSIX group: naming it false later describes the group the "
       "server holds (the other kind replaces the group)"},
      {"tarnwick", {"freeipa_group"}, {"cn"}, When::kRespelled,
       "FreeIPA stores a group name lower-cased: a respelling in case names the group the server holds"},
      {"tarnwick", {"freeipa_host"}, {"fqdn"}, When::kRespelled,
       "FreeIPA stores a host name lower-cased and without a final dot: a respelling names the same host"},
      {"tarnwick", {"freeipa_host"}, {"managedby_hosts"}, When::kSameHosts,
       "managers respelled, or named short for the one host FreeIPA finds, are the managers the server holds"},
      {"tarnwick", {"freeipa_host"}, {"random"}, When::kTurnedOff,
       "turning \"random\" off cannot take the password back from FreeIPA: the plan warns, nothing is sent"},
      {"tarnwick", {"freeipa_host"}, {"randompassword"}, When::kToNull,
       "the generated password leaves the state with \"random\"; FreeIPA keeps it"},
      {"orlenbay", {"freeipa_host"}, {"name"}, When::kRespelled,
       "FreeIPA stores a host name lower-cased and without a final dot: a respelling names the same host"},
      {"orlenbay", memberships, {"name"}, When::kRespelled,
       "FreeIPA finds rules and groups by name without case: a respelling in case names the parent the server "
       "holds, and the state keeps the configured spelling"},
      {"orlenbay", memberships, member_lists, When::kHandedOver,
       "a member another membership of the parent hands over in the same apply (a swap, split or key change) "
       "stays on the parent: the update rightly sends nothing that changes it; the members on the server are "
       "checked by the tests of values handed between resources"},
      {"orlenbay", memberships, member_lists, When::kRespelled,
       "FreeIPA finds members by name without case: a respelling names the member the parent holds"},
      {"orlenbay", {"freeipa_sudo_rule_user_membership"}, {"users"}, When::kHandedBetweenLists,
       "a sudo rule keeps unknown users and groups in one attribute: a name moved to \"groups\" in the same "
       "apply, or dropped while \"groups\" keeps it, is the value the rule holds, so the update rightly sends "
       "nothing that changes it",
       "groups"},
      {"orlenbay", {"freeipa_sudo_rule_user_membership"}, {"groups"}, When::kHandedBetweenLists,
       "a sudo rule keeps unknown users and groups in one attribute: a name moved from \"users\" in the same "
       "apply, or dropped while \"users\" keeps it, is the value the rule holds, so the update rightly sends "
       "nothing that changes it",
       "users"},
      {"orlenbay", memberships, member_lists, When::kFromNull,
       "after an import the lists are null (which of the parent's members are this resource's no import can "
       "know): configured members the parent holds already are added again, and FreeIPA completes none"},
      {"orlenbay",
       {"freeipa_host_hostgroup_membership", "freeipa_hbac_policy_host_membership",
        "freeipa_sudo_rule_host_membership"},
       {"host"}, When::kSameHosts,
       "a host named by its short name where the state names it in full (after an import) is the member the "
       "parent holds when FreeIPA finds that host for it, as the plan asked: the state keeps the configured "
       "spelling"},
      {"tarnwick",
       {"freeipa_host_hostgroup_membership", "freeipa_hbac_policy_host_membership",
        "freeipa_sudo_rule_host_membership"},
       {"host"}, When::kSameHosts,
       "a host named by its short name where the state names it in full, or the other way round, is the member "
       "the parent holds when FreeIPA finds that host for it: the state keeps the configured spelling"},
      // quillmoss's memberships: one member each, respelled in place.
      {"tarnwick", memberships,
       {"name", "user", "group", "host", "hostgroup", "runasuser", "runasgroup", "service", "servicegroup",
        "sudocmd_group"},
       When::kRespelled,
       "FreeIPA finds rules, groups, users and hosts by name without case: a respelling names the parent and "
       "member the server holds, and the state keeps the configured spelling"},
      {"orlenbay",
       {"freeipa_sudo_cmdgroup", "freeipa_automemberadd", "freeipa_user", "freeipa_group", "freeipa_hostgroup"},
       {"name"}, When::kRespelled, kStoredLowerCased},
      {"tarnwick", {"freeipa_hostgroup", "freeipa_sudo_cmdgroup", "freeipa_user", "freeipa_automemberadd"},
       {"name"}, When::kRespelled, kStoredLowerCased},
      // Both programs: names of the rule a value belongs to, and DNS zones.
      {"", {"freeipa_sudo_rule_option", "freeipa_automemberadd_condition"}, {"name"}, When::kRespelled,
       "FreeIPA finds the rule by name without case: a respelling names the rule the server holds"},
      {"", {"freeipa_dns_zone"}, {"zone_name"}, When::kRespelled,
       "DNS names compare without case and final dot: a respelling names the zone the server holds"},
      // Values under one DNS name, handed between resources in one apply.
      {"", {"freeipa_dns_record"}, {"records"}, When::kAlways,
       "a value that another record resource of the name holds (a swap, split or key change within one apply) "
       "is on the name already: the update rightly sends nothing that changes it; the values on the server are "
       "checked by the tests of values handed between resources"},
      {"", {"freeipa_dns_record"}, {"ttl"}, When::kAlways,
       "the TTL belongs to the name: another record resource of the name that set the same TTL earlier in the "
       "apply leaves this one's modify nothing to change (the tests of shared TTLs check the server's value)"},
      // After an import the read takes the names as FreeIPA stores them.
      {"orlenbay", {"freeipa_dns_record"}, {"name"}, When::kSameDnsName,
       "after an import the name is FreeIPA's (relative to the zone); configured absolute or in other capitals, "
       "it names the same record"},
      {"orlenbay", {"freeipa_dns_zone"}, {"zone_name"}, When::kFromComputedName,
       "after an import the zone name is FreeIPA's; configured as a network for a reverse zone (or another "
       "spelling), it names the same zone"},
      {"orlenbay", {"freeipa_host"}, {"ip_address"}, When::kFromNull,
       "after an import the address is not known (FreeIPA keeps it in DNS, and no modify takes it): configured, "
       "it is taken in place"},
      {"orlenbay", {"freeipa_dns_zone"}, {"admin_email_address"}, When::kFromNull,
       "after an import FreeIPA's default mailbox (\"hostmaster\") reads as null; configured as that default, "
       "the update finds the zone holds it (a dnszone_show in the same update) and sends nothing"},
      {"orlenbay", {"freeipa_dns_zone"}, {"admin_email_address"}, When::kSameMailbox,
       "after an import the mailbox is the name FreeIPA stores; configured as the address it was made of, it "
       "names the same mailbox, and FreeIPA would find nothing to modify"},
      {"tarnwick", {"freeipa_dns_zone"}, {"zone_name"}, When::kFromComputedName,
       "after an import the zone name is FreeIPA's; configured in capitals, without the final dot or as a "
       "network for a reverse zone, it names the same zone"},
      {"tarnwick", {"freeipa_dns_record"}, {"dnsttl"}, When::kFromNull,
       "after an import the TTL is left out (it is the name's, maybe another record's); configured as the name "
       "holds it (a dnsrecord_show in the same update finds it), it is not sent again"},
      {"tarnwick", {"freeipa_certificate"}, {"principal", "csr"}, When::kFromNull,
       "after an import the request is not known (no show returns it); a configured principal naming the "
       "certificate's owner, as the import's read found it, describes the certificate held: nothing to send"},
      {"tarnwick", {"freeipa_group"}, {"description"}, When::kNoText,
       "FreeIPA stores no empty text: an empty description where the state holds none is no change"},
      {"", {"freeipa_user"}, {"manager"}, When::kFromNull,
       "an import of a user with several managers takes none (which is the resource's no import can know): a "
       "configured one the user has already is added, which changes nothing, and none is removed"},
      // Flags that shape only the add: FreeIPA has no modify for them.
      {"orlenbay", {"freeipa_host"}, {"force"}, When::kAlways, kAddOnly},
      {"tarnwick", {"freeipa_host"}, {"force"}, When::kAlways, kAddOnly},
      {"tarnwick", {"freeipa_service"}, {"force", "skip_host_check"}, When::kAlways, kAddOnly},
      {"", {"freeipa_dns_zone"}, {"skip_overlap_check", "skip_nameserver_check"}, When::kAlways, kAddOnly},
      {"orlenbay", {"freeipa_sudo_cmd", "freeipa_sudo_cmdgroup"}, {"description"}, When::kFromNull,
       "the refresh keeps a description out of the state while none is configured: one configured later that "
       "the server holds already is sent, and FreeIPA's EmptyModlist is a warning"},
  };
  // One entry for each provider, type and attribute, because the check compares single names. The
  // kFromNull row with seven attributes of "freeipa_user" gives 1 x 7 = 7 entries; the
  // "userpassword" row with two types gives 2 x 1 = 2.
  std::vector<testkit::NoOpAllowance> out;
  for (const Row& row : rows) {
    for (const std::string& type : row.types) {
      for (const std::string& attribute : row.attributes) {
        // The values are taken by position. Type and attribute are both strings, so swapping them
        // would still compile and leave entries that fit no call.
        out.push_back({row.provider, type, attribute, row.when, row.reason, row.shared_with});
      }
    }
  }
  return out;
}

}  // namespace

// The list is built when first asked for, not at program start, and C++ runs the initialisation of
// a local static once even when several threads arrive together. The reference stays valid until
// static objects are destroyed at exit, so callers need no copy.
const std::vector<testkit::NoOpAllowance>& NoOpAllowances() {
  static const std::vector<testkit::NoOpAllowance> kAllowances = Build();
  return kAllowances;
}

}  // namespace e2e
