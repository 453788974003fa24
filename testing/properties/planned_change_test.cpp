// A planned change reaches the server, or the apply fails: for every
// resource type of both programs, a configured change made after the create
// is carried by a request FreeIPA accepts (an in-place update, or the
// replacement the plan showed). The end-to-end kit's own check (no update
// without a request that changed the server) runs on every apply as well.
// A host's one-time password is sent when an admin set one by hand, and
// FreeIPA's refusal for an enrolled host fails the apply.
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "testing/e2e/e2e_kit.h"
#include "testing/kit/sample_csrs.h"
#include "testing/properties/programs.h"

namespace properties {
namespace planned_change_test {

using ::testing::HasSubstr;

// The test reads a row in a fixed order: kept is looked at first, then refused, and only a row
// with neither is judged by method and value. The rows are written with designated initializers,
// which C++ requires in declaration order, so moving a field here breaks the rows that name it. A
// field left out keeps its empty default, which the test takes as "no such step".
struct PlannedRow {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must differ from the other rows' names; GoogleTest stops at registration otherwise.
  std::string name{};  // "<program>_<type>[_<case>]"
  // Chooses the program that the row's workspace runs.
  e2e::Plugin plugin{};
  // Objects the configuration names but does not manage; may be null.
  std::function<void(const e2e::Sim&)> seed{};
  // A whole configuration with its parent blocks, not just the body of one block.
  std::string config{};   // the create
  // Written over config in the same workspace, so the resource must keep its type and local name
  // for Terraform to see a change of it rather than an unrelated new resource.
  std::string changed{};  // the same resources, one of them with a configured change
  // What an administrator does between the two applies; may be null.
  std::function<void(const e2e::Sim&)> between{};
  // The request that must carry the change: its command and a text among
  // its values.
  std::string method{}, value{};
  // When set, the change is refused (by FreeIPA, or by the plan) and the
  // apply fails saying this.
  std::string refused{};
  // The change takes out a value FreeIPA requires or keeps: no apply would
  // carry it out, so the plan shows none.
  bool kept = false;
  // What the server holds after each apply (the create's and the
  // change's), beside what the plan showed; may be null.
  std::function<void(const e2e::Sim&)> holds{};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the row's namespace.
// Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const PlannedRow& row, std::ostream* os) { *os << row.name; }

// Whether `v` holds a text containing `needle`, at any depth.
bool Holds(const freeipa::Json& v, const std::string& needle) {
  // Recurses through arrays and objects and stops at the first match. An empty needle matches the
  // first string met, so a row that relies on this search needs a text of its own.
  switch (v.kind()) {
    case freeipa::Json::Kind::kString:
      // A part of the string is enough: "2030-01-01" is found in "2030-01-01T00:00:00Z". A row's
      // value should therefore not also occur in the text it replaces, or a request with the old
      // text would pass.
      return v.as_string().find(needle) != std::string::npos;
    case freeipa::Json::Kind::kNumber:
      // A number has to match as a whole, unlike a string: the needle "600" does not match the
      // number 6000, but it would match the string "6000".
      return v.Format() == needle;
    case freeipa::Json::Kind::kArray:
      for (const auto& e : v.as_array()) {
        if (Holds(e, needle)) return true;
      }
      return false;
    case freeipa::Json::Kind::kObject:
      // Only the values are searched. An option's key that happens to contain the needle does not
      // count as carrying it.
      for (const auto& [k, e] : v.as_object()) {
        if (Holds(e, needle)) return true;
      }
      return false;
    // Null and booleans never match, so a change that is sent only as true or false cannot be
    // found by this search.
    default:
      return false;
  }
}

// Whether FreeIPA accepted a `method` request carrying `value`: answered
// without an error and, for a member command, with a member completed.
bool Accepted(const e2e::Sim& sim, const std::string& method, const std::string& value) {
  // One log entry has to pass all the checks below. A request that fails one is skipped rather
  // than ending the search, so an attempt that was refused does not hide a later one that
  // succeeded.
  for (const auto& entry : sim.LogEntries("/ipa/session/json")) {
    const auto& e = entry.as_object();
    auto body = freeipa::Json::Parse(e.at("body").as_string());
    // Bodies that do not parse, or that are not JSON objects, carry no command and are passed
    // over.
    if (!body.ok() || body->kind() != freeipa::Json::Kind::kObject) continue;
    const auto& request = body->as_object();
    // Compares JSON values, so the command's name must match exactly; "host_mod" does not stand
    // for "hostgroup_mod".
    if (!request.contains("method") || request.at("method") != freeipa::Json(method)) continue;
    // The search is limited to the parameters, so text elsewhere in the body, such as the
    // command's own name, cannot satisfy it.
    if (!request.contains("params") || !Holds(request.at("params"), value)) continue;
    // FreeIPA reports a refusal inside the reply, so a request that arrived is not yet one that
    // was carried out.
    if (!e.at("error_code").is_null()) continue;
    // A member command can be answered without an error and still add nobody, listing the failures
    // in its result with a count of 0. Commands without such a count have null here and pass on
    // the missing error alone.
    if (!e.at("completed").is_null() && e.at("completed").as_number() <= 0) continue;
    return true;
  }
  return false;
}

using testkit::kWebCsr1;
using testkit::kWebCsr2;

// Seeds: users u1 and u2, groups g1 and g2, hosts web1 and web2, commands
// /usr/bin/less and /usr/bin/more.
void SeedMembers(const e2e::Sim& sim) {
  // An ASSERT in a helper returns from that helper only. The test therefore calls the seed inside
  // ASSERT_NO_FATAL_FAILURE, which stops the row when something here failed.
  auto admin = sim.Admin();
  ASSERT_TRUE(admin);
  // The names created here and below are the ones the membership rows pass as first and second, so
  // the two have to be changed together. The parent group or rule is not seeded: the row's own
  // configuration creates it.
  for (const char* uid : {"u1", "u2"}) {
    freeipa::UserAddArgs args{.Givenname = "U", .Sn = uid};
    freeipa::UserAddOptionalArgs opt{.UID = uid};
    ASSERT_TRUE(admin->UserAdd(&args, &opt).ok()) << uid;
  }
  for (const char* cn : {"g1", "g2"}) {
    freeipa::GroupAddArgs args{.Cn = cn};
    ASSERT_TRUE(admin->GroupAdd(&args, nullptr).ok()) << cn;
  }
  for (const char* fqdn : {"web1.example.test", "web2.example.test"}) {
    freeipa::HostAddArgs args{.Fqdn = fqdn};
    // The seeded hosts have no DNS record, and FreeIPA refuses to add such a host unless it is
    // forced.
    freeipa::HostAddOptionalArgs opt{.Force = true};
    ASSERT_TRUE(admin->HostAdd(&args, &opt).ok()) << fqdn;
  }
  for (const char* cmd : {"/usr/bin/less", "/usr/bin/more"}) {
    freeipa::SudocmdAddArgs args{.Sudocmd = cmd};
    ASSERT_TRUE(admin->SudocmdAdd(&args, nullptr).ok()) << cmd;
  }
}

// The principal has to be the one the certificate rows name in their configuration, as those rows
// do not create the service themselves.
void SeedService(const e2e::Sim& sim) {
  freeipa::ServiceAddArgs add{.Krbcanonicalname = "HTTP/web.example.test"};
  // Nothing here creates the host web.example.test. Force gets past the missing DNS record and
  // SkipHostCheck past the missing host entry.
  freeipa::ServiceAddOptionalArgs opt{.Force = true, .SkipHostCheck = true};
  ASSERT_TRUE(sim.Admin()->ServiceAdd(&add, &opt).ok());
}

// An administrator gives the host a one-time password by hand.
void SetOneTimePassword(const e2e::Sim& sim) {
  // The host is the one both bare-host configurations create, so this can run only after the first
  // apply. The password set here differs from the configured one, which lets the test tell the two
  // apart in the requests.
  freeipa::HostModArgs args{.Fqdn = "web1.example.test"};
  freeipa::HostModOptionalArgs opt{.Userpassword = std::string("Otp-Admin-1")};
  ASSERT_TRUE(sim.Admin()->HostMod(&args, &opt).ok());
}

// An administrator revokes every valid certificate, declaring its key
// compromised.
void CompromiseKeys(const e2e::Sim& sim) {
  // Runs between the two applies, when the certificate issued by the first one is on the server.
  // With no valid certificate the loop does nothing and reports no failure; the row would then
  // fail later, when the second apply is not refused.
  freeipa::CertFindArgs args;
  freeipa::CertFindOptionalArgs opt{.Status = "VALID", .All = true};
  auto found = sim.Admin()->CertFind("", &args, &opt);
  ASSERT_TRUE(found.ok()) << found.status().ToString();
  for (const auto& cert : found->Result) {
    freeipa::CertRevokeArgs revoke{.SerialNumber = cert.SerialNumber};
    // Reason 1 is keyCompromise in the X.509 list of revocation reasons. It is what ties the
    // revocation to the key and not just to this one certificate, which the row that presents the
    // same key again depends on.
    freeipa::CertRevokeOptionalArgs reason{.RevocationReason = 1};
    ASSERT_TRUE(sim.Admin()->CertRevoke(&revoke, &reason).ok());
  }
}

// Uses the simulator's own control path instead of an administrator's command. A reply other than
// the empty object fails the test, but without a fatal failure, so the row still goes on to its
// second apply.
void Enroll(const e2e::Sim& sim) {
  EXPECT_EQ(sim.Post("/_sim/enroll", R"({"host": "web1.example.test"})"), "{}\n");
}

// The local name is "r" in both of a row's configurations, so Terraform compares the same resource
// before and after. The body must end in a newline, or the closing brace lands on its last line.
// Parent blocks use other local names, such as "p" or "z".
std::string Block(const std::string& type, const std::string& body) {
  return "resource \"" + type + "\" \"r\" {\n" + body + "}\n";
}

// A rule or group the row's resource belongs to, with its block.
std::string With(const std::string& parent, const std::string& resource) { return parent + resource; }

// A membership row of brackenfold: `list` goes from [first] to [first, second].
PlannedRow BfMembership(const std::string& type, const std::string& parent_block, const std::string& parent,
                        const std::string& list, const std::string& first, const std::string& second,
                        const std::string& method) {
  // Both configurations come from this one lambda, so they differ only in the member list. The
  // parent is put in without quotes because it is a reference such as freeipa_group.p.name, which
  // also makes Terraform create the parent before the membership.
  auto block = [&](const std::string& members) {
    return With(parent_block, Block(type, "  name       = " + parent + "\n  identifier = \"core\"\n  " + list +
                                               " = " + members + "\n"));
  };
  // substr(8) cuts off "freeipa_", so "freeipa_user_group_membership" gives the name
  // "brackenfold_user_group_membership". The type must start with that prefix. Only the second
  // member is looked for, since it is the one the change adds.
  return {.name = "brackenfold_" + type.substr(8),
          .plugin = Brackenfold(),
          .seed = SeedMembers,
          .config = block("[\"" + first + "\"]"),
          .changed = block("[\"" + first + "\", \"" + second + "\"]"),
          .method = method,
          .value = second};
}

// A membership row of quillmoss: the one member `attr` names changes.
PlannedRow QmMembership(const std::string& type, const std::string& parent_block, const std::string& parent,
                        const std::string& attr, const std::string& first, const std::string& second,
                        const std::string& method) {
  // The member is a single quoted string here, not a list, so going from first to second takes one
  // member out as well as putting one in.
  auto block = [&](const std::string& member) {
    return With(parent_block, Block(type, "  name = " + parent + "\n  " + attr + " = \"" + member + "\"\n"));
  };
  // Looks for the add of the second member. The removal of the first is not searched for here; it
  // shows only through the empty plan the test expects after the change.
  return {.name = "quillmoss_" + type.substr(8),
          .plugin = Quillmoss(),
          .seed = SeedMembers,
          .config = block(first),
          .changed = block(second),
          .method = method,
          .value = second};
}

// A row whose resource changes one attribute from `before` to `after` (the
// rest of the body alike).
PlannedRow Attribute(const e2e::Plugin& plugin, const std::string& type, const std::string& prefix,
                     const std::string& body, const std::string& before, const std::string& after,
                     const std::string& method, const std::string& value) {
  // The prefix, holding any parent blocks, goes in front of both configurations unchanged, so the
  // attribute is the only difference the plan can see. No seed is set: whatever such a row needs
  // has to be in the prefix.
  return {.name = ProgramName(plugin) + "_" + type.substr(8),
          .plugin = plugin,
          .config = prefix + Block(type, body + before),
          .changed = prefix + Block(type, body + after),
          .method = method,
          .value = value};
}

// The expiration configured beside a password, and whether the user holds
// it: FreeIPA expires a password an administrator sets at once.
constexpr const char* kExpiration = "  krb_password_expiration = \"2030-01-01T00:00:00Z\"\n";
// Runs after the create and again after the change, by way of the row's holds. It reads the user
// from the server, so it also catches an expiration that was sent but then overwritten when the
// password was set.
void HoldsExpiration(const e2e::Sim& sim) {
  freeipa::UserShowArgs args;
  // The same user name as in the rows built below; the two must be changed together.
  freeipa::UserShowOptionalArgs opt{.UID = "alee", .All = true};
  auto shown = sim.Admin()->UserShow(&args, &opt);
  ASSERT_TRUE(shown.ok()) << shown.status().ToString();
  // A user without an expiration would leave nothing to dereference on the next line, so this has
  // to be fatal.
  ASSERT_TRUE(shown->Result.Krbpasswordexpiration);
  // Compares the formatted time with the configured text, so the configured value must itself be
  // written in this RFC 3339 form, in UTC.
  auto text = shown->Result.Krbpasswordexpiration->FormatRFC3339();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "2030-01-01T00:00:00Z");
}

// Rows of a user whose configured expiration must outlast a new password
// (`before` to `after`: given, or generated).
std::vector<PlannedRow> PasswordExpirationRows(const e2e::Plugin& plugin) {
  // The part both configurations share. The expiration is added to both of them below, so it never
  // changes in the configuration; only the password does.
  const std::string user = "  name = \"alee\"\n  first_name = \"Ann\"\n  last_name = \"Lee\"\n";
  const std::string program = ProgramName(plugin);
  std::vector<PlannedRow> rows;
  // The first case sets a password at the create and replaces it. The second creates the user
  // without one and then asks for a generated password, so its empty "before" is intended.
  for (const auto& [name, before, after] :
       {std::tuple{"_user_password_expiration", "  userpassword = \"Pw-Tf-1\"\n", "  userpassword = \"Pw-Tf-2\"\n"},
        std::tuple{"_user_random_password_expiration", "", "  random_password = true\n"}}) {
    // The value looked for is the date, not the password: user_mod has to carry the expiration
    // again although the configuration did not change it. The date alone is enough, since strings
    // match by part.
    rows.push_back({.name = program + name,
                    .plugin = plugin,
                    .config = Block("freeipa_user", user + kExpiration + before),
                    .changed = Block("freeipa_user", user + kExpiration + after),
                    .method = "user_mod",
                    .value = "2030-01-01",
                    .holds = HoldsExpiration});
  }
  return rows;
}

// The local name "p" is what the rows' references, such as freeipa_sudo_rule.p.name, rely on.
constexpr const char* kBfSudoRule = "resource \"freeipa_sudo_rule\" \"p\" {\n  name = \"ops\"\n}\n";
constexpr const char* kBfHbacPolicy = "resource \"freeipa_hbac_policy\" \"p\" {\n  name = \"ops\"\n}\n";
// Has no one-time password, so the userpassword a row appends in its second configuration is the
// configured change. The host name must stay the one that the steps between the applies act on.
constexpr const char* kBfBareHost =
    "  name       = \"web1.example.test\"\n  ip_address = \"192.0.2.10\"\n  description = \"web\"\n";
// The rows append a name server to this body or leave it out. The check of that server is switched
// off because ns1.example.test is only a made-up name in these configurations.
constexpr const char* kBfNamedZone = "  zone_name = \"example.test\"\n  skip_nameserver_check = true\n";
// Here the zone name is written with its trailing dot, unlike in the other program's rows.
constexpr const char* kQmNamedZone = "  zone_name = \"example.test.\"\n  skip_nameserver_check = true\n";
// Gives no address, so the host is added by force; the other program's body gives an ip_address
// instead.
constexpr const char* kQmBareHost = "  fqdn  = \"web1.example.test\"\n  force = true\n  description = \"web\"\n";

// The command a row names is part of what it tests. A description goes out in the type's own mod
// command, while a changed sudo option or a new member goes out in an add command.
std::vector<PlannedRow> BrackenfoldRows() {
  const e2e::Plugin bf = Brackenfold();
  // The DNS record row takes its zone from this block through computed_zone_name, so the zone
  // exists before the record is added.
  const std::string zone = "resource \"freeipa_dns_zone\" \"z\" {\n  zone_name = \"example.test\"\n}\n";
  // Rows can reuse names such as "ops" and web1.example.test because the test starts a new
  // simulator for each row.
  std::vector<PlannedRow> rows = {
      Attribute(bf, "freeipa_user", "", "  name = \"alee\"\n  first_name = \"Ann\"\n  last_name = \"Lee\"\n",
                "  city = \"Oslo\"\n", "  city = \"Bergen\"\n", "user_mod", "Bergen"),
      Attribute(bf, "freeipa_group", "", "  name = \"devs\"\n", "  description = \"devs\"\n",
                "  description = \"developers\"\n", "group_mod", "developers"),
      Attribute(bf, "freeipa_host", "", "  name = \"web1.example.test\"\n  ip_address = \"192.0.2.10\"\n",
                "  description = \"web\"\n", "  description = \"web server\"\n", "host_mod", "web server"),
      Attribute(bf, "freeipa_hostgroup", "", "  name = \"web\"\n", "  description = \"web\"\n",
                "  description = \"web hosts\"\n", "hostgroup_mod", "web hosts"),
      Attribute(bf, "freeipa_dns_zone", "", "  zone_name = \"example.test\"\n", "  ttl = 300\n", "  ttl = 600\n",
                "dnszone_mod", "600"),
      Attribute(bf, "freeipa_dns_record", zone,
                "  zone_name = freeipa_dns_zone.z.computed_zone_name\n  name = \"www\"\n  type = \"A\"\n",
                "  records = [\"192.0.2.10\"]\n", "  records = [\"192.0.2.11\"]\n", "dnsrecord_add", "192.0.2.11"),
      Attribute(bf, "freeipa_sudo_cmd", "", "  name = \"/usr/bin/less\"\n", "  description = \"pager\"\n",
                "  description = \"a pager\"\n", "sudocmd_mod", "a pager"),
      Attribute(bf, "freeipa_sudo_cmdgroup", "", "  name = \"pagers\"\n", "  description = \"pagers\"\n",
                "  description = \"all pagers\"\n", "sudocmdgroup_mod", "all pagers"),
      Attribute(bf, "freeipa_sudo_rule", "", "  name = \"ops\"\n", "  description = \"ops\"\n",
                "  description = \"operators\"\n", "sudorule_mod", "operators"),
      Attribute(bf, "freeipa_sudo_rule_option", kBfSudoRule, "  name = freeipa_sudo_rule.p.name\n",
                "  option = \"!authenticate\"\n", "  option = \"!requiretty\"\n", "sudorule_add_option",
                "!requiretty"),
      Attribute(bf, "freeipa_hbac_policy", "", "  name = \"ops\"\n", "  description = \"ops\"\n",
                "  description = \"operators\"\n", "hbacrule_mod", "operators"),
      Attribute(bf, "freeipa_automemberadd",
                "resource \"freeipa_hostgroup\" \"p\" {\n  name = \"webservers\"\n}\n",
                "  name = freeipa_hostgroup.p.name\n  type = \"hostgroup\"\n", "  description = \"web\"\n",
                "  description = \"web hosts\"\n", "automember_mod", "web hosts"),
      Attribute(bf, "freeipa_automemberadd_condition",
                "resource \"freeipa_hostgroup\" \"p\" {\n  name = \"webservers\"\n}\n"
                "resource \"freeipa_automemberadd\" \"a\" {\n  name = freeipa_hostgroup.p.name\n"
                "  type = \"hostgroup\"\n}\n",
                "  name = freeipa_automemberadd.a.name\n  type = \"hostgroup\"\n  key = \"fqdn\"\n"
                "  description = \"web hosts\"\n",
                "  inclusiveregex = [\"^web\"]\n", "  inclusiveregex = [\"^web\", \"^app\"]\n",
                "automember_add_condition", "^app"),
      BfMembership("freeipa_user_group_membership", "resource \"freeipa_group\" \"p\" {\n  name = \"team\"\n}\n",
                   "freeipa_group.p.name", "users", "u1", "u2", "group_add_member"),
      BfMembership("freeipa_host_hostgroup_membership",
                   "resource \"freeipa_hostgroup\" \"p\" {\n  name = \"web\"\n}\n", "freeipa_hostgroup.p.name",
                   "hosts", "web1.example.test", "web2.example.test", "hostgroup_add_member"),
      BfMembership("freeipa_sudo_cmdgroup_membership",
                   "resource \"freeipa_sudo_cmdgroup\" \"p\" {\n  name = \"pagers\"\n}\n",
                   "freeipa_sudo_cmdgroup.p.name", "sudocmds", "/usr/bin/less", "/usr/bin/more",
                   "sudocmdgroup_add_member"),
      BfMembership("freeipa_sudo_rule_allowcmd_membership", kBfSudoRule, "freeipa_sudo_rule.p.name", "sudocmds",
                   "/usr/bin/less", "/usr/bin/more", "sudorule_add_allow_command"),
      BfMembership("freeipa_sudo_rule_denycmd_membership", kBfSudoRule, "freeipa_sudo_rule.p.name", "sudocmds",
                   "/usr/bin/less", "/usr/bin/more", "sudorule_add_deny_command"),
      BfMembership("freeipa_sudo_rule_host_membership", kBfSudoRule, "freeipa_sudo_rule.p.name", "hosts",
                   "web1.example.test", "web2.example.test", "sudorule_add_host"),
      BfMembership("freeipa_sudo_rule_runasgroup_membership", kBfSudoRule, "freeipa_sudo_rule.p.name",
                   "runasgroups", "g1", "g2", "sudorule_add_runasgroup"),
      BfMembership("freeipa_sudo_rule_runasuser_membership", kBfSudoRule, "freeipa_sudo_rule.p.name",
                   "runasusers", "u1", "u2", "sudorule_add_runasuser"),
      BfMembership("freeipa_sudo_rule_user_membership", kBfSudoRule, "freeipa_sudo_rule.p.name", "users", "u1",
                   "u2", "sudorule_add_user"),
      BfMembership("freeipa_hbac_policy_host_membership", kBfHbacPolicy, "freeipa_hbac_policy.p.name", "hosts",
                   "web1.example.test", "web2.example.test", "hbacrule_add_host"),
      BfMembership("freeipa_hbac_policy_user_membership", kBfHbacPolicy, "freeipa_hbac_policy.p.name", "users",
                   "u1", "u2", "hbacrule_add_user"),
      BfMembership("freeipa_hbac_policy_service_membership", kBfHbacPolicy, "freeipa_hbac_policy.p.name",
                   "services", "sshd", "login", "hbacrule_add_service"),
      // An admin reset the host's one-time password by hand: the configured
      // one is sent.
      {.name = "brackenfold_host_otp_reset",
       .plugin = bf,
       .config = Block("freeipa_host", kBfBareHost),
       .changed = Block("freeipa_host", std::string(kBfBareHost) + "  userpassword = \"Otp-Tf-2\"\n"),
       .between = SetOneTimePassword,
       .method = "host_mod",
       .value = "Otp-Tf-2"},
      // FreeIPA requires a name server: one taken out stays.
      {.name = "brackenfold_dns_zone_nameserver_removed",
       .plugin = bf,
       .config = Block("freeipa_dns_zone", kBfNamedZone + std::string("  authoritative_nameserver = \"ns1.example.test.\"\n")),
       .changed = Block("freeipa_dns_zone", kBfNamedZone),
       .kept = true},
      // FreeIPA refuses a one-time password for an enrolled host.
      {.name = "brackenfold_host_enrolled",
       .plugin = bf,
       .config = Block("freeipa_host", kBfBareHost),
       .changed = Block("freeipa_host", std::string(kBfBareHost) + "  userpassword = \"Otp-Tf-2\"\n"),
       .between = Enroll,
       .refused = "Password cannot be set on enrolled host"},
  };
  return rows;
}

// Covers two types the other table does not have, the service and the certificate. The changed DNS
// record is expected in dnsrecord_mod here, where the other program's row expects dnsrecord_add.
std::vector<PlannedRow> QuillmossRows() {
  const e2e::Plugin qm = Quillmoss();
  const std::string zone = "resource \"freeipa_dns_zone\" \"z\" {\n  zone_name = \"example.test.\"\n}\n";
  // This block and the next are parents only: the sudo and HBAC rows put them in front of both
  // configurations and refer to them by the local name "p".
  const std::string rule = "resource \"freeipa_sudo_rule\" \"p\" {\n  name = \"ops\"\n}\n";
  const std::string policy = "resource \"freeipa_hbac_policy\" \"p\" {\n  name = \"ops\"\n}\n";
  // The service row changes the principal itself, so it expects a service_add for the new name and
  // not a mod. The certificate row's value contains a line break; the search runs on parsed JSON,
  // so it matches a real newline in the request and not an escape sequence.
  std::vector<PlannedRow> rows = {
      Attribute(qm, "freeipa_user", "", "  name = \"alee\"\n  first_name = \"Ann\"\n  last_name = \"Lee\"\n",
                "  city = \"Oslo\"\n", "  city = \"Bergen\"\n", "user_mod", "Bergen"),
      Attribute(qm, "freeipa_group", "", "  cn = \"devs\"\n", "  description = \"devs\"\n",
                "  description = \"developers\"\n", "group_mod", "developers"),
      Attribute(qm, "freeipa_host", "", "  fqdn = \"web1.example.test\"\n  force = true\n",
                "  description = \"web\"\n", "  description = \"web server\"\n", "host_mod", "web server"),
      Attribute(qm, "freeipa_hostgroup", "", "  name = \"web\"\n", "  description = \"web\"\n",
                "  description = \"web hosts\"\n", "hostgroup_mod", "web hosts"),
      Attribute(qm, "freeipa_dns_zone", "", "  zone_name = \"example.test.\"\n", "  ttl = 300\n",
                "  ttl = 600\n", "dnszone_mod", "600"),
      Attribute(qm, "freeipa_dns_record", zone,
                "  dnszoneidnsname = freeipa_dns_zone.z.zone_name\n  idnsname = \"www\"\n  type = \"A\"\n",
                "  records = [\"192.0.2.10\"]\n", "  records = [\"192.0.2.11\"]\n", "dnsrecord_mod", "192.0.2.11"),
      Attribute(qm, "freeipa_sudo_cmd", "", "  name = \"/usr/bin/less\"\n", "  description = \"pager\"\n",
                "  description = \"a pager\"\n", "sudocmd_mod", "a pager"),
      Attribute(qm, "freeipa_sudo_cmdgroup", "", "  name = \"pagers\"\n", "  description = \"pagers\"\n",
                "  description = \"all pagers\"\n", "sudocmdgroup_mod", "all pagers"),
      Attribute(qm, "freeipa_sudo_rule", "", "  name = \"ops\"\n", "  description = \"ops\"\n",
                "  description = \"operators\"\n", "sudorule_mod", "operators"),
      Attribute(qm, "freeipa_sudo_rule_option", rule, "  name = freeipa_sudo_rule.p.name\n",
                "  option = \"!authenticate\"\n", "  option = \"!requiretty\"\n", "sudorule_add_option",
                "!requiretty"),
      Attribute(qm, "freeipa_hbac_policy", "", "  name = \"ops\"\n", "  description = \"ops\"\n",
                "  description = \"operators\"\n", "hbacrule_mod", "operators"),
      Attribute(qm, "freeipa_automemberadd",
                "resource \"freeipa_hostgroup\" \"p\" {\n  name = \"webservers\"\n}\n",
                "  name = freeipa_hostgroup.p.name\n  type = \"hostgroup\"\n", "  description = \"web\"\n",
                "  description = \"web hosts\"\n", "automember_mod", "web hosts"),
      Attribute(qm, "freeipa_automemberadd_condition",
                "resource \"freeipa_hostgroup\" \"p\" {\n  name = \"webservers\"\n}\n"
                "resource \"freeipa_automemberadd\" \"a\" {\n  name = freeipa_hostgroup.p.name\n"
                "  type = \"hostgroup\"\n}\n",
                "  name = freeipa_automemberadd.a.name\n  type = \"hostgroup\"\n  key = \"fqdn\"\n",
                "  inclusiveregex = [\"^web\"]\n", "  inclusiveregex = [\"^web\", \"^app\"]\n",
                "automember_add_condition", "^app"),
      Attribute(qm, "freeipa_service", "", "  force = true\n  skip_host_check = true\n",
                "  krb_hostname = \"HTTP/web1.example.test\"\n", "  krb_hostname = \"HTTP/web2.example.test\"\n",
                "service_add", "HTTP/web2.example.test"),
      {.name = "quillmoss_certificate",
       .plugin = qm,
       .seed = SeedService,
       .config = Block("freeipa_certificate",
                       "  principal = \"HTTP/web.example.test\"\n  csr = <<EOT\n" + std::string(kWebCsr1) + "EOT\n"),
       .changed = Block("freeipa_certificate",
                        "  principal = \"HTTP/web.example.test\"\n  csr = <<EOT\n" + std::string(kWebCsr2) + "EOT\n"),
       .method = "cert_request",
       .value = "MIHuMIGUAgEAMDIxFTATBgNVBAoMDEVYQU1QTEUuVEVTVDEZMBcGA1UEAwwQd2Vi\nLmV4YW1wbGUudGVzdDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABGTTVjVuX5Cq"},
      // A certificate revoked for key compromise: a request that carries the
      // same key again (here in another form) is refused by the plan.
      {.name = "quillmoss_certificate_key_compromised",
       .plugin = qm,
       .seed = SeedService,
       .config = Block("freeipa_certificate",
                       "  principal = \"HTTP/web.example.test\"\n  csr = <<EOT\n" + std::string(kWebCsr1) + "EOT\n"),
       .changed = Block("freeipa_certificate", "  principal = \"HTTP/web.example.test\"\n  csr = <<EOT\n" +
                                                   testkit::WithoutArmour(kWebCsr1) + "EOT\n"),
       .between = CompromiseKeys,
       .refused = "Certificate key compromised"},
      QmMembership("freeipa_user_group_membership", "resource \"freeipa_group\" \"p\" {\n  cn = \"team\"\n}\n",
                   "freeipa_group.p.cn", "user", "u1", "u2", "group_add_member"),
      QmMembership("freeipa_host_hostgroup_membership",
                   "resource \"freeipa_hostgroup\" \"p\" {\n  name = \"web\"\n}\n", "freeipa_hostgroup.p.name",
                   "host", "web1.example.test", "web2.example.test", "hostgroup_add_member"),
      QmMembership("freeipa_sudo_cmdgroup_membership",
                   "resource \"freeipa_sudo_cmdgroup\" \"p\" {\n  name = \"pagers\"\n}\n",
                   "freeipa_sudo_cmdgroup.p.name", "sudocmd", "/usr/bin/less", "/usr/bin/more",
                   "sudocmdgroup_add_member"),
      QmMembership("freeipa_sudo_rule_allowcmd_membership", rule, "freeipa_sudo_rule.p.name", "sudocmd",
                   "/usr/bin/less", "/usr/bin/more", "sudorule_add_allow_command"),
      QmMembership("freeipa_sudo_rule_denycmd_membership", rule, "freeipa_sudo_rule.p.name", "sudocmd",
                   "/usr/bin/less", "/usr/bin/more", "sudorule_add_deny_command"),
      QmMembership("freeipa_sudo_rule_host_membership", rule, "freeipa_sudo_rule.p.name", "host",
                   "web1.example.test", "web2.example.test", "sudorule_add_host"),
      QmMembership("freeipa_sudo_rule_runasgroup_membership", rule, "freeipa_sudo_rule.p.name", "runasgroup",
                   "g1", "g2", "sudorule_add_runasgroup"),
      QmMembership("freeipa_sudo_rule_runasuser_membership", rule, "freeipa_sudo_rule.p.name", "runasuser", "u1",
                   "u2", "sudorule_add_runasuser"),
      QmMembership("freeipa_sudo_rule_user_membership", rule, "freeipa_sudo_rule.p.name", "user", "u1", "u2",
                   "sudorule_add_user"),
      QmMembership("freeipa_hbac_policy_host_membership", policy, "freeipa_hbac_policy.p.name", "host",
                   "web1.example.test", "web2.example.test", "hbacrule_add_host"),
      QmMembership("freeipa_hbac_policy_user_membership", policy, "freeipa_hbac_policy.p.name", "user", "u1",
                   "u2", "hbacrule_add_user"),
      QmMembership("freeipa_hbac_policy_service_membership", policy, "freeipa_hbac_policy.p.name", "service",
                   "sshd", "login", "hbacrule_add_service"),
      // FreeIPA requires a name server: one taken out or emptied stays.
      {.name = "quillmoss_dns_zone_nameserver_removed",
       .plugin = qm,
       .config = Block("freeipa_dns_zone", kQmNamedZone + std::string("  authoritative_nameserver = \"ns1.example.test.\"\n")),
       .changed = Block("freeipa_dns_zone", kQmNamedZone),
       .kept = true},
      {.name = "quillmoss_dns_zone_nameserver_emptied",
       .plugin = qm,
       .config = Block("freeipa_dns_zone", kQmNamedZone + std::string("  authoritative_nameserver = \"ns1.example.test.\"\n")),
       .changed = Block("freeipa_dns_zone", kQmNamedZone + std::string("  authoritative_nameserver = \"\"\n")),
       .kept = true},
      {.name = "quillmoss_host_otp_reset",
       .plugin = qm,
       .config = Block("freeipa_host", kQmBareHost),
       .changed = Block("freeipa_host", std::string(kQmBareHost) + "  userpassword = \"Otp-Tf-2\"\n"),
       .between = SetOneTimePassword,
       .method = "host_mod",
       .value = "Otp-Tf-2"},
      {.name = "quillmoss_host_enrolled",
       .plugin = qm,
       .config = Block("freeipa_host", kQmBareHost),
       .changed = Block("freeipa_host", std::string(kQmBareHost) + "  userpassword = \"Otp-Tf-2\"\n"),
       .between = Enroll,
       .refused = "Password cannot be set on enrolled host"},
  };
  return rows;
}

std::vector<PlannedRow> AllRows() {
  auto rows = BrackenfoldRows();
  // The vector returned by the call lives until the loop ends, so its rows can be moved out
  // instead of copied.
  for (auto& row : QuillmossRows()) rows.push_back(std::move(row));
  // The password rows are the same for both programs. Their names start with the program's name,
  // which keeps them apart in the joined table.
  for (const auto& plugin : {Brackenfold(), Quillmoss()}) {
    for (auto& row : PasswordExpirationRows(plugin)) rows.push_back(std::move(row));
  }
  return rows;
}

// Holds no state: the simulator and the workspace are local to the test body, so rows cannot see
// one another's objects and may run in any order or alone.
class PlannedChangeTest : public ::testing::TestWithParam<PlannedRow> {};

// Applies the first configuration, lets the administrator act, then writes the second and judges
// it in one of three ways: nothing planned, refused with a message, or accepted by the server. The
// first two return early, so the request search and the log check at the end apply only to the
// third.
TEST_P(PlannedChangeTest, ReachesTheServerOrFails) {
  const PlannedRow& row = GetParam();
  std::string why;
  auto sim = e2e::Sim::Start(&why);
  ASSERT_TRUE(sim) << why;
  // Built on the simulator and declared after it, so it is destroyed first, while the simulator
  // still exists.
  e2e::Workspace ws(*sim, row.plugin);
  // Calling an empty std::function throws, so the optional steps are tested before they are
  // called.
  if (row.seed) {
    ASSERT_NO_FATAL_FAILURE(row.seed(*sim));
  }
  // One apply leaves what its plan showed: the next plan is empty.
  auto expect_applied = [&](const char* which) {
    // With -detailed-exitcode Terraform returns 0 for an empty plan, 2 for one with changes and 1
    // for an error. Comparing with 0 therefore catches both a leftover difference and a plan that
    // failed.
    testkit::HostRun plan = ws.Run({"plan", "-detailed-exitcode"});
    EXPECT_EQ(plan.code, 0) << "the plan after the " << which << " is not empty\n" << plan.Text();
    if (row.holds) row.holds(*sim);
  };
  ws.WriteConfig(row.config);
  testkit::HostRun r = ws.Run({"apply"});
  // Fatal, because the rest of the test judges a change to resources that this apply must have
  // created.
  ASSERT_EQ(r.code, 0) << r.Text();
  expect_applied("create");
  // Comes after the check of the create, so that the plan judged there does not see what the
  // administrator changed by hand.
  if (row.between) {
    ASSERT_NO_FATAL_FAILURE(row.between(*sim));
  }

  ws.WriteConfig(row.changed);
  // The plan is checked before the apply, as the apply alone would not show whether a change had
  // been announced. The apply must then still succeed. No request is looked for, since such a row
  // names no command.
  if (row.kept) {
    r = ws.Run({"plan", "-detailed-exitcode"});
    EXPECT_EQ(r.code, 0) << "a removal no apply carries out was planned\n" << r.Text();
    r = ws.Run({"apply"});
    EXPECT_EQ(r.code, 0) << r.Text();
    return;
  }
  // Drops the requests of the create and of the administrator. Otherwise they could stand in for
  // the change: the password expiration is already in the first configuration, and the
  // administrator's password reset is itself a host_mod.
  sim->ClearLog();
  r = ws.Run({"apply"});
  // The exit code alone would accept a failure for some other reason, so the message must appear
  // in the error output too. The row passes whether the plan or the server refused.
  if (!row.refused.empty()) {
    EXPECT_EQ(r.code, 1) << r.Text();
    EXPECT_THAT(r.err, HasSubstr(row.refused));
    return;
  }
  ASSERT_EQ(r.code, 0) << r.Text();
  // A successful apply is not enough here: the log must also show that the change itself went out
  // and was accepted, and not just that Terraform recorded it.
  EXPECT_TRUE(Accepted(*sim, row.method, row.value))
      << "no " << row.method << " carrying \"" << row.value << "\" was accepted\n"
      << r.Text();
  expect_applied("change");
  // The passwords the rows and the administrator use, besides the simulator's admin password. A
  // row that brings in a new password needs it added to this list to be covered.
  ws.ExpectLogFree({testkit::kAdminPassword, "Otp-Tf-2", "Otp-Admin-1", "Pw-Tf-1", "Pw-Tf-2"});
}

// A single row can be run by its full name, for example
// EveryType/PlannedChangeTest.ReachesTheServerOrFails/quillmoss_certificate.
INSTANTIATE_TEST_SUITE_P(EveryType, PlannedChangeTest, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<PlannedRow>& info) { return info.param.name; });

}  // namespace planned_change_test
}  // namespace properties
