// brackenfold's rows of the lost-reply table.
#include "testing/properties/lost_reply.h"
#include "testing/properties/lost_reply_rows.h"
#include "testing/properties/programs.h"

namespace properties {

namespace lost_reply_brackenfold {

using namespace lost_reply;

// An object of its own, whose one attribute `key` (shown as `shown_as`)
// changes in place from `a` to `b`; `fixed` holds the rest of its body.
struct Own {
  // `a` and `b` are written as the configuration spells them, quotes included: "\"Eng\"" for a
  // text, "600" for a number. `fixed` must end in a newline, because the line for `key` is
  // appended straight to it.
  std::string type, fixed, key, a, b;
  // `id` is the key the show command takes, which need not be the configured spelling: the zone is
  // configured as "example.test" and shown as "example.test.". In the same way `shown_as` is
  // FreeIPA's name for the attribute: job_title shows as "title", default_ttl as "dnsdefaultttl".
  std::string add, mod, show, id, shown_as;
  // Goes to every probe of the row, the one for existence included. The automember rule needs it,
  // since its show must be told the type of the rule.
  std::string show_options = "{}";
  // Only what the object cannot exist without, such as the host group an automember rule is named
  // after.
  std::vector<IpaCall> seed = {};
};

// The two configurations differ in the one line for `key`, so whatever the probes see change on
// the server comes from that attribute.
LostReplyRow Object(const Own& o) {
  // For the user, `config` sets job_title to "Eng" and `changed` to "Ops"; user_show of "jdoe"
  // must succeed under both, with "title" holding the one or the other. The update whose reply is
  // lost is the user_mod back to "Eng", and `update_adds` stays false because a modify replaces
  // the value and leaves nothing behind to take off. `admins` stays empty, as the object is the
  // resource's alone. Designated initializers have to follow the order in which LostReplyRow
  // declares its fields.
  return {.name = "brackenfold_" + o.type,
          .plugin = Brackenfold(),
          .seed = o.seed,
          .config = Block(o.type, o.fixed + "  " + o.key + " = " + o.a + "\n"),
          .create_method = o.add,
          .changed = Block(o.type, o.fixed + "  " + o.key + " = " + o.b + "\n"),
          .update_method = o.mod,
          .added = {Exists(o.show, o.id, o.show_options)},
          .by_config = {HoldsValue(o.show, o.id, o.shown_as, Unquoted(o.a), o.show_options)},
          .by_changed = {HoldsValue(o.show, o.id, o.shown_as, Unquoted(o.b), o.show_options)}};
}

// A membership of a parent the seed made, which an administrator's member
// shares: the resource holds `ours`, then `more` in its place.
struct Shared {
  // `parent` serves twice, as the name in the configuration and as the key of the show, so it has
  // to be spelled the way FreeIPA finds it.
  std::string type, parent, attribute;  // the membership type, its parent, its list attribute
  // Order matters: the parent and the members must exist before the administrator's member can be
  // added to the parent.
  std::vector<IpaCall> seed;            // the parent, the members, and the administrator's member on it
  // `ours`, `more` and `admins` must be three different members. Were `ours` the same as `admins`,
  // the row would ask for one value to be gone after the destroy and held throughout.
  std::string ours, more, add_method;
  std::string show, shown_as, admins;  // the parent's show, the member attribute there, the seeded member
};

// The row has no `added` probe: the parent comes from the seed and outlives the destroy, and no
// member is held under both configurations.
LostReplyRow Membership(const Shared& m) {
  // Name and identifier are the same in both blocks, so the list is all that changes between them.
  auto block = [&](const std::string& member) {
    return Block(m.type, "  name       = \"" + m.parent + "\"\n  identifier = \"lost\"\n  " + m.attribute +
                             " = [\"" + member + "\"]\n");
  };
  // Traced for the group "devs": `config` holds alice, `changed` holds carol, and bob is the
  // administrator's. Create and update name the same command, since going back from carol to alice
  // sends another group_add_member. That one adds a value to a shared object, hence `update_adds`:
  // when its reply is lost, the next apply returns to carol and must take alice off again, though
  // no reply ever confirmed her. Bob has to be there at every step.
  return {.name = "brackenfold_" + m.type,
          .plugin = Brackenfold(),
          .seed = m.seed,
          .config = block(m.ours),
          .create_method = m.add_method,
          .changed = block(m.more),
          .update_method = m.add_method,
          .update_adds = true,
          .by_config = {HoldsValue(m.show, m.parent, m.shown_as, m.ours)},
          .by_changed = {HoldsValue(m.show, m.parent, m.shown_as, m.more)},
          .admins = {HoldsValue(m.show, m.parent, m.shown_as, m.admins)}};
}

// `calls` is taken by value and extended, so the caller's list stays as it was. What is in `calls`
// comes before `more`, which the seeds rely on to make a parent before anything is put on it.
std::vector<IpaCall> With(std::vector<IpaCall> calls, const std::vector<IpaCall>& more) {
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

// In this list and the two below, the rows use the first entry as `ours`, the second as the
// administrator's and the third as `more`. All three are seeded, because a member has to exist
// before a rule or group can take it.
std::vector<IpaCall> Users() { return {User("alice"), User("bob"), User("carol")}; }
std::vector<IpaCall> Hosts() {
  return {Host("h1.example.test"), Host("h2.example.test"), Host("h3.example.test")};
}
std::vector<IpaCall> Commands() {
  return {On("sudocmd_add", "/usr/bin/less"), On("sudocmd_add", "/usr/bin/more"), On("sudocmd_add", "/usr/bin/tail")};
}

// A membership of the sudo rule "ops" or the HBAC rule "web_login".
LostReplyRow RuleMembership(const std::string& type, const std::string& add_rule, const std::string& rule,
                            const std::string& attribute, const std::string& method, const std::string& option,
                            const std::string& show, const std::string& shown_as,
                            const std::vector<IpaCall>& members, const std::string& ours, const std::string& more,
                            const std::string& admins) {
  // The seed makes the rule, then the members, then adds the administrator's member with the same
  // command the resource uses. With option "user" and admins "bob" that call's options read
  // {"user": ["bob"]}; the name is pasted into the JSON as it is, so it must hold no quote or
  // backslash. `option` is what the command takes and `shown_as` what the show returns, and they
  // differ: sudorule_add_runasuser takes "user", while sudorule_show lists it under
  // "ipasudorunas_user".
  return Membership({.type = type,
                     .parent = rule,
                     .attribute = attribute,
                     .seed = With(With({On(add_rule, rule)}, members),
                                  {On(method, rule, R"({")" + option + R"(": [")" + admins + R"("]})")}),
                     .ours = ours,
                     .more = more,
                     .add_method = method,
                     .show = show,
                     .shown_as = shown_as,
                     .admins = admins});
}

// `kind` is the middle of the resource type: "allowcmd" gives sudo_rule_allowcmd_membership, and
// with it the test name brackenfold_sudo_rule_allowcmd_membership. `attribute` is the list's name
// in the configuration, "sudocmds" for that row, and plays no part in the FreeIPA calls.
LostReplyRow SudoRuleMembership(const std::string& kind, const std::string& attribute, const std::string& method,
                                const std::string& option, const std::string& shown_as,
                                const std::vector<IpaCall>& members, const std::string& ours,
                                const std::string& more, const std::string& admins) {
  return RuleMembership("sudo_rule_" + kind + "_membership", "sudorule_add", "ops", attribute, method, option,
                        "sudorule_show", shown_as, members, ours, more, admins);
}

// The resource types say hbac_policy where FreeIPA's commands say hbacrule, so the type and the
// command names cannot be derived from each other.
LostReplyRow HbacMembership(const std::string& kind, const std::string& attribute, const std::string& method,
                            const std::string& option, const std::string& shown_as,
                            const std::vector<IpaCall>& members, const std::string& ours, const std::string& more,
                            const std::string& admins) {
  return RuleMembership("hbac_policy_" + kind + "_membership", "hbacrule_add", "web_login", attribute, method,
                        option, "hbacrule_show", shown_as, members, ours, more, admins);
}

}  // namespace lost_reply_brackenfold

// BrackenfoldHeldBeforeRows builds on these rows too, so a row added or changed here also reaches
// that table.
std::vector<LostReplyRow> BrackenfoldLostReplyRows() {
  using namespace lost_reply_brackenfold;
  // Stands for both `key` and `shown_as` wherever the configuration and FreeIPA share the name.
  // The user and the DNS zone change another attribute, whose two names differ.
  const std::string described = "description";
  // Objects come first, then memberships. The HBAC service row seeds no members, because FreeIPA
  // ships with the services sshd, ftp and crond; the other membership rows have to make theirs.
  // The run-as groups are made in place, as no other row needs them. The automember rule is the
  // one object here with a seed and show options: its host group must exist, and its show needs
  // the type. A new row must name members exactly as the show returns them, since the probe
  // compares whole values.
  std::vector<LostReplyRow> rows = {
      Object({.type = "user", .fixed = "  name = \"jdoe\"\n  first_name = \"John\"\n  last_name = \"Doe\"\n",
              .key = "job_title", .a = "\"Eng\"", .b = "\"Ops\"", .add = "user_add", .mod = "user_mod",
              .show = "user_show", .id = "jdoe", .shown_as = "title"}),
      Object({.type = "group", .fixed = "  name = \"devs\"\n", .key = described, .a = "\"d\"", .b = "\"d2\"",
              .add = "group_add", .mod = "group_mod", .show = "group_show", .id = "devs", .shown_as = described}),
      Object({.type = "host", .fixed = "  name = \"web1.example.test\"\n  ip_address = \"192.0.2.10\"\n",
              .key = described, .a = "\"d\"", .b = "\"d2\"", .add = "host_add", .mod = "host_mod",
              .show = "host_show", .id = "web1.example.test", .shown_as = described}),
      Object({.type = "hostgroup", .fixed = "  name = \"web\"\n", .key = described, .a = "\"d\"", .b = "\"d2\"",
              .add = "hostgroup_add", .mod = "hostgroup_mod", .show = "hostgroup_show", .id = "web",
              .shown_as = described}),
      Object({.type = "dns_zone", .fixed = "  zone_name = \"example.test\"\n", .key = "default_ttl", .a = "600",
              .b = "900", .add = "dnszone_add", .mod = "dnszone_mod", .show = "dnszone_show", .id = "example.test.",
              .shown_as = "dnsdefaultttl"}),
      Object({.type = "sudo_cmd", .fixed = "  name = \"/usr/bin/less\"\n", .key = described, .a = "\"d\"",
              .b = "\"d2\"", .add = "sudocmd_add", .mod = "sudocmd_mod", .show = "sudocmd_show",
              .id = "/usr/bin/less", .shown_as = described}),
      Object({.type = "sudo_cmdgroup", .fixed = "  name = \"pagers\"\n", .key = described, .a = "\"d\"",
              .b = "\"d2\"", .add = "sudocmdgroup_add", .mod = "sudocmdgroup_mod", .show = "sudocmdgroup_show",
              .id = "pagers", .shown_as = described}),
      Object({.type = "sudo_rule", .fixed = "  name = \"ops\"\n", .key = described, .a = "\"d\"", .b = "\"d2\"",
              .add = "sudorule_add", .mod = "sudorule_mod", .show = "sudorule_show", .id = "ops",
              .shown_as = described}),
      Object({.type = "hbac_policy", .fixed = "  name = \"web_login\"\n", .key = described, .a = "\"d\"",
              .b = "\"d2\"", .add = "hbacrule_add", .mod = "hbacrule_mod", .show = "hbacrule_show",
              .id = "web_login", .shown_as = described}),
      Object({.type = "automemberadd", .fixed = "  name = \"webservers\"\n  type = \"hostgroup\"\n",
              .key = described, .a = "\"d\"", .b = "\"d2\"", .add = "automember_add", .mod = "automember_mod",
              .show = "automember_show", .id = "webservers", .shown_as = described,
              .show_options = R"({"type": "hostgroup"})", .seed = {On("hostgroup_add", "webservers")}}),
      Membership({.type = "user_group_membership",
                  .parent = "devs",
                  .attribute = "users",
                  .seed = With(With({On("group_add", "devs")}, Users()),
                               {On("group_add_member", "devs", R"({"user": ["bob"]})")}),
                  .ours = "alice",
                  .more = "carol",
                  .add_method = "group_add_member",
                  .show = "group_show",
                  .shown_as = "member_user",
                  .admins = "bob"}),
      Membership({.type = "host_hostgroup_membership",
                  .parent = "web",
                  .attribute = "hosts",
                  .seed = With(With({On("hostgroup_add", "web")}, Hosts()),
                               {On("hostgroup_add_member", "web", R"({"host": ["h2.example.test"]})")}),
                  .ours = "h1.example.test",
                  .more = "h3.example.test",
                  .add_method = "hostgroup_add_member",
                  .show = "hostgroup_show",
                  .shown_as = "member_host",
                  .admins = "h2.example.test"}),
      Membership({.type = "sudo_cmdgroup_membership",
                  .parent = "pagers",
                  .attribute = "sudocmds",
                  .seed = With(With({On("sudocmdgroup_add", "pagers")}, Commands()),
                               {On("sudocmdgroup_add_member", "pagers", R"({"sudocmd": ["/usr/bin/more"]})")}),
                  .ours = "/usr/bin/less",
                  .more = "/usr/bin/tail",
                  .add_method = "sudocmdgroup_add_member",
                  .show = "sudocmdgroup_show",
                  .shown_as = "member_sudocmd",
                  .admins = "/usr/bin/more"}),
      SudoRuleMembership("allowcmd", "sudocmds", "sudorule_add_allow_command", "sudocmd",
                         "memberallowcmd_sudocmd", Commands(), "/usr/bin/less", "/usr/bin/tail", "/usr/bin/more"),
      SudoRuleMembership("denycmd", "sudocmds", "sudorule_add_deny_command", "sudocmd", "memberdenycmd_sudocmd",
                         Commands(), "/usr/bin/less", "/usr/bin/tail", "/usr/bin/more"),
      SudoRuleMembership("host", "hosts", "sudorule_add_host", "host", "memberhost_host", Hosts(),
                         "h1.example.test", "h3.example.test", "h2.example.test"),
      SudoRuleMembership("user", "users", "sudorule_add_user", "user", "memberuser_user", Users(), "alice", "carol",
                         "bob"),
      SudoRuleMembership("runasuser", "runasusers", "sudorule_add_runasuser", "user", "ipasudorunas_user", Users(),
                         "alice", "carol", "bob"),
      SudoRuleMembership("runasgroup", "runasgroups", "sudorule_add_runasgroup", "group", "ipasudorunasgroup_group",
                         {On("group_add", "g1"), On("group_add", "g2"), On("group_add", "g3")}, "g1", "g3", "g2"),
      HbacMembership("host", "hosts", "hbacrule_add_host", "host", "memberhost_host", Hosts(), "h1.example.test",
                     "h3.example.test", "h2.example.test"),
      HbacMembership("user", "users", "hbacrule_add_user", "user", "memberuser_user", Users(), "alice", "carol",
                     "bob"),
      HbacMembership("service", "services", "hbacrule_add_service", "hbacsvc", "memberservice_hbacsvc", {}, "sshd",
                     "ftp", "crond"),
  };

  // Records under one name: the administrator's value stays beside ours.
  const IpaCall www{"dnsrecord_show", R"(["example.test.", "www"])"};
  // The zone is written with its trailing dot, as the seed and the probes name it, so all of them
  // speak of the same entry.
  auto record = [](const std::string& value) {
    return Block("dns_record", "  zone_name = \"example.test.\"\n  name = \"www\"\n  type = \"A\"\n  records = [\"" +
                                   value + "\"]\n");
  };
  // Written out instead of going through Membership because dnsrecord_show takes two positional
  // arguments, the zone and the record name. Three addresses meet in the "arecord" list of the one
  // entry "www": .10 from `config`, .11 from `changed` and .99 from the administrator.
  // dnsrecord_add adds a value to a name that exists already, so it is the create and the update
  // alike. The entry outlives the destroy, as .99 still stands on it; that is why `added` is
  // empty. skip_overlap_check keeps FreeIPA from looking the zone up in DNS before it adds it.
  rows.push_back({.name = "brackenfold_dns_record",
                  .plugin = Brackenfold(),
                  .seed = {On("dnszone_add", "example.test.", R"({"skip_overlap_check": true})"),
                           {"dnsrecord_add", www.args, R"({"arecord": ["192.0.2.99"]})"}},
                  .config = record("192.0.2.10"),
                  .create_method = "dnsrecord_add",
                  .changed = record("192.0.2.11"),
                  .update_method = "dnsrecord_add",
                  .update_adds = true,
                  .by_config = {{www, "arecord", "192.0.2.10"}},
                  .by_changed = {{www, "arecord", "192.0.2.11"}},
                  .admins = {{www, "arecord", "192.0.2.99"}}});

  // The returned vector lives until the loop ends, so its rows can be moved out of it.
  for (auto& row : ExternalNameRows("brackenfold", Brackenfold())) rows.push_back(std::move(row));
  rows.push_back(SudoRuleOptionRow("brackenfold", Brackenfold()));
  rows.push_back(AutomemberConditionRow("brackenfold", Brackenfold()));
  return rows;
}

// Objects an administrator made before the configuration named them, with
// values and members a delete would take with them.
std::vector<LostReplyRow> BrackenfoldExistingObjectRows() {
  using namespace lost_reply_brackenfold;
  // `changed`, `update_method`, `added` and the two by-configuration lists stay empty: no apply of
  // these rows is to succeed, so there is no second configuration to reach and nothing that may
  // become the resource's. `body` should set a value other than the seeded one where it can, as
  // job_title "Eng" against the seeded title "Admin"; an apply that took the object over would
  // then show in the `admins` probes.
  auto row = [](const std::string& type, const std::string& body, const std::string& add, std::vector<IpaCall> seed,
                std::vector<IpaProbe> admins) {
    return LostReplyRow{.name = "brackenfold_" + type,
                        .plugin = Brackenfold(),
                        .seed = std::move(seed),
                        .config = Block(type, body),
                        .create_method = add,
                        .admins = std::move(admins)};
  };
  // This text has to match the one `described` looks for. The host and automember seeds spell it
  // out again beside their other options, so a change must be made in all of these places.
  const std::string admins = R"({"description": "the administrator's"})";
  // `options` matters for the automember rule alone, whose show needs its type; the other shows
  // run with none.
  auto described = [](const std::string& show, const std::string& key, const std::string& options = "{}") {
    return HoldsValue(show, key, "description", "the administrator's", options);
  };
  // Nearly every object carries a value of its own and a link to another entry, so that a delete
  // followed by a fresh add would be caught even if the value came back. Were "devs" deleted and
  // made again, alice would be missing from it; were "jdoe", the group "staff" would have lost
  // him, which is why that probe looks at the group. The zone has no description here and is
  // probed by its existence and its record at "www". The automember condition is seeded as key
  // "fqdn" with the expression "^admin" but shown joined, as "fqdn=^admin".
  return {
      row("user", "  name = \"jdoe\"\n  first_name = \"John\"\n  last_name = \"Doe\"\n  job_title = \"Eng\"\n",
          "user_add",
          {On("user_add", "jdoe", R"({"givenname": "J", "sn": "D", "title": "Admin"})"), On("group_add", "staff"),
           On("group_add_member", "staff", R"({"user": ["jdoe"]})")},
          {HoldsValue("user_show", "jdoe", "title", "Admin"), HoldsValue("group_show", "staff", "member_user", "jdoe")}),
      row("group", "  name = \"devs\"\n  description = \"d\"\n", "group_add",
          {On("group_add", "devs", admins), User("alice"), On("group_add_member", "devs", R"({"user": ["alice"]})")},
          {described("group_show", "devs"), HoldsValue("group_show", "devs", "member_user", "alice")}),
      row("host", "  name = \"web1.example.test\"\n  ip_address = \"192.0.2.10\"\n  description = \"d\"\n",
          "host_add",
          {On("host_add", "web1.example.test", R"({"force": true, "description": "the administrator's"})"),
           On("hostgroup_add", "web"), On("hostgroup_add_member", "web", R"({"host": ["web1.example.test"]})")},
          {described("host_show", "web1.example.test"),
           HoldsValue("hostgroup_show", "web", "member_host", "web1.example.test")}),
      row("hostgroup", "  name = \"web\"\n  description = \"d\"\n", "hostgroup_add",
          {On("hostgroup_add", "web", admins), Host("h1.example.test"),
           On("hostgroup_add_member", "web", R"({"host": ["h1.example.test"]})")},
          {described("hostgroup_show", "web"), HoldsValue("hostgroup_show", "web", "member_host", "h1.example.test")}),
      row("dns_zone", "  zone_name = \"example.test\"\n  default_ttl = 600\n", "dnszone_add",
          {On("dnszone_add", "example.test.", R"({"skip_overlap_check": true})"),
           {"dnsrecord_add", R"(["example.test.", "www"])", R"({"arecord": ["192.0.2.99"]})"}},
          {Exists("dnszone_show", "example.test."),
           {{"dnsrecord_show", R"(["example.test.", "www"])"}, "arecord", "192.0.2.99"}}),
      row("sudo_cmd", "  name = \"/usr/bin/less\"\n  description = \"d\"\n", "sudocmd_add",
          {On("sudocmd_add", "/usr/bin/less", admins), On("sudocmdgroup_add", "pagers"),
           On("sudocmdgroup_add_member", "pagers", R"({"sudocmd": ["/usr/bin/less"]})")},
          {described("sudocmd_show", "/usr/bin/less"),
           HoldsValue("sudocmdgroup_show", "pagers", "member_sudocmd", "/usr/bin/less")}),
      row("sudo_cmdgroup", "  name = \"pagers\"\n  description = \"d\"\n", "sudocmdgroup_add",
          {On("sudocmdgroup_add", "pagers", admins), On("sudocmd_add", "/usr/bin/less"),
           On("sudocmdgroup_add_member", "pagers", R"({"sudocmd": ["/usr/bin/less"]})")},
          {described("sudocmdgroup_show", "pagers"),
           HoldsValue("sudocmdgroup_show", "pagers", "member_sudocmd", "/usr/bin/less")}),
      row("sudo_rule", "  name = \"ops\"\n  description = \"d\"\n", "sudorule_add",
          {On("sudorule_add", "ops", admins), User("alice"), On("sudorule_add_user", "ops", R"({"user": ["alice"]})"),
           On("sudorule_add_option", "ops", R"({"ipasudoopt": "!authenticate"})")},
          {described("sudorule_show", "ops"), HoldsValue("sudorule_show", "ops", "memberuser_user", "alice"),
           HoldsValue("sudorule_show", "ops", "ipasudoopt", "!authenticate")}),
      row("hbac_policy", "  name = \"web_login\"\n  description = \"d\"\n", "hbacrule_add",
          {On("hbacrule_add", "web_login", admins), User("alice"),
           On("hbacrule_add_user", "web_login", R"({"user": ["alice"]})")},
          {described("hbacrule_show", "web_login"),
           HoldsValue("hbacrule_show", "web_login", "memberuser_user", "alice")}),
      row("automemberadd", "  name = \"webservers\"\n  type = \"hostgroup\"\n  description = \"d\"\n",
          "automember_add",
          {On("hostgroup_add", "webservers"),
           On("automember_add", "webservers", R"({"type": "hostgroup", "description": "the administrator's"})"),
           On("automember_add_condition", "webservers",
              R"({"type": "hostgroup", "key": "fqdn", "automemberinclusiveregex": ["^admin"]})")},
          {described("automember_show", "webservers", kAutomemberShow),
           HoldsValue("automember_show", "webservers", "automemberinclusiveregex", "fqdn=^admin", kAutomemberShow)}),
  };
}

// Every membership type, the DNS record and the sudo option; the automember
// condition shows its rule before the add already.
std::vector<LostReplyRow> BrackenfoldHeldBeforeRows() {
  using namespace lost_reply_brackenfold;
  // Derived from the lost-reply table, not listed again, so both use the same seeds and
  // administrator's values. The rows made by Object have no `admins` and so no value that was held
  // before; a row meant for this table must fill that field.
  return HeldBefore(BrackenfoldLostReplyRows());
}

}  // namespace properties
