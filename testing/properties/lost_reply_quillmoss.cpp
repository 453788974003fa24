// quillmoss's rows of the lost-reply table: the legacy half's types, then
// the framework half's.
#include "testing/kit/sample_csrs.h"
#include "testing/properties/lost_reply.h"
#include "testing/properties/lost_reply_rows.h"
#include "testing/properties/programs.h"

namespace properties {

namespace lost_reply_quillmoss {

using namespace lost_reply;

// An object of its own, whose one attribute `key` (shown as `shown_as`)
// changes in place from `a` to `b`; `fixed` holds the rest of its body.
struct Own {
  // `type` goes without the `freeipa_` prefix, which Block adds. `fixed` must be whole lines each
  // ending in a newline, since Object writes the `key` line straight after it. `a` and `b` are raw
  // HCL, so a text carries its own quotes ("\"Eng\"") while a number does not (600).
  std::string type, fixed, key, a, b;
  // `add`, `mod` and `show` are FreeIPA command names, and `id` is the entry name that `show` is
  // called with. `key` is the name the configuration uses and `shown_as` the one FreeIPA answers
  // with, so they may differ: `default_ttl` in a dns_zone is read back as `dnsdefaultttl`.
  std::string add, mod, show, id, shown_as;
  // JSON text passed with every probe of the row. The automember row needs it because its show
  // command has to be told the rule's type.
  std::string show_options = "{}";
  // Calls for whatever the object depends on, such as the host group behind an automember rule.
  // The object itself stays out of it, because the row is about creating it.
  std::vector<IpaCall> seed = {};
};

// Builds both configurations from the same body, so they differ in one attribute only, and derives
// the probes from the same `a` and `b`. For the user row the config says job_title = "Eng" and the
// probe expects `title` to hold Eng; after the change both say Ops.
LostReplyRow Object(const Own& o) {
  // `admins` is left empty: nobody else has a value in these objects. HeldBefore relies on that,
  // as it passes over rows without exactly one administrator's probe.
  return {.name = "quillmoss_" + o.type,
          .plugin = Quillmoss(),
          .seed = o.seed,
          .config = Block(o.type, o.fixed + "  " + o.key + " = " + o.a + "\n"),
          .create_method = o.add,
          .changed = Block(o.type, o.fixed + "  " + o.key + " = " + o.b + "\n"),
          .update_method = o.mod,
          .added = {Exists(o.show, o.id, o.show_options)},
          .by_config = {HoldsValue(o.show, o.id, o.shown_as, Unquoted(o.a), o.show_options)},
          .by_changed = {HoldsValue(o.show, o.id, o.shown_as, Unquoted(o.b), o.show_options)}};
}

// Takes `calls` by value, so the caller's list stays as it was and a temporary can be passed
// directly. The order is kept, with `more` last, which matters because seeds build on each other:
// a parent or member has to exist before a call that joins them.
std::vector<IpaCall> With(std::vector<IpaCall> calls, const std::vector<IpaCall>& more) {
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

// A membership (one member per resource, a change replaces it) of a parent
// the seed made, beside the administrator's member: it holds `ours`, then
// `more` in its place.
struct Shared {
  // `parent` is the name of the entry that holds the members, and `attribute` is the HCL attribute
  // that names the one member of a resource.
  std::string type, parent, attribute;
  // Must create the parent and, unless the server already has them, all three members. Membership
  // appends the administrator's own call after these.
  std::vector<IpaCall> seed;
  // `option` is the JSON key under which `add_method` takes members, and `shown_as` the attribute
  // under which `show` lists them. `ours`, `more` and `admins` must be three different names, or a
  // probe for one would be satisfied by another.
  std::string add_method, option, ours, more, admins, show, shown_as;
};

// The administrator's member is added through the same method the provider uses, as the last seed
// call, and its probe shows whether it outlives the create and the replacement. For `web` the seed
// ends with hostgroup_add_member adding h2.example.test, the config names h1.example.test and the
// change names h3.example.test.
LostReplyRow Membership(const Shared& m) {
  // Quotes the member itself, so `ours` and `more` are plain names, unlike the raw HCL in Own.
  // HeldBefore later looks for the quoted member in this text and replaces its first match, so the
  // parent must not share the name of `ours`.
  auto block = [&](const std::string& member) {
    return Block(m.type, "  name = \"" + m.parent + "\"\n  " + m.attribute + " = \"" + member + "\"\n");
  };
  // No `update_method` is set, since a changed member means a new resource and so another call of
  // the create method. Exactly one `by_config` and one `admins` probe are given, which is what
  // lets HeldBefore derive a row from this one.
  return {.name = "quillmoss_" + m.type,
          .plugin = Quillmoss(),
          .seed = With(m.seed, {On(m.add_method, m.parent, R"({")" + m.option + R"(": [")" + m.admins + R"("]})")}),
          .config = block(m.ours),
          .create_method = m.add_method,
          .changed = block(m.more),
          .by_config = {HoldsValue(m.show, m.parent, m.shown_as, m.ours)},
          .by_changed = {HoldsValue(m.show, m.parent, m.shown_as, m.more)},
          .admins = {HoldsValue(m.show, m.parent, m.shown_as, m.admins)}};
}

// All three are created up front. A sudo rule keeps a user it does not know as an external name,
// shown under another attribute, so a missing user would not appear under `memberuser_user`.
std::vector<IpaCall> Users() { return {User("alice"), User("bob"), User("carol")}; }
std::vector<IpaCall> Hosts() {
  return {Host("h1.example.test"), Host("h2.example.test"), Host("h3.example.test")};
}
// The paths are the entry names themselves, so the rows must use exactly the same text for `ours`,
// `more` and `admins`.
std::vector<IpaCall> Commands() {
  return {On("sudocmd_add", "/usr/bin/less"), On("sudocmd_add", "/usr/bin/more"), On("sudocmd_add", "/usr/bin/tail")};
}

// The member kinds every rule membership row uses: users (alice, then
// carol; bob the administrator's), hosts, commands, groups and services.
struct Kind {
  // Three names for one kind of member, which need not agree: a run-as group is `runasgroup` in
  // HCL, `group` in the command's options and `ipasudorunasgroup_group` in the rule as shown.
  std::string attribute, option, shown_as;
  // The calls that create the three members named below; empty where FreeIPA already has them.
  std::vector<IpaCall> members;
  std::string ours, more, admins;
};

// Joins a rule with a kind of member. `add_rule` creates the rule, while `method` adds a member to
// it and is the call whose reply gets lost.
LostReplyRow RuleMembership(const std::string& type, const std::string& add_rule, const std::string& rule,
                            const std::string& method, const std::string& show, const Kind& k) {
  // The seed runs the rule first, then the members, and Membership adds the administrator's call
  // last. Nothing of `ours` or `more` is put in the rule here, so their probes can only be met by
  // the configuration's own calls.
  return Membership({.type = type,
                     .parent = rule,
                     .attribute = k.attribute,
                     .seed = With({On(add_rule, rule)}, k.members),
                     .add_method = method,
                     .option = k.option,
                     .ours = k.ours,
                     .more = k.more,
                     .admins = k.admins,
                     .show = show,
                     .shown_as = k.shown_as});
}

// `kind` only forms the resource type, as in sudo_rule_denycmd_membership. The rule is `ops` in
// each such row, and the seed creates it every time.
LostReplyRow SudoRuleMembership(const std::string& kind, const std::string& method, const Kind& k) {
  return RuleMembership("sudo_rule_" + kind + "_membership", "sudorule_add", "ops", method, "sudorule_show", k);
}
// The same for HBAC rules, on a rule named `web_login`; the kinds for users and hosts serve both
// families unchanged.
LostReplyRow HbacMembership(const std::string& kind, const std::string& method, const Kind& k) {
  return RuleMembership("hbac_policy_" + kind + "_membership", "hbacrule_add", "web_login", method, "hbacrule_show",
                        k);
}

// The text must end in a newline: the certificate block writes the closing EOT right after it, and
// a heredoc's end marker needs a line to itself. Its common name must also stay the subject that
// the cert_find probe looks for.
constexpr const char* kCsr = testkit::kWebCsr1;  // for CN=web.example.test

}  // namespace lost_reply_quillmoss

// Builds the table in steps: the Object and Membership rows, a correction of the DNS record's
// probes, then the rows that fit neither helper. QuillmossHeldBeforeRows derives its own rows from
// this result, so a row added here with one administrator's probe and one `by_config` probe may
// show up there too.
std::vector<LostReplyRow> QuillmossLostReplyRows() {
  using namespace lost_reply_quillmoss;
  // Serves as both `key` and `shown_as`, because the description has the same name in HCL and in
  // FreeIPA's answers.
  const std::string described = "description";
  // Kind is filled by position: attribute, option, shown_as, members, ours, more, admins. Nearly
  // all are strings, so two swapped values would still compile.
  const Kind users{"user", "user", "memberuser_user", Users(), "alice", "carol", "bob"};
  const Kind hosts{"host", "host", "memberhost_host", Hosts(), "h1.example.test", "h3.example.test",
                   "h2.example.test"};
  const Kind allowed{"sudocmd", "sudocmd", "memberallowcmd_sudocmd", Commands(), "/usr/bin/less", "/usr/bin/tail",
                     "/usr/bin/more"};
  // Allowed and denied commands share members, attribute and option. Only the attribute that lists
  // them differs here; the method that adds them is given with the row.
  Kind denied = allowed;
  denied.shown_as = "memberdenycmd_sudocmd";
  // Run-as users are ordinary users, so the members stay and so does the option `user`, which
  // sudorule_add_runasuser also takes. Just the HCL attribute and the shown attribute change.
  Kind runas_users = users;
  runas_users.attribute = "runasuser";
  runas_users.shown_as = "ipasudorunas_user";
  const Kind runas_groups{"runasgroup", "group", "ipasudorunasgroup_group",
                          {On("group_add", "g1"), On("group_add", "g2"), On("group_add", "g3")}, "g1", "g3", "g2"};
  // No seed calls, because sshd, ftp and crond are among the HBAC services FreeIPA comes with.
  const Kind services{"service", "hbacsvc", "memberservice_hbacsvc", {}, "sshd", "ftp", "crond"};

  // Kept non-const because the loop below edits a row in place and others are appended. Each name
  // is "quillmoss_" plus the resource type, and that loop finds its row by it.
  std::vector<LostReplyRow> rows = {
      // Legacy half.
      Object({.type = "user", .fixed = "  name = \"jdoe\"\n  first_name = \"John\"\n  last_name = \"Doe\"\n",
              .key = "job_title", .a = "\"Eng\"", .b = "\"Ops\"", .add = "user_add", .mod = "user_mod",
              .show = "user_show", .id = "jdoe", .shown_as = "title"}),
      Object({.type = "hostgroup", .fixed = "  name = \"web\"\n", .key = described, .a = "\"d\"", .b = "\"d2\"",
              .add = "hostgroup_add", .mod = "hostgroup_mod", .show = "hostgroup_show", .id = "web",
              .shown_as = described}),
      Object({.type = "dns_zone", .fixed = "  zone_name = \"demo.test.\"\n", .key = "default_ttl", .a = "600",
              .b = "900", .add = "dnszone_add", .mod = "dnszone_mod", .show = "dnszone_show", .id = "demo.test.",
              .shown_as = "dnsdefaultttl"}),
      Object({.type = "hbac_policy", .fixed = "  name = \"web_login\"\n", .key = described, .a = "\"d\"",
              .b = "\"d2\"", .add = "hbacrule_add", .mod = "hbacrule_mod", .show = "hbacrule_show",
              .id = "web_login", .shown_as = described}),
      Object({.type = "sudo_cmd", .fixed = "  name = \"/usr/bin/less\"\n", .key = described, .a = "\"d\"",
              .b = "\"d2\"", .add = "sudocmd_add", .mod = "sudocmd_mod", .show = "sudocmd_show",
              .id = "/usr/bin/less", .shown_as = described}),
      Object({.type = "sudo_cmdgroup", .fixed = "  name = \"pagers\"\n", .key = described, .a = "\"d\"",
              .b = "\"d2\"", .add = "sudocmdgroup_add", .mod = "sudocmdgroup_mod", .show = "sudocmdgroup_show",
              .id = "pagers", .shown_as = described}),
      Object({.type = "sudo_rule", .fixed = "  name = \"ops\"\n", .key = described, .a = "\"d\"", .b = "\"d2\"",
              .add = "sudorule_add", .mod = "sudorule_mod", .show = "sudorule_show", .id = "ops",
              .shown_as = described}),
      Object({.type = "automemberadd", .fixed = "  name = \"webservers\"\n  type = \"hostgroup\"\n",
              .key = described, .a = "\"d\"", .b = "\"d2\"", .add = "automember_add", .mod = "automember_mod",
              .show = "automember_show", .id = "webservers", .shown_as = described,
              .show_options = R"({"type": "hostgroup"})", .seed = {On("hostgroup_add", "webservers")}}),
      Membership({.type = "host_hostgroup_membership", .parent = "web", .attribute = "host",
                  .seed = With({On("hostgroup_add", "web")}, Hosts()), .add_method = "hostgroup_add_member",
                  .option = "host", .ours = "h1.example.test", .more = "h3.example.test",
                  .admins = "h2.example.test", .show = "hostgroup_show", .shown_as = "member_host"}),
      Membership({.type = "sudo_cmdgroup_membership", .parent = "pagers", .attribute = "sudocmd",
                  .seed = With({On("sudocmdgroup_add", "pagers")}, Commands()),
                  .add_method = "sudocmdgroup_add_member", .option = "sudocmd", .ours = "/usr/bin/less",
                  .more = "/usr/bin/tail", .admins = "/usr/bin/more", .show = "sudocmdgroup_show",
                  .shown_as = "member_sudocmd"}),
      Membership({.type = "user_group_membership", .parent = "devs", .attribute = "user",
                  .seed = With({On("group_add", "devs")}, Users()), .add_method = "group_add_member",
                  .option = "user", .ours = "alice", .more = "carol", .admins = "bob", .show = "group_show",
                  .shown_as = "member_user"}),
      HbacMembership("host", "hbacrule_add_host", hosts),
      HbacMembership("user", "hbacrule_add_user", users),
      HbacMembership("service", "hbacrule_add_service", services),
      SudoRuleMembership("allowcmd", "sudorule_add_allow_command", allowed),
      SudoRuleMembership("denycmd", "sudorule_add_deny_command", denied),
      SudoRuleMembership("host", "sudorule_add_host", hosts),
      SudoRuleMembership("user", "sudorule_add_user", users),
      SudoRuleMembership("runasuser", "sudorule_add_runasuser", runas_users),
      SudoRuleMembership("runasgroup", "sudorule_add_runasgroup", runas_groups),
      // Framework half.
      Object({.type = "group", .fixed = "  cn = \"devs\"\n", .key = described, .a = "\"d\"", .b = "\"d2\"",
              .add = "group_add", .mod = "group_mod", .show = "group_show", .id = "devs", .shown_as = described}),
      Object({.type = "host", .fixed = "  fqdn = \"web1.example.test\"\n  force = true\n", .key = described,
              .a = "\"d\"", .b = "\"d2\"", .add = "host_add", .mod = "host_mod", .show = "host_show",
              .id = "web1.example.test", .shown_as = described}),
      Object({.type = "dns_record",
              .fixed = "  idnsname = \"www\"\n  dnszoneidnsname = \"demo.test.\"\n  type = \"A\"\n",
              .key = "records", .a = "[\"192.0.2.10\"]", .b = "[\"192.0.2.11\"]", .add = "dnsrecord_add",
              .mod = "dnsrecord_mod", .show = "dnsrecord_show", .id = "www", .shown_as = "arecord",
              .seed = {On("dnszone_add", "demo.test.", R"({"skip_overlap_check": true})")}}),
  };
  // The record's probes name the zone as well as the record.
  for (auto& row : rows) {
    // The match is on the name Object built from the type, so renaming the type would silently
    // skip this correction. The probes would then ask for `www` without its zone and expect the
    // bracketed list as the value, since Unquoted strips only a text's own quotes.
    if (row.name != "quillmoss_dns_record") continue;
    // The arguments are positional, the zone first and the record second; On can only write a
    // single name.
    const IpaCall www{"dnsrecord_show", R"(["demo.test.", "www"])"};
    // An empty attribute and value ask only that the entry exists, the same form Exists gives.
    row.added = {{www, "", ""}};
    // The bare address, not the HCL list. It and the next one repeat the row's `a` and `b` by
    // hand, so a changed address has to be changed here as well.
    row.by_config = {{www, "arecord", "192.0.2.10"}};
    row.by_changed = {{www, "arecord", "192.0.2.11"}};
  }

  // A service: every change replaces it.
  rows.push_back({.name = "quillmoss_service",
                  .plugin = Quillmoss(),
                  .config = Block("service", "  krb_hostname = \"HTTP/web.example.test\"\n  force = true\n"
                                             "  skip_host_check = true\n"),
                  .create_method = "service_add",
                  .added = {Exists("service_show", "HTTP/web.example.test@EXAMPLE.TEST")}});

  // The temporary vector lives until the loop ends, so its rows can be moved out. For this program
  // every name gets a resource of its own, and the change drops the block with the unknown name
  // instead of updating a list.
  for (auto& row : ExternalNameRows("quillmoss", Quillmoss())) rows.push_back(std::move(row));
  // Has one administrator's probe, and its option stands quoted in the config, so HeldBefore turns
  // it into a row too, with !authenticate in place of !requiretty.
  rows.push_back(SudoRuleOptionRow("quillmoss", Quillmoss()));
  // HeldBefore passes this row over although it has an administrator's probe: the probe expects
  // "fqdn=^web", while the configuration writes the key and the expression on separate lines, so
  // the quoted value is not found.
  rows.push_back(AutomemberConditionRow("quillmoss", Quillmoss()));

  // A certificate for a service the seed made: the one the lost request
  // made is revoked with the one the re-run made.
  rows.push_back({.name = "quillmoss_certificate",
                  .plugin = Quillmoss(),
                  .seed = {On("service_add", "HTTP/web.example.test", R"({"force": true, "skip_host_check": true})")},
                  .config = Block("certificate", "  principal = \"HTTP/web.example.test\"\n  csr = <<EOT\n" +
                                                     std::string(kCsr) + "EOT\n"),
                  .create_method = "cert_request",
                  .by_config = {{{"cert_find", "[]",
                                  R"({"subject": "web.example.test", "exactly": true, "status": "VALID"})"},
                                 "status",
                                 "VALID"}}});
  return rows;
}

// Objects an administrator made before the configuration named them, with
// values and members a delete would take with them.
std::vector<LostReplyRow> QuillmossExistingObjectRows() {
  using namespace lost_reply_quillmoss;
  // Unlike Object, this puts the object itself in the seed, so the create method meets an entry
  // that is already there. Only `admins` probes are set: what counts is that the administrator's
  // values and members are still in place.
  auto row = [](const std::string& type, const std::string& body, const std::string& add, std::vector<IpaCall> seed,
                std::vector<IpaProbe> admins) {
    return LostReplyRow{.name = "quillmoss_" + type,
                        .plugin = Quillmoss(),
                        .seed = std::move(seed),
                        .config = Block(type, body),
                        .create_method = add,
                        .admins = std::move(admins)};
  };
  // Options for the add commands that take nothing but a description. The text must match the one
  // `described` expects below.
  const std::string admins = R"({"description": "the administrator's"})";
  // `options` is for show commands that need more than the name, as automember_show needs the
  // rule's type.
  auto described = [](const std::string& show, const std::string& key, const std::string& options = "{}") {
    return HoldsValue(show, key, "description", "the administrator's", options);
  };
  // Where a row configures a description or title, it differs from the seeded one, so overwriting
  // it would show as well as deleting the entry. For the user, the config wants "Eng" while the
  // probes expect the title Admin and membership of `staff`. The zone is watched through its `www`
  // record, which would go with it. The service is added by its short principal but looked up with
  // the realm.
  return {
      // Legacy half.
      row("user", "  name = \"jdoe\"\n  first_name = \"John\"\n  last_name = \"Doe\"\n  job_title = \"Eng\"\n",
          "user_add",
          {On("user_add", "jdoe", R"({"givenname": "J", "sn": "D", "title": "Admin"})"), On("group_add", "staff"),
           On("group_add_member", "staff", R"({"user": ["jdoe"]})")},
          {HoldsValue("user_show", "jdoe", "title", "Admin"), HoldsValue("group_show", "staff", "member_user", "jdoe")}),
      row("hostgroup", "  name = \"web\"\n  description = \"d\"\n", "hostgroup_add",
          {On("hostgroup_add", "web", admins), Host("h1.example.test"),
           On("hostgroup_add_member", "web", R"({"host": ["h1.example.test"]})")},
          {described("hostgroup_show", "web"), HoldsValue("hostgroup_show", "web", "member_host", "h1.example.test")}),
      row("dns_zone", "  zone_name = \"demo.test.\"\n  default_ttl = 600\n", "dnszone_add",
          {On("dnszone_add", "demo.test.", R"({"skip_overlap_check": true})"),
           {"dnsrecord_add", R"(["demo.test.", "www"])", R"({"arecord": ["192.0.2.99"]})"}},
          {Exists("dnszone_show", "demo.test."),
           {{"dnsrecord_show", R"(["demo.test.", "www"])"}, "arecord", "192.0.2.99"}}),
      row("hbac_policy", "  name = \"web_login\"\n  description = \"d\"\n", "hbacrule_add",
          {On("hbacrule_add", "web_login", admins), User("alice"),
           On("hbacrule_add_user", "web_login", R"({"user": ["alice"]})")},
          {described("hbacrule_show", "web_login"),
           HoldsValue("hbacrule_show", "web_login", "memberuser_user", "alice")}),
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
      row("automemberadd", "  name = \"webservers\"\n  type = \"hostgroup\"\n  description = \"d\"\n",
          "automember_add",
          {On("hostgroup_add", "webservers"),
           On("automember_add", "webservers", R"({"type": "hostgroup", "description": "the administrator's"})"),
           On("automember_add_condition", "webservers",
              R"({"type": "hostgroup", "key": "fqdn", "automemberinclusiveregex": ["^admin"]})")},
          {described("automember_show", "webservers", kAutomemberShow),
           HoldsValue("automember_show", "webservers", "automemberinclusiveregex", "fqdn=^admin", kAutomemberShow)}),
      // Framework half.
      row("group", "  cn = \"devs\"\n  description = \"d\"\n", "group_add",
          {On("group_add", "devs", admins), User("alice"), On("group_add_member", "devs", R"({"user": ["alice"]})")},
          {described("group_show", "devs"), HoldsValue("group_show", "devs", "member_user", "alice")}),
      row("host", "  fqdn = \"web1.example.test\"\n  force = true\n  description = \"d\"\n", "host_add",
          {On("host_add", "web1.example.test", R"({"force": true, "description": "the administrator's"})"),
           On("hostgroup_add", "web"), On("hostgroup_add_member", "web", R"({"host": ["web1.example.test"]})")},
          {described("host_show", "web1.example.test"),
           HoldsValue("hostgroup_show", "web", "member_host", "web1.example.test")}),
      row("service", "  krb_hostname = \"HTTP/web.example.test\"\n  force = true\n  skip_host_check = true\n",
          "service_add",
          {On("service_add", "HTTP/web.example.test", R"({"force": true, "skip_host_check": true})")},
          {Exists("service_show", "HTTP/web.example.test@EXAMPLE.TEST")}),
  };
}

// Every legacy membership type and the sudo option, and the DNS record,
// whose values of its type under the name are all its own.
std::vector<LostReplyRow> QuillmossHeldBeforeRows() {
  using namespace lost_reply_quillmoss;
  // Keeps the rows with one administrator's probe and one `by_config` probe whose value stands
  // quoted in the config, and swaps in the administrator's value. The group row's user = "alice"
  // becomes user = "bob", whom the seed already added, so the create asks for something already
  // held. Object rows have no administrator's probe and drop out.
  std::vector<LostReplyRow> rows = HeldBefore(QuillmossLostReplyRows());
  // Its arguments also serve the seed's dnsrecord_add, so the record that is created and the one
  // that is probed are the same.
  const IpaCall www{"dnsrecord_show", R"(["demo.test.", "www"])"};
  rows.push_back({.name = "quillmoss_dns_record",
                  .plugin = Quillmoss(),
                  .seed = {On("dnszone_add", "demo.test.", R"({"skip_overlap_check": true})"),
                           {"dnsrecord_add", www.args, R"({"arecord": ["192.0.2.99"]})"}},
                  .config = Block("dns_record", "  idnsname = \"www\"\n  dnszoneidnsname = \"demo.test.\"\n"
                                                "  type = \"A\"\n  records = [\"192.0.2.99\"]\n"),
                  .create_method = "dnsrecord_add",
                  .admins = {{www, "arecord", "192.0.2.99"}}});
  return rows;
}

}  // namespace properties
