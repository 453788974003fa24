// quillmoss's rows of the import round trip: every importable type of its
// legacy and framework halves.
#include <gtest/gtest.h>

#include <tuple>

#include "testing/kit/sample_csrs.h"
#include "testing/properties/import_round_trip.h"
#include "testing/properties/ipa_probe.h"
#include "testing/properties/programs.h"

namespace properties {

namespace import_round_trip_quillmoss {

// Whether a request for `method` since the log was cleared carried `option`.
bool Sent(const e2e::Sim& sim, const std::string& method, const std::string& option) {
  for (const auto& request : sim.Requests(method)) {
    const auto& params = request.as_object().at("params").as_array();
    if (params.size() > 1 && params[1].kind() == freeipa::Json::Kind::kObject &&
        params[1].as_object().contains(option)) {
      return true;
    }
  }
  return false;
}

std::string Block(const std::string& type, const std::string& name, const std::string& body) {
  return "resource \"" + type + "\" \"" + name + "\" {\n" + body + "}\n";
}

std::string User(const std::string& extra) {
  return Block("freeipa_user", "u", "  first_name = \"John\"\n  last_name = \"Doe\"\n  name = \"jdoe\"\n" + extra);
}

std::string Host(const std::string& extra) {
  return Block("freeipa_host", "h", "  fqdn = \"web1.example.test\"\n  force = true\n" + extra);
}

std::string Record(const std::string& extra) {
  return Block("freeipa_dns_zone", "z", "  zone_name = \"example.test.\"\n") +
         Block("freeipa_dns_record", "r",
               "  dnszoneidnsname = freeipa_dns_zone.z.zone_name\n  idnsname = \"www\"\n  type = \"A\"\n"
               "  records = [\"192.0.2.10\"]\n" +
                   extra);
}

// Users u1 and u2, and an administrator who puts u1 as a manager of his
// own ahead of the configured u2 (FreeIPA lists a user's managers in the
// order they were added).
void SeedManagers(const e2e::Sim& sim) {
  for (const char* uid : {"u1", "u2"}) {
    std::string error;
    CallIpa(sim, {"user_add", "[]", std::string(R"({"uid": ")") + uid + R"(", "givenname": "U", "sn": "U"})"},
            &error);
    ASSERT_TRUE(error.empty()) << uid << ": " << error;
  }
}
void ManagerAhead(const e2e::Sim& sim) {
  for (const auto& [method, uid] : {std::pair{"user_remove_manager", "u2"}, std::pair{"user_add_manager", "u1"},
                                    std::pair{"user_add_manager", "u2"}}) {
    std::string error;
    CallIpa(sim, {method, R"(["jdoe"])", std::string(R"({"user": [")") + uid + R"("]})"}, &error);
    ASSERT_TRUE(error.empty()) << method << " " << uid << ": " << error;
  }
}

// The parents and members the memberships draw on, made with the
// administrator's client (a new server holds "admin", "editors", "admins"
// and the "sshd" HBAC service).
void SeedParents(const e2e::Sim& sim) {
  auto must = [](const freeipa::Status& status) { ASSERT_TRUE(status.ok()) << status.ToString(); };
  const auto& admin = *sim.Admin();
  freeipa::HostAddArgs host{.Fqdn = "web1.example.test"};
  freeipa::HostAddOptionalArgs host_opt{.Force = true};
  must(admin.HostAdd(&host, &host_opt).status());
  freeipa::SudocmdAddArgs cmd{.Sudocmd = "/usr/bin/less"};
  must(admin.SudocmdAdd(&cmd, nullptr).status());
  freeipa::HostgroupAddArgs hostgroup{.Cn = "webservers"};
  must(admin.HostgroupAdd(&hostgroup, nullptr).status());
  freeipa::SudocmdgroupAddArgs cmdgroup{.Cn = "pagers"};
  must(admin.SudocmdgroupAdd(&cmdgroup, nullptr).status());
  freeipa::SudoruleAddArgs sudorule{.Cn = "ops"};
  must(admin.SudoruleAdd(&sudorule, nullptr).status());
  freeipa::HbacruleAddArgs hbacrule{.Cn = "ops"};
  must(admin.HbacruleAdd(&hbacrule, nullptr).status());
}

// A membership of one member in a seeded parent: its id names the parent,
// the member's kind and the member.
ImportRow Membership(const std::string& type, const std::string& parent, const std::string& attribute,
                     const std::string& code, const std::string& member) {
  return {.name = "quillmoss_" + type.substr(std::string("freeipa_").size()),
          .plugin = Quillmoss(),
          .seed = SeedParents,
          .config = Block(type, "m", "  name = \"" + parent + "\"\n  " + attribute + " = \"" + member + "\"\n"),
          .address = type + ".m",
          .import_id = parent + "/" + code + "/" + member};
}

// A host membership configured with the host's short name, imported by
// the identifier a create writes: the host's full name.
ImportRow ShortHostMembership(const std::string& type, const std::string& parent, const std::string& code) {
  ImportRow row = Membership(type, parent, "host", code, "web1");
  row.name += "_short_host";
  row.import_id = parent + "/" + code + "/web1.example.test";
  row.respelled = {"host"};
  return row;
}

// The other way round: configured with the full name, imported by the
// short one (an identifier an older release wrote): the import names the
// host it finds, and nothing is planned.
ImportRow ShortHostIdMembership(const std::string& type, const std::string& parent, const std::string& code) {
  ImportRow row = Membership(type, parent, "host", code, "web1.example.test");
  row.name += "_short_host_id";
  row.import_id = parent + "/" + code + "/web1";
  return row;
}

constexpr const char* kCsr = testkit::kWebCsr1;  // for CN=web.example.test

void SeedService(const e2e::Sim& sim) {
  freeipa::ServiceAddArgs args{.Krbcanonicalname = "HTTP/web.example.test"};
  freeipa::ServiceAddOptionalArgs opt{.Force = true, .SkipHostCheck = true};
  auto added = sim.Admin()->ServiceAdd(&args, &opt);
  ASSERT_TRUE(added.ok()) << added.status().ToString();
}

std::string CertificateBlock(const std::string& csr) {
  return Block("freeipa_certificate", "c", "  principal = \"HTTP/web.example.test\"\n  csr = <<EOT\n" + csr + "EOT\n");
}

ImportRow CertificateRow(const std::string& name) {
  return {.name = name,
          .plugin = Quillmoss(),
          .seed = SeedService,
          .config = CertificateBlock(kCsr),
          .address = "freeipa_certificate.c",
          .import_id_from = "serial_number",
          .unknowable = {"principal", "csr"}};
}

// Whether FreeIPA certified `csr` since the log was cleared (a cert_request
// carrying it answered without an error), and whether that certificate is
// then the only one valid for its name.
bool CertifiedAlone(const e2e::Sim& sim, const std::string& csr) {
  // The request's third line, where its key starts.
  const size_t third = csr.find('\n', csr.find('\n') + 1) + 1;
  const std::string body_line = csr.substr(third, csr.find('\n', third) - third);
  bool certified = false;
  for (const auto& entry : sim.LogEntries("/ipa/session/json")) {
    const auto& e = entry.as_object();
    const std::string& body = e.at("body").as_string();
    certified = certified || (body.find("\"cert_request\"") != std::string::npos &&
                              body.find(body_line) != std::string::npos && e.at("error_code").is_null());
  }
  freeipa::Json valid = CallIpa(
      sim, {"cert_find", "[]", R"({"subject": "web.example.test", "exactly": true, "status": "VALID"})"});
  return certified && valid.kind() == freeipa::Json::Kind::kArray && valid.as_array().size() == 1;
}

}  // namespace import_round_trip_quillmoss

std::vector<ImportRow> QuillmossImportRows() {
  using namespace import_round_trip_quillmoss;
  const e2e::Plugin qm = Quillmoss();
  const ImportRow managers = {.name = "quillmoss_user_managers",
                               .plugin = qm,
                               .seed = SeedManagers,
                               .config = User("  manager = \"u2\"\n"),
                               .after_create = ManagerAhead,
                               .address = "freeipa_user.u",
                               .import_id = "jdoe",
                               .unknowable = {"manager"}};
  std::vector<ImportRow> rows = {
      // FreeIPA fills in the full and display names, gecos, initials,
      // home, shell, principal, mail and numbers from the names and login;
      // a password set in a later run is sent.
      {.name = "quillmoss_user",
       .plugin = qm,
       .config = User(""),
       .address = "freeipa_user.u",
       .import_id = "jdoe",
       .later_config = User("  userpassword = \"Later-Pass-1\"\n"),
       .later_reached = [](const e2e::Sim& sim) { return Sent(sim, "user_mod", "userpassword"); }},
      // Values configured that FreeIPA would have filled in otherwise, and a
      // password, which no read can see: the apply after the import sends it.
      // A manager in capitals and a time at another offset read as FreeIPA
      // stores them, and are the same values to it.
      {.name = "quillmoss_user_configured",
       .plugin = qm,
       .config = User("  display_name = \"Johnny\"\n  login_shell = \"/bin/zsh\"\n  uid_number = 40001\n"
                      "  userpassword = \"First-Pass-1\"\n  city = \"Paris\"\n  manager = \"Admin\"\n"
                      "  krb_principal_expiration = \"2031-01-01T02:00:00+02:00\"\n"),
       .address = "freeipa_user.u",
       .import_id = "jdoe",
       .unknowable = {"userpassword"},
       .respelled = {"manager", "krb_principal_expiration"},
       .secret_options = {"userpassword"},
       .secrets_reached = [](const e2e::Sim& sim) { return Sent(sim, "user_mod", "userpassword"); }},
      // Names starting with letters outside ASCII, as brackenfold's row.
      {.name = "quillmoss_user_non_ascii_names",
       .plugin = qm,
       .config = Block("freeipa_user", "u",
                       "  first_name = \"\u00c9lodie\"\n  last_name = \"\u00d8rsted\"\n  name = \"eorsted\"\n"),
       .address = "freeipa_user.u",
       .import_id = "eorsted"},
      // A full name and a number an administrator set, which the
      // configuration leaves out: the import takes them, and the plan keeps
      // them, as the apply does.
      {.name = "quillmoss_user_admin_values",
       .plugin = qm,
       .config = User(""),
       .after_create = [](const e2e::Sim& sim) {
         std::string error;
         CallIpa(sim, {"user_mod", R"(["jdoe"])", R"({"cn": "Johnny D", "uidnumber": 5000})"}, &error);
         ASSERT_TRUE(error.empty()) << error;
       },
       .address = "freeipa_user.u",
       .import_id = "jdoe",
       .kept = {"full_name", "uid_number"}},
      // Two managers, the configured one second: as brackenfold's rows.
      managers,
      AfterAFailedApply(managers, kManagerAddRefused),
      {.name = "quillmoss_hostgroup",
       .plugin = qm,
       .config = Block("freeipa_hostgroup", "g", "  name = \"webservers\"\n  description = \"Web\"\n"),
       .address = "freeipa_hostgroup.g",
       .import_id = "webservers"},
      {.name = "quillmoss_sudo_cmd",
       .plugin = qm,
       .config = Block("freeipa_sudo_cmd", "c", "  name = \"/usr/bin/less\"\n"),
       .address = "freeipa_sudo_cmd.c",
       .import_id = "/usr/bin/less"},
      {.name = "quillmoss_sudo_cmdgroup",
       .plugin = qm,
       .config = Block("freeipa_sudo_cmdgroup", "g", "  name = \"pagers\"\n  description = \"Pagers\"\n"),
       .address = "freeipa_sudo_cmdgroup.g",
       .import_id = "pagers"},
      {.name = "quillmoss_dns_zone",
       .plugin = qm,
       .config = Block("freeipa_dns_zone", "z", "  zone_name = \"example.test.\"\n  ttl = 300\n"),
       .address = "freeipa_dns_zone.z",
       .import_id = "example.test.",
       .later_config = Block("freeipa_dns_zone", "z", "  zone_name = \"example.test.\"\n"),
       .later_reached = [](const e2e::Sim& sim) { return Sent(sim, "dnszone_mod", "setattr"); }},
      {.name = "quillmoss_automemberadd",
       .plugin = qm,
       .config = Block("freeipa_hostgroup", "g", "  name = \"webservers\"\n") +
                 Block("freeipa_automemberadd", "a",
                       "  name = freeipa_hostgroup.g.name\n  type = \"hostgroup\"\n  description = \"Web\"\n"),
       .address = "freeipa_automemberadd.a",
       .import_id = "webservers"},
      {.name = "quillmoss_hbac_policy",
       .plugin = qm,
       .config = Block("freeipa_hbac_policy", "p", "  name = \"ops\"\n  description = \"Ops\"\n"),
       .address = "freeipa_hbac_policy.p",
       .import_id = "ops"},
      {.name = "quillmoss_sudo_rule",
       .plugin = qm,
       .config = Block("freeipa_sudo_rule", "s", "  name = \"ops\"\n  description = \"Ops\"\n  order = 3\n"),
       .address = "freeipa_sudo_rule.s",
       .import_id = "ops"},
      // A 0 FreeIPA holds is a value of its own.
      {.name = "quillmoss_sudo_rule_order_zero",
       .plugin = qm,
       .config = Block("freeipa_sudo_rule", "s", "  name = \"ops\"\n  order = 0\n"),
       .address = "freeipa_sudo_rule.s",
       .import_id = "ops"},
      // A name server configured: the import takes it. (The other rows'
      // zones hold the one FreeIPA picked.)
      {.name = "quillmoss_dns_zone_nameserver",
       .plugin = qm,
       .config = Block("freeipa_dns_zone", "z",
                       "  zone_name = \"example.test.\"\n  authoritative_nameserver = \"ns1.example.test.\"\n"
                       "  skip_nameserver_check = true\n"),
       .address = "freeipa_dns_zone.z",
       .import_id = "example.test.",
       .unknowable = {"skip_nameserver_check"}},
      // The import reads the mailbox name FreeIPA made of the address.
      {.name = "quillmoss_dns_zone_mailbox_address",
       .plugin = qm,
       .config = Block("freeipa_dns_zone", "z",
                       "  zone_name = \"example.test.\"\n  admin_email_address = \"dns.admin@example.test\"\n"),
       .address = "freeipa_dns_zone.z",
       .import_id = "example.test.",
       .unknowable = {"admin_email_address"}},
      {.name = "quillmoss_dns_zone_ttl_zero",
       .plugin = qm,
       .config = Block("freeipa_dns_zone", "z", "  zone_name = \"example.test.\"\n  ttl = 0\n  default_ttl = 0\n"),
       .address = "freeipa_dns_zone.z",
       .import_id = "example.test."},
      {.name = "quillmoss_sudo_rule_option",
       .plugin = qm,
       .seed = SeedParents,
       .config = Block("freeipa_sudo_rule_option", "o", "  name = \"ops\"\n  option = \"!authenticate\"\n"),
       .address = "freeipa_sudo_rule_option.o",
       .import_id = "ops/sro/!authenticate"},
      Membership("freeipa_user_group_membership", "editors", "user", "u", "admin"),
      Membership("freeipa_host_hostgroup_membership", "webservers", "host", "h", "web1.example.test"),
      Membership("freeipa_sudo_cmdgroup_membership", "pagers", "sudocmd", "sc", "/usr/bin/less"),
      Membership("freeipa_hbac_policy_host_membership", "ops", "host", "h", "web1.example.test"),
      Membership("freeipa_hbac_policy_service_membership", "ops", "service", "s", "sshd"),
      Membership("freeipa_hbac_policy_user_membership", "ops", "user", "u", "admin"),
      Membership("freeipa_sudo_rule_allowcmd_membership", "ops", "sudocmd", "srac", "/usr/bin/less"),
      Membership("freeipa_sudo_rule_denycmd_membership", "ops", "sudocmd", "srdc", "/usr/bin/less"),
      Membership("freeipa_sudo_rule_host_membership", "ops", "host", "srh", "web1.example.test"),
      Membership("freeipa_sudo_rule_user_membership", "ops", "user", "sru", "admin"),
      Membership("freeipa_sudo_rule_runasuser_membership", "ops", "runasuser", "srrau", "admin"),
      Membership("freeipa_sudo_rule_runasgroup_membership", "ops", "runasgroup", "srraug", "editors"),
      ShortHostMembership("freeipa_host_hostgroup_membership", "webservers", "h"),
      ShortHostMembership("freeipa_hbac_policy_host_membership", "ops", "h"),
      ShortHostMembership("freeipa_sudo_rule_host_membership", "ops", "srh"),
      ShortHostIdMembership("freeipa_host_hostgroup_membership", "webservers", "h"),
      ShortHostIdMembership("freeipa_hbac_policy_host_membership", "ops", "h"),
      ShortHostIdMembership("freeipa_sudo_rule_host_membership", "ops", "srh"),
      // Framework half. A group left at FreeIPA's kind and without a
      // description reads as it was configured: nothing.
      {.name = "quillmoss_group",
       .plugin = qm,
       .config = Block("freeipa_group", "g", "  cn = \"ops\"\n"),
       .address = "freeipa_group.g",
       .import_id = "ops"},
      {.name = "quillmoss_group_gid",
       .plugin = qm,
       .config = Block("freeipa_group", "g", "  cn = \"ops\"\n  gidnumber = 7000\n"),
       .address = "freeipa_group.g",
       .import_id = "ops"},
      {.name = "quillmoss_group_configured",
       .plugin = qm,
       .config = Block("freeipa_group", "g", "  cn = \"ops\"\n  description = \"Ops\"\n  nonposix = true\n"),
       .address = "freeipa_group.g",
       .import_id = "ops"},
      // "force" is sent only by the add; a one-time password set in a later
      // run is sent.
      {.name = "quillmoss_host",
       .plugin = qm,
       .config = Host(""),
       .address = "freeipa_host.h",
       .import_id = "web1.example.test",
       .unknowable = {"force"},
       .later_config = Host("  userpassword = \"Later-Otp-1\"\n"),
       .later_reached = [](const e2e::Sim& sim) { return Sent(sim, "host_mod", "userpassword"); }},
      // A staged one-time password no read can see: sent again.
      {.name = "quillmoss_host_otp",
       .plugin = qm,
       .config = Host("  userpassword = \"Host-OTP-0\"\n"),
       .address = "freeipa_host.h",
       .import_id = "web1.example.test",
       .unknowable = {"force", "userpassword"},
       .secret_options = {"userpassword"},
       .secrets_reached = [](const e2e::Sim& sim) { return Sent(sim, "host_mod", "userpassword"); }},
      // A generated password no import can know: the apply after the import
      // asks for a new one.
      {.name = "quillmoss_host_random",
       .plugin = qm,
       .config = Host("  description = \"Web\"\n  random = true\n"),
       .address = "freeipa_host.h",
       .import_id = "web1.example.test",
       .unknowable = {"force", "random", "randompassword"},
       // The description rides, unchanged, with every modify of the host.
       .secret_options = {"random", "description"},
       .secrets_reached = [](const e2e::Sim& sim) { return Sent(sim, "host_mod", "random"); }},
      // The TTL is the name's, which holds only this type: the import takes
      // it; dropped in a later run, it is cleared.
      {.name = "quillmoss_dns_record",
       .plugin = qm,
       .config = Record("  dnsttl = 300\n"),
       .address = "freeipa_dns_record.r",
       .import_id = "www/example.test./A",
       .later_config = Record(""),
       .later_reached = [](const e2e::Sim& sim) { return Sent(sim, "dnsrecord_mod", "setattr"); }},
      // With another type under the name the TTL may be that record's
      // resource's: the import leaves it null.
      {.name = "quillmoss_dns_record_shared_name",
       .plugin = qm,
       .config = Record("  dnsttl = 300\n") +
                 Block("freeipa_dns_record", "t",
                       "  dnszoneidnsname = freeipa_dns_zone.z.zone_name\n  idnsname = \"www\"\n  type = \"TXT\"\n"
                       "  records = [\"hello\"]\n"),
       .address = "freeipa_dns_record.r",
       .import_id = "www/example.test./A",
       .unknowable = {"dnsttl"}},
      {.name = "quillmoss_service",
       .plugin = qm,
       .config = Host("") + Block("freeipa_service", "s",
                                  "  krb_hostname = \"HTTP/${freeipa_host.h.fqdn}\"\n  force = true\n"),
       .address = "freeipa_service.s",
       .import_id = "HTTP/web1.example.test",
       .unknowable = {"force"}},
      // The serial the CA picked at the create names it; the request and the
      // principal it was made for are not kept with the certificate.
      CertificateRow("quillmoss_certificate"),
      // Imported where the configuration asks for a certificate for another
      // key: a certificate for that key is requested.
      [] {
        ImportRow row = CertificateRow("quillmoss_certificate_other_key");
        row.imported_config = CertificateBlock(testkit::kWebCsr2);
        row.imported_reached = [](const e2e::Sim& sim) { return CertifiedAlone(sim, testkit::kWebCsr2); };
        return row;
      }(),
  };
  return rows;
}

}  // namespace properties
