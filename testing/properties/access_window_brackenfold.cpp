// brackenfold's rows of the access table.
#include "testing/properties/access_window.h"
#include "testing/properties/access_window_rows.h"

namespace properties {

namespace access_window_brackenfold {

using namespace access_window;
using lost_reply::Host;
using lost_reply::User;

// A list membership of a parent the seed made, whose members grant: `ours`,
// then `theirs` in its place. The update takes ours off before it adds
// theirs.
struct Membership {
  std::string type, parent, attribute;  // the membership type, its parent, its list attribute
  std::vector<IpaCall> seed;            // the parent and the members
  std::string ours, theirs;
  std::string add, remove;              // the parent's member commands
  std::string show, shown_as;           // the parent's show, the member attribute there
};

AccessRow MembershipRow(const Membership& m) {
  auto block = [&](const std::string& member) {
    return Block(m.type, "  name       = \"" + m.parent + "\"\n  identifier = \"window\"\n  " + m.attribute +
                             " = [\"" + member + "\"]\n");
  };
  auto held = [&](const std::string& member) {
    return Grant{member + " on " + m.parent, {Shows(m.show, m.parent, m.shown_as, member)}};
  };
  return {.name = "brackenfold_" + m.type,
          .seed = m.seed,
          .steps = {{block(m.ours), {}},
                    {block(m.theirs), {{m.remove, true}, {m.add}}, {held(m.ours)}, {held(m.theirs)}}}};
}

std::vector<IpaCall> With(std::vector<IpaCall> calls, const std::vector<IpaCall>& more) {
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

const std::vector<IpaCall> kUsers = {User("alice"), User("carol")};
const std::vector<IpaCall> kHosts = {Host("h1.example.test"), Host("h3.example.test")};
const std::vector<IpaCall> kCommands = {On("sudocmd_add", "/usr/bin/less"), On("sudocmd_add", "/usr/bin/tail")};

// A membership of the sudo rule "ops" or the HBAC rule "web_login".
AccessRow RuleMembership(const std::string& rule, const std::string& kind, const std::string& attribute,
                         const std::string& command, const std::string& shown_as, const std::vector<IpaCall>& members,
                         const std::string& ours, const std::string& theirs) {
  const bool sudo = rule == "sudorule";
  const std::string parent = sudo ? "ops" : "web_login";
  return MembershipRow({.type = (sudo ? "sudo_rule_" : "hbac_policy_") + kind + "_membership",
                        .parent = parent,
                        .attribute = attribute,
                        .seed = With({On(rule + "_add", parent)}, members),
                        .ours = ours,
                        .theirs = theirs,
                        .add = rule + "_add_" + command,
                        .remove = rule + "_remove_" + command,
                        .show = rule + "_show",
                        .shown_as = shown_as});
}

// One resource block of `type` under `label`, for a second row of a type.
std::string Labelled(const std::string& type, const std::string& label, const std::string& body) {
  return "resource \"freeipa_" + type + "\" \"" + label + "\" {\n" + body + "}\n";
}

// A sudo rule for every user on every host.
constexpr const char* kToAll = R"({"usercategory": "all", "hostcategory": "all"})";

// A rule that allows every command to every user on every host, but those
// it denies.
IpaCall RuleForAll(const std::string& name) {
  return On("sudorule_add", name, R"({"usercategory": "all", "hostcategory": "all", "cmdcategory": "all"})");
}

// An "ALL but su" rule whose denial moves from /bin/su to the command group
// that holds it: the group's denial goes in before /bin/su's comes off, so
// su is never allowed.
AccessRow DeniedCommandsRow() {
  auto block = [](const std::string& list) {
    return Block("sudo_rule_denycmd_membership",
                 "  name       = \"all_but_su\"\n  identifier = \"window\"\n  " + list + "\n");
  };
  const Grant su{"su allowed by all_but_su",
                 {Lacks("sudorule_show", "all_but_su", "memberdenycmd_sudocmd", "/bin/su"),
                  Lacks("sudorule_show", "all_but_su", "memberdenycmd_sudocmdgroup", "su_cmds")}};
  return {.name = "brackenfold_sudo_rule_denycmd_membership",
          .seed = {On("sudocmd_add", "/bin/su"), On("sudocmdgroup_add", "su_cmds"),
                   On("sudocmdgroup_add_member", "su_cmds", R"({"sudocmd": ["/bin/su"]})"), RuleForAll("all_but_su")},
          .steps = {{block("sudocmds = [\"/bin/su\"]"), {}},
                    {block("sudocmd_groups = [\"su_cmds\"]"),
                     {{"sudorule_add_deny_command", true}, {"sudorule_remove_deny_command"}},
                     {},
                     {},
                     {su}}}};
}

// A command group a rule denies, whose commands change from less to tail:
// tail goes in before less comes off. Its calls fail a step later than the
// row of a group a rule allows, which sends the same commands.
AccessRow DeniedCommandGroupRow(const std::vector<IpaCall>& commands) {
  auto block = [](const std::string& command) {
    return Labelled("sudo_cmdgroup_membership", "denied",
                    "  name       = \"blocked\"\n  identifier = \"window\"\n  sudocmds   = [\"" + command + "\"]\n");
  };
  auto allowed = [](const std::string& command) {
    return Grant{command + " allowed by deny_blocked",
                 {Lacks("sudocmdgroup_show", "blocked", "member_sudocmd", command)}};
  };
  const Grant both{"less and tail allowed by deny_blocked",
                   {allowed("/usr/bin/less").all[0], allowed("/usr/bin/tail").all[0]}};
  return {.name = "brackenfold_sudo_cmdgroup_membership_denied",
          .seed = With({On("sudocmdgroup_add", "blocked"), RuleForAll("deny_blocked"),
                        On("sudorule_add_deny_command", "deny_blocked", R"({"sudocmdgroup": ["blocked"]})")},
                       commands),
          .steps = {{block("/usr/bin/less"), {}},
                    {block("/usr/bin/less"), {}},
                    {block("/usr/bin/tail"),
                     {{"sudocmdgroup_add_member", true}, {"sudocmdgroup_remove_member"}},
                     {allowed("/usr/bin/tail")},
                     {allowed("/usr/bin/less")},
                     {both}}}};
}

// A host's certificate replaced by another: the one taken out goes first.
// Two self-signed certificates, for windowa and windowb.example.test.
constexpr const char* kCertA =
    "MIIBlTCCATugAwIBAgIUXfTuVYzSHbvXOJGUaFSea5Xt3bMwCgYIKoZIzj0EAwIwHzEdMBsGA1UEAwwUd2luZG93YS5leGFtcGxlLnRlc3Qw"
    "IBcNMjYxMjE2MjMxNTQyWhgPMjEyNjExMjIyMzE1NDJaMB8xHTAbBgNVBAMMFHdpbmRvd2EuZXhhbXBsZS50ZXN0MFkwEwYHKoZIzj0CAQYI"
    "KoZIzj0DAQcDQgAEaSFhOjqFbXoHvcLTCagZShCaIw7yWraLwX08AMVASTU2emEHgoO0GyC8kZ088X9DZahctaGhXklsYF9qp9tyEaNTMFEw"
    "HQYDVR0OBBYEFNA37jmHv2cWnUNs1NSwCoWup10FMB8GA1UdIwQYMBaAFNA37jmHv2cWnUNs1NSwCoWup10FMA8GA1UdEwEB/wQFMAMBAf8w"
    "CgYIKoZIzj0EAwIDSAAwRQIhAOunwLTHucU+FXL8rsoj9FiD96lnm3TLWemi4iN8s3J/AiAeGDALvzWYMhmhZ6ViXXe8urothbmEIim6Vgz7"
    "KEOstg==";
constexpr const char* kCertB =
    "MIIBlTCCATugAwIBAgIUOm3sX1IhZxUE8/6ITWokcTVgEEkwCgYIKoZIzj0EAwIwHzEdMBsGA1UEAwwUd2luZG93Yi5leGFtcGxlLnRlc3Qw"
    "IBcNMjYxMjE2MjMxNTQzWhgPMjEyNjExMjIyMzE1NDNaMB8xHTAbBgNVBAMMFHdpbmRvd2IuZXhhbXBsZS50ZXN0MFkwEwYHKoZIzj0CAQYI"
    "KoZIzj0DAQcDQgAEO5qA2OHON4XorjEmrjcAc+GXfxVxOmLjxwTjMAzaXw2/a9cheKlFBlItQS3a5Q0aGJkwEPOWdNmEBv4uTIKO2aNTMFEw"
    "HQYDVR0OBBYEFBbRieHwSpv4F+tiAQPS7fjES/N7MB8GA1UdIwQYMBaAFBbRieHwSpv4F+tiAQPS7fjES/N7MA8GA1UdEwEB/wQFMAMBAf8w"
    "CgYIKoZIzj0EAwIDSAAwRQIgSyUVU9GzFtgbU7ovg8OEdhvv15v96sRUdtqiosKuyxUCIQDgLubz+Ugt8G/GPobVUzgTjfi2YLr+Bul8JBzb"
    "tPDzRQ==";

AccessRow HostCertificateRow() {
  const std::string name = "windowhost.example.test";
  auto host = [&](const char* cert) {
    return Block("host", "  name = \"" + name + "\"\n  ip_address = \"192.0.2.20\"\n  user_certificates = [\"" +
                             cert + "\"]\n");
  };
  auto holds = [&](const char* what, const char* cert) {
    return Grant{what, {Shows("host_show", name, "usercertificate", cert)}};
  };
  return {.name = "brackenfold_host",
          .steps = {{host(kCertA), {}},
                    {host(kCertB),
                     {{"host_remove_cert", true}, {"host_add_cert"}},
                     {holds("the certificate taken out", kCertA)},
                     {holds("the new certificate", kCertB)}}}};
}

}  // namespace access_window_brackenfold

std::vector<AccessRow> BrackenfoldAccessRows() {
  using namespace access_window_brackenfold;
  return {
      SudoRuleRow("brackenfold", true),
      HbacPolicyRow("brackenfold", true),
      DnsZoneRow("brackenfold"),
      HostCertificateRow(),
      MembershipRow({.type = "user_group_membership", .parent = "devs", .attribute = "users",
                     .seed = With({On("group_add", "devs")}, kUsers), .ours = "alice", .theirs = "carol",
                     .add = "group_add_member", .remove = "group_remove_member", .show = "group_show",
                     .shown_as = "member_user"}),
      MembershipRow({.type = "host_hostgroup_membership", .parent = "web", .attribute = "hosts",
                     .seed = With({On("hostgroup_add", "web")}, kHosts), .ours = "h1.example.test",
                     .theirs = "h3.example.test", .add = "hostgroup_add_member", .remove = "hostgroup_remove_member",
                     .show = "hostgroup_show", .shown_as = "member_host"}),
      // A command group a rule allows: its commands grant.
      MembershipRow({.type = "sudo_cmdgroup_membership", .parent = "pagers", .attribute = "sudocmds",
                     .seed = With({On("sudocmdgroup_add", "pagers"), On("sudorule_add", "allow_pagers", kToAll),
                                   On("sudorule_add_allow_command", "allow_pagers", R"({"sudocmdgroup": ["pagers"]})")},
                                  kCommands),
                     .ours = "/usr/bin/less", .theirs = "/usr/bin/tail", .add = "sudocmdgroup_add_member",
                     .remove = "sudocmdgroup_remove_member", .show = "sudocmdgroup_show",
                     .shown_as = "member_sudocmd"}),
      RuleMembership("sudorule", "allowcmd", "sudocmds", "allow_command", "memberallowcmd_sudocmd", kCommands,
                     "/usr/bin/less", "/usr/bin/tail"),
      DeniedCommandGroupRow(kCommands),
      DeniedCommandsRow(),
      RuleMembership("sudorule", "host", "hosts", "host", "memberhost_host", kHosts, "h1.example.test",
                     "h3.example.test"),
      RuleMembership("sudorule", "user", "users", "user", "memberuser_user", kUsers, "alice", "carol"),
      RuleMembership("sudorule", "runasuser", "runasusers", "runasuser", "ipasudorunas_user", kUsers, "alice",
                     "carol"),
      RuleMembership("sudorule", "runasgroup", "runasgroups", "runasgroup", "ipasudorunasgroup_group",
                     {On("group_add", "g1"), On("group_add", "g3")}, "g1", "g3"),
      RuleMembership("hbacrule", "host", "hosts", "host", "memberhost_host", kHosts, "h1.example.test",
                     "h3.example.test"),
      RuleMembership("hbacrule", "user", "users", "user", "memberuser_user", kUsers, "alice", "carol"),
      RuleMembership("hbacrule", "service", "services", "service", "memberservice_hbacsvc", {}, "sshd", "ftp"),
  };
}

}  // namespace properties
