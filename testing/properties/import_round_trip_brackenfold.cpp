// brackenfold's rows of the import round trip: every importable type (an
// automember condition cannot be imported: its id names only the rule).
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <type_traits>

#include "testing/properties/import_round_trip.h"
#include "testing/properties/ipa_probe.h"
#include "testing/properties/programs.h"

namespace properties {

namespace import_round_trip_brackenfold {

using Texts = std::vector<std::string>;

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

// What memberships and rules of the rows name: two users, groups, hosts,
// host groups, commands and command groups, and an HBAC and a sudo rule.
void SeedMembers(const e2e::Sim& sim) {
  auto admin = sim.Admin();
  for (const char* uid : {"u1", "u2"}) {
    freeipa::UserAddArgs args{.Givenname = "U", .Sn = uid};
    freeipa::UserAddOptionalArgs opt{.UID = uid};
    ASSERT_TRUE(admin->UserAdd(&args, &opt).ok());
  }
  for (const char* fqdn : {"h1.example.test", "h2.example.test"}) {
    freeipa::HostAddArgs args{.Fqdn = fqdn};
    freeipa::HostAddOptionalArgs opt;
    opt.Force = true;
    ASSERT_TRUE(admin->HostAdd(&args, &opt).ok());
  }
  for (const char* cn : {"g1", "g2", "team"}) {
    freeipa::GroupAddArgs args{.Cn = cn};
    ASSERT_TRUE(admin->GroupAdd(&args).ok());
  }
  for (const char* cn : {"hg1", "hg2"}) {
    freeipa::HostgroupAddArgs args{.Cn = cn};
    ASSERT_TRUE(admin->HostgroupAdd(&args).ok());
  }
  for (const char* cmd : {"/bin/cat", "/usr/bin/less"}) {
    freeipa::SudocmdAddArgs args{.Sudocmd = cmd};
    ASSERT_TRUE(admin->SudocmdAdd(&args).ok());
  }
  for (const char* cn : {"tools", "viewers"}) {
    freeipa::SudocmdgroupAddArgs args{.Cn = cn};
    ASSERT_TRUE(admin->SudocmdgroupAdd(&args).ok());
  }
  freeipa::HbacruleAddArgs hbac{.Cn = "allow_web"};
  ASSERT_TRUE(admin->HbacruleAdd(&hbac).ok());
  freeipa::SudoruleAddArgs sudo{.Cn = "ops"};
  ASSERT_TRUE(admin->SudoruleAdd(&sudo).ok());
}

// A password set outside Terraform, as an administrator resets one; on a
// host, pre-authentication is turned off too, which a configuration that
// leaves the flag out must keep.
template <class Args>
void SetPassword(const e2e::Sim& sim, const std::string& name) {
  if constexpr (std::is_same_v<Args, freeipa::UserModArgs>) {
    freeipa::UserModArgs args;
    freeipa::UserModOptionalArgs opt{.UID = name};
    opt.Userpassword = "Admin-Set-1";
    ASSERT_TRUE(sim.Admin()->UserMod(&args, &opt).ok());
  } else {
    freeipa::HostModArgs args{.Fqdn = name};
    freeipa::HostModOptionalArgs opt;
    opt.Userpassword = "Admin-Set-1";
    opt.Ipakrbrequirespreauth = false;
    ASSERT_TRUE(sim.Admin()->HostMod(&args, &opt).ok());
  }
}

// An administrator puts a manager of his own ahead of the configured u2
// (FreeIPA lists a user's managers in the order they were added).
void ManagerAhead(const e2e::Sim& sim) {
  for (const auto& [method, uid] : {std::pair{"user_remove_manager", "u2"}, std::pair{"user_add_manager", "u1"},
                                    std::pair{"user_add_manager", "u2"}}) {
    std::string error;
    CallIpa(sim, {method, R"(["jdoe"])", std::string(R"({"user": [")") + uid + R"("]})"}, &error);
    ASSERT_TRUE(error.empty()) << method << " " << uid << ": " << error;
  }
}

void SeedZone(const e2e::Sim& sim) {
  freeipa::DnszoneAddArgs args;
  freeipa::DnszoneAddOptionalArgs opt{.Idnsname = freeipa::Json("example.test")};
  ASSERT_TRUE(sim.Admin()->DnszoneAdd(&args, &opt).ok());
}

std::string Block(const std::string& type, const std::string& body) {
  return "resource \"" + type + "\" \"r\" {\n" + body + "}\n";
}

std::string User(const std::string& extra) {
  return Block("freeipa_user", "  first_name = \"John\"\n  last_name  = \"Doe\"\n  name       = \"jdoe\"\n" + extra);
}

std::string Host(const std::string& extra) {
  return Block("freeipa_host", "  name        = \"web1.example.test\"\n  description = \"web\"\n" + extra);
}

std::string Record(const std::string& extra) {
  return Block("freeipa_dns_record",
               "  zone_name = \"example.test.\"\n  name      = \"www\"\n  type      = \"A\"\n"
               "  records   = [\"192.0.2.10\"]\n" +
                   extra);
}

// Another record of the name "www", told apart by its set identifier.
std::string SharedRecord(const std::string& address) {
  return "resource \"freeipa_dns_record\" \"shared\" {\n  zone_name = \"example.test.\"\n  name = \"www\"\n"
         "  type = \"A\"\n  records = [\"" + address + "\"]\n  set_identifier = \"shared\"\n}\n";
}

// An administrator's A value under `name`.
void AddAddress(const e2e::Sim& sim, const std::string& name, const std::string& address) {
  std::string error;
  CallIpa(sim, {"dnsrecord_add", R"(["example.test.", ")" + name + R"("])", R"({"arecord": [")" + address + R"("]})"},
          &error);
  ASSERT_EQ(error, "");
}

// The A values under `name`, sorted.
std::string Addresses(const e2e::Sim& sim, const std::string& name) {
  std::string error;
  freeipa::Json shown = CallIpa(sim, {"dnsrecord_show", R"(["example.test.", ")" + name + R"("])"}, &error);
  if (!error.empty()) return error;
  auto it = shown.as_object().find("arecord");
  if (it == shown.as_object().end()) return "-";
  Texts values;
  for (const auto& v : it->second.as_array()) values.push_back(v.as_string());
  std::sort(values.begin(), values.end());
  std::string out;
  for (const auto& v : values) out += v + " ";
  return out;
}

// A list-form membership of `parent` named "core", whose members (the id
// names only the parent) no import can know, nor so what a refresh finds
// left of them.
ImportRow Membership(const std::string& type, const std::string& parent, const std::string& code,
                     const std::string& list, const std::string& members) {
  return {.name = "brackenfold_" + type.substr(std::string("freeipa_").size()),
          .plugin = Brackenfold(),
          .seed = SeedMembers,
          .config = Block(type, "  name       = \"" + parent + "\"\n  identifier = \"core\"\n  " + list + " = " +
                                    members + "\n"),
          .address = type + ".r",
          .import_id = parent + "/" + code + "/core",
          .unknowable = {list, "leftover_forms"}};
}

// A single-form host membership configured with the host's short name,
// imported by its full name (the id a create writes names it as
// configured). The protocol lets no plan keep a value other
// than the configured one: the update it plans records the short name and
// sends nothing.
ImportRow ShortHostMembership(const std::string& type, const std::string& parent, const std::string& code) {
  return {.name = "brackenfold_" + type.substr(std::string("freeipa_").size()) + "_short_host",
          .plugin = Brackenfold(),
          .seed = SeedMembers,
          .config = Block(type, "  name = \"" + parent + "\"\n  host = \"h1\"\n"),
          .address = type + ".r",
          .import_id = parent + "/" + code + "/h1.example.test",
          .unknowable = {"host"},
          .respelled = {"id"}};
}

// The other way round: configured with the host's full name, imported by
// the short one (the id a create writes for a short name). The update
// records the full name; the plan after it is empty.
ImportRow ShortHostIdMembership(const std::string& type, const std::string& parent, const std::string& code) {
  ImportRow row = ShortHostMembership(type, parent, code);
  row.name += "_id";
  row.config = Block(type, "  name = \"" + parent + "\"\n  host = \"h1.example.test\"\n");
  row.import_id = parent + "/" + code + "/h1";
  return row;
}

ImportRow Plain(const std::string& suffix, const std::string& type, const std::string& body,
                const std::string& import_id) {
  return {.name = "brackenfold_" + type.substr(std::string("freeipa_").size()) + suffix,
          .plugin = Brackenfold(),
          .config = Block(type, body),
          .address = type + ".r",
          .import_id = import_id};
}

}  // namespace import_round_trip_brackenfold

std::vector<ImportRow> BrackenfoldImportRows() {
  using namespace import_round_trip_brackenfold;
  const e2e::Plugin bf = Brackenfold();
  const ImportRow managers = {.name = "brackenfold_user_managers",
                               .plugin = bf,
                               .seed = SeedMembers,
                               .config = User("  manager = \"u2\"\n"),
                               .after_create = ManagerAhead,
                               .address = "freeipa_user.r",
                               .import_id = "jdoe",
                               .unknowable = {"manager"}};
  std::vector<ImportRow> rows = {
      // FreeIPA fills in display name, gecos, initials, cn, mail, home and
      // shell from the names and login; a password set in a later run is
      // sent.
      {.name = "brackenfold_user",
       .plugin = bf,
       .config = User(""),
       .after_create = [](const e2e::Sim& sim) { SetPassword<freeipa::UserModArgs>(sim, "jdoe"); },
       .address = "freeipa_user.r",
       .import_id = "jdoe",
       .later_config = User("  userpassword = \"Later-Pass-1\"\n"),
       .later_reached = [](const e2e::Sim& sim) { return Sent(sim, "user_mod", "userpassword"); }},
      // Values chosen where FreeIPA would fill others; a configured password
      // cannot be read, so the apply after the import sends it. A user
      // without e-mail reads as null (an address cleared later leaves the
      // same entry as an add given an empty list), and the update it plans
      // sends nothing. A manager in capitals and a time at another offset
      // read as FreeIPA stores them, and are the same values to it.
      {.name = "brackenfold_user_chosen",
       .plugin = bf,
       .config = User("  userpassword = \"First-Pass-1\"\n  display_name = \"Johnny\"\n  full_name = \"J. Doe\"\n"
                      "  home_directory = \"/srv/jdoe\"\n  email_address = []\n  city = \"Paris\"\n"
                      "  manager = \"Admin\"\n  krb_principal_expiration = \"2031-01-01T02:00:00+02:00\"\n"),
       .address = "freeipa_user.r",
       .import_id = "jdoe",
       .unknowable = {"userpassword", "email_address"},
       .respelled = {"manager", "krb_principal_expiration"},
       .secret_options = {"userpassword"},
       .secrets_reached = [](const e2e::Sim& sim) { return Sent(sim, "user_mod", "userpassword"); }},
      // A random password asked for: the apply after the import asks again.
      {.name = "brackenfold_user_random",
       .plugin = bf,
       .config = User("  random_password = true\n"),
       .address = "freeipa_user.r",
       .import_id = "jdoe",
       .unknowable = {"random_password"},
       .secret_options = {"random"},
       .secrets_reached = [](const e2e::Sim& sim) { return Sent(sim, "user_mod", "random"); }},
      // The e-mail address cleared after the create: the server holds none
      // and the configuration names none.
      {.name = "brackenfold_user_email_cleared",
       .plugin = bf,
       .config = User(""),
       .after_create = [](const e2e::Sim& sim) {
         std::string error;
         CallIpa(sim, {"user_mod", R"(["jdoe"])", R"({"mail": []})"}, &error);
         ASSERT_TRUE(error.empty()) << error;
       },
       .address = "freeipa_user.r",
       .import_id = "jdoe"},
      // Values configured as FreeIPA would have filled them: the import
      // cannot tell them from filled ones, and the update they plan sends
      // nothing.
      {.name = "brackenfold_user_configured_as_filled",
       .plugin = bf,
       .config = User("  display_name = \"John Doe\"\n  gecos = \"John Doe\"\n  initials = \"JD\"\n"
                      "  login_shell = \"/bin/sh\"\n  email_address = [\"jdoe@example.test\"]\n"),
       .address = "freeipa_user.r",
       .import_id = "jdoe",
       .unknowable = {"display_name", "gecos", "initials", "login_shell", "email_address"}},
      // Names starting with letters outside ASCII: FreeIPA's initials take
      // each first character whole.
      {.name = "brackenfold_user_non_ascii_names",
       .plugin = bf,
       .config = Block("freeipa_user",
                       "  first_name = \"\u00c9lodie\"\n  last_name  = \"\u00d8rsted\"\n  name       = \"eorsted\"\n"),
       .address = "freeipa_user.r",
       .import_id = "eorsted"},
      // Numbers chosen at the create: the import reads them, so a later
      // plan that changes one shows the number it replaces.
      {.name = "brackenfold_user_numbers",
       .plugin = bf,
       .config = User("  uid_number = 5000\n  gid_number = 5000\n"),
       .address = "freeipa_user.r",
       .import_id = "jdoe"},
      // Two managers, the configured one second: which of them is this
      // resource's no import can know, so the import takes neither, and
      // the apply after it removes neither; nor does one after a first
      // apply that failed.
      managers,
      AfterAFailedApply(managers, kManagerAddRefused),
      {.name = "brackenfold_host",
       .plugin = bf,
       .config = Host("  ip_address  = \"192.0.2.10\"\n"),
       .after_create = [](const e2e::Sim& sim) { SetPassword<freeipa::HostModArgs>(sim, "web1.example.test"); },
       .address = "freeipa_host.r",
       .import_id = "web1.example.test",
       .unknowable = {"ip_address"},
       .later_config = Host("  ip_address  = \"192.0.2.10\"\n  userpassword = \"Host-OTP-1\"\n"),
       .later_reached = [](const e2e::Sim& sim) { return Sent(sim, "host_mod", "userpassword"); }},
      // A staged one-time password or a random one: the apply after the
      // import sends it again (FreeIPA lets a staged password be reset).
      {.name = "brackenfold_host_otp",
       .plugin = bf,
       .config = Host("  ip_address  = \"192.0.2.10\"\n  userpassword = \"Host-OTP-0\"\n"),
       .address = "freeipa_host.r",
       .import_id = "web1.example.test",
       .unknowable = {"ip_address", "userpassword"},
       .secret_options = {"userpassword"},
       .secrets_reached = [](const e2e::Sim& sim) { return Sent(sim, "host_mod", "userpassword"); }},
      {.name = "brackenfold_host_random",
       .plugin = bf,
       .config = Host("  ip_address  = \"192.0.2.10\"\n  random_password = true\n"),
       .address = "freeipa_host.r",
       .import_id = "web1.example.test",
       .unknowable = {"ip_address", "random_password", "generated_password"},
       .secret_options = {"random"},
       .secrets_reached = [](const e2e::Sim& sim) { return Sent(sim, "host_mod", "random"); }},
      {.name = "brackenfold_host_preauth_off",
       .plugin = bf,
       .config = Host("  ip_address  = \"192.0.2.10\"\n  force       = true\n  krb_preauth = false\n"),
       .address = "freeipa_host.r",
       .import_id = "web1.example.test",
       .unknowable = {"ip_address", "force"}},
      // An import takes none of the name's values (others may hold some):
      // the plan adds the configured ones, which the name holds already.
      {.name = "brackenfold_dns_record",
       .plugin = bf,
       .seed = SeedZone,
       .config = Record("  ttl       = 300\n"),
       .address = "freeipa_dns_record.r",
       .import_id = "example.test._www_A",
       .unknowable = {"records"},
       .later_config = Record(""),
       .later_reached = [](const e2e::Sim& sim) { return Sent(sim, "dnsrecord_mod", "setattr"); }},
      {.name = "brackenfold_dns_record_no_ttl",
       .plugin = bf,
       .seed = SeedZone,
       .config = Record(""),
       .address = "freeipa_dns_record.r",
       .import_id = "example.test._www_A",
       .unknowable = {"records"},
       .later_config = Record("  ttl       = 600\n"),
       .later_reached = [](const e2e::Sim& sim) { return Sent(sim, "dnsrecord_mod", "dnsttl"); }},
      // A name's one CNAME, which the apply after the import finds there.
      {.name = "brackenfold_dns_record_cname",
       .plugin = bf,
       .seed = SeedZone,
       .config = Block("freeipa_dns_record",
                       "  zone_name = \"example.test.\"\n  name      = \"alias\"\n  type      = \"CNAME\"\n"
                       "  records   = [\"www.example.test.\"]\n"),
       .address = "freeipa_dns_record.r",
       .import_id = "example.test._alias_CNAME",
       .unknowable = {"records"}},
      // Beside another resource's value and an administrator's.
      {.name = "brackenfold_dns_record_beside_others",
       .plugin = bf,
       .seed = SeedZone,
       .config = Record("  ttl       = 300\n") + SharedRecord("192.0.2.20"),
       .after_create = [](const e2e::Sim& sim) { AddAddress(sim, "www", "192.0.2.99"); },
       .address = "freeipa_dns_record.r",
       .import_id = "example.test._www_A",
       .unknowable = {"records"},
       .server_view = [](const e2e::Sim& sim) { return Addresses(sim, "www"); }},
      Plain("", "freeipa_group", "  name        = \"devs\"\n  description = \"developers\"\n", "devs"),
      Plain("_bare", "freeipa_group", "  name = \"devs\"\n", "devs"),
      Plain("_gid", "freeipa_group", "  name = \"devs\"\n  gid_number = 7000\n", "devs"),
      Plain("", "freeipa_hostgroup", "  name        = \"web\"\n  description = \"web hosts\"\n", "web"),
      Plain("", "freeipa_dns_zone", "  zone_name = \"example.test\"\n  ttl       = 300\n", "example.test"),
      Plain("_dotted", "freeipa_dns_zone", "  zone_name = \"example.test.\"\n  default_ttl = 600\n", "example.test."),
      Plain("", "freeipa_sudo_cmd", "  name        = \"/usr/bin/vi\"\n  description = \"editor\"\n", "/usr/bin/vi"),
      Plain("", "freeipa_sudo_cmdgroup", "  name        = \"pagers\"\n  description = \"pagers\"\n", "pagers"),
      Plain("", "freeipa_sudo_rule",
            "  name            = \"admins\"\n  description     = \"operators\"\n  commandcategory = \"all\"\n"
            "  order           = 3\n",
            "admins"),
      Plain("", "freeipa_hbac_policy",
            "  name         = \"ops_all\"\n  description  = \"everyone\"\n  usercategory = \"all\"\n", "ops_all"),
      Membership("freeipa_host_hostgroup_membership", "hg1", "m", "hosts", R"(["h1.example.test"])"),
      Membership("freeipa_user_group_membership", "team", "m", "users", R"(["u1"])"),
      Membership("freeipa_sudo_cmdgroup_membership", "tools", "msc", "sudocmds", R"(["/bin/cat"])"),
      Membership("freeipa_sudo_rule_allowcmd_membership", "ops", "msrac", "sudocmds", R"(["/bin/cat"])"),
      Membership("freeipa_sudo_rule_denycmd_membership", "ops", "msrdc", "sudocmds", R"(["/bin/cat"])"),
      Membership("freeipa_sudo_rule_host_membership", "ops", "msrh", "hosts", R"(["h1.example.test"])"),
      Membership("freeipa_sudo_rule_user_membership", "ops", "msru", "users", R"(["u1"])"),
      Membership("freeipa_sudo_rule_runasuser_membership", "ops", "msrrau", "runasusers", R"(["u1"])"),
      Membership("freeipa_sudo_rule_runasgroup_membership", "ops", "msrraug", "runasgroups", R"(["g1"])"),
      Membership("freeipa_hbac_policy_user_membership", "allow_web", "mu", "users", R"(["u1"])"),
      Membership("freeipa_hbac_policy_host_membership", "allow_web", "mh", "hosts", R"(["h1.example.test"])"),
      Membership("freeipa_hbac_policy_service_membership", "allow_web", "ms", "services", R"(["sshd"])"),
      ShortHostMembership("freeipa_host_hostgroup_membership", "hg1", "h"),
      ShortHostMembership("freeipa_hbac_policy_host_membership", "allow_web", "h"),
      ShortHostMembership("freeipa_sudo_rule_host_membership", "ops", "srh"),
      ShortHostIdMembership("freeipa_host_hostgroup_membership", "hg1", "h"),
      ShortHostIdMembership("freeipa_hbac_policy_host_membership", "allow_web", "h"),
      ShortHostIdMembership("freeipa_sudo_rule_host_membership", "ops", "srh"),
  };
  // A 0 FreeIPA holds is a value of its own, as in quillmoss's rows.
  rows.push_back(Plain("_order_zero", "freeipa_sudo_rule", "  name  = \"admins\"\n  order = 0\n", "admins"));
  rows.push_back(Plain("_ttl_zero", "freeipa_dns_zone",
                       "  zone_name = \"example.test\"\n  ttl = 0\n  default_ttl = 0\n", "example.test"));
  // FreeIPA's own mailbox configured: the import cannot tell it from the
  // one every new zone gets, and the update it plans sends nothing.
  ImportRow mailbox = Plain("_default_mailbox", "freeipa_dns_zone",
                            "  zone_name = \"example.test\"\n  admin_email_address = \"hostmaster\"\n", "example.test");
  mailbox.unknowable = {"admin_email_address"};
  rows.push_back(mailbox);
  // An address: the import reads the mailbox name FreeIPA made of it, which
  // names the same mailbox; the update it plans sends nothing.
  ImportRow address = Plain("_mailbox_address", "freeipa_dns_zone",
                            "  zone_name = \"example.test\"\n  admin_email_address = \"dns.admin@example.test\"\n",
                            "example.test");
  address.unknowable = {"admin_email_address"};
  rows.push_back(address);
  ImportRow option = Plain("", "freeipa_sudo_rule_option", "  name   = \"ops\"\n  option = \"requiretty\"\n",
                           "ops/sro/requiretty");
  option.seed = SeedMembers;
  rows.push_back(option);
  ImportRow automember = Plain("", "freeipa_automemberadd",
                               "  name        = \"hg1\"\n  type        = \"hostgroup\"\n  description = \"web\"\n",
                               "hg1");
  automember.seed = SeedMembers;
  rows.push_back(automember);
  // Names the rule stored as external values, whose user, group or host
  // the directory gained before the import: they stand for the object now,
  // which the rule does not hold. The import starts without the record of
  // what was stored, so the plan after it puts the object on the rule.
  for (const auto& [type, code, list, name, gain, held] :
       {std::tuple{"freeipa_sudo_rule_user_membership", "msru", "users", "contractor9",
                   IpaCall{"user_add", R"(["contractor9"])", R"({"givenname": "C", "sn": "N"})"},
                   "memberuser_user=[\"contractor9\"]"},
        std::tuple{"freeipa_sudo_rule_user_membership", "msru", "groups", "crew9", IpaCall{"group_add", R"(["crew9"])"},
                   "memberuser_group=[\"crew9\"]"},
        std::tuple{"freeipa_sudo_rule_host_membership", "msrh", "hosts", "ghost4",
                   IpaCall{"host_add", R"(["ghost4.example.test"])", R"({"force": true})"},
                   "memberhost_host=[\"ghost4.example.test\"]"}}) {
    ImportRow row = Membership(type, "ops", code, list, std::string("[\"") + name + "\"]");
    row.name += std::string("_external_") + list;
    row.after_create = [gain](const e2e::Sim& sim) {
      std::string error;
      CallIpa(sim, gain, &error);
      ASSERT_EQ(error, "");
    };
    row.imported_config = row.config;
    row.imported_reached = [held = std::string(held)](const e2e::Sim& sim) {
      return SudoRuleMembers(sim, "ops").find(held) != std::string::npos;
    };
    rows.push_back(row);
  }
  return rows;
}

}  // namespace properties
