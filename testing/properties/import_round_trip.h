// An import round trip changes nothing: a resource Terraform created, taken
// out of the state and imported with the same configuration, has the state
// the create left (write-only values aside) and an empty plan; what FreeIPA
// filled in on the add stays. A configured secret no read can see is never
// taken as held: the plan after the import changes it and the apply that
// follows sends it; and a credential or TTL configured in a later run
// reaches the server. A configured value the server does not hold is
// never adopted as held.
// The table has a row for every importable type of both programs; each
// program's rows live in a file of their own.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testing/e2e/e2e_kit.h"

namespace properties {

struct ImportRow {
  std::string name{};  // the row's test name, "<program>_<type>[_<case>]"
  e2e::Plugin plugin{};
  // Objects the configuration needs on the server before the create; may be null.
  std::function<void(const e2e::Sim&)> seed{};
  std::string config{};     // every resource block of the row
  // What an administrator changes outside Terraform after the create (a
  // password set on the server), read by a refresh before the round trip;
  // may be null.
  std::function<void(const e2e::Sim&)> after_create{};
  std::string address{};    // the resource taken out of the state and imported
  std::string import_id{};  // the id the import names
  // When the server picks the id at the create (a certificate's serial):
  // the attribute whose value in the created state is the id; it stands
  // for `import_id`.
  std::string import_id_from{};
  // Attributes that no import can know (write-only values, add-only flags,
  // a list membership's members...): they may differ after the import and
  // plan one update in place, which must change nothing on the server.
  std::vector<std::string> unknowable{};
  // Attributes the import reads as FreeIPA names the object where the
  // configuration names it otherwise (a host's full name for the short one
  // configured): they may differ from the create's state, and still nothing
  // is planned.
  std::vector<std::string> respelled{};
  // Secrets the configuration sets that no read can see (a password, a
  // one-time password, "random"), as the options of FreeIPA's modify that
  // carry them: the apply after the import sends them, and `secrets_reached`
  // says whether they reached the server. Their attributes are `unknowable`.
  std::vector<std::string> secret_options{};
  std::function<bool(const e2e::Sim&)> secrets_reached{};
  // Attributes an administrator set outside Terraform that the
  // configuration leaves out and the apply never removes (FreeIPA requires
  // them or cannot clear them): the import takes the server's value, which
  // the create's state lacks, and the plan must not show it going.
  std::vector<std::string> kept{};
  // A refusal the simulator gives one request of the first apply after the
  // import (a fault, as the simulator takes it): that apply fails, the
  // plan after it is the plan before it, and the next apply is held to what
  // the first was. Empty: no fault.
  std::string failed_first_apply{};
  // A later run's configuration that changes a credential, one-time password
  // or TTL, and whether the server then holds it; empty/null when the type
  // has none.
  std::string later_config{};
  std::function<bool(const e2e::Sim&)> later_reached{};
  // The configuration the import meets instead of `config`, when it asks
  // for other than the server holds in a value the import may adopt (a
  // certificate's request for another key): never taken as held, the plan
  // after the import changes the resource, the apply after it reaches the
  // server (`imported_reached`), and the plan after that is empty.
  std::string imported_config{};
  std::function<bool(const e2e::Sim&)> imported_reached{};
  // What the server holds that the apply after the import must leave as it
  // was, beyond the requests it sends (a member the create stored as an
  // external value, which an add like the create's would put on the
  // parent once more in another form); may be null.
  std::function<std::string(const e2e::Sim&)> server_view{};
};

// The server view of a sudo rule's users, groups and hosts, member and
// external alike.
std::string SudoRuleMembers(const e2e::Sim& sim, const std::string& rule);
// A fault refusing the next user_add_manager with a FreeIPA error; nothing
// runs.
inline constexpr const char* kManagerAddRefused =
    R"({"kind": "rpc_body", "method": "user_add_manager", "body": "{\"result\": null, \"error\": {\"code\": 903, )"
    R"(\"name\": \"InternalError\", \"message\": \"an internal error has occurred\", \"data\": {}}}"})";

// `row` again, its first apply after the import failing with `fault`.
inline ImportRow AfterAFailedApply(ImportRow row, std::string fault) {
  row.name += "_after_a_failed_apply";
  row.failed_first_apply = std::move(fault);
  return row;
}

void PrintTo(const ImportRow& row, std::ostream* os);

std::vector<ImportRow> BrackenfoldImportRows();
std::vector<ImportRow> QuillmossImportRows();

}  // namespace properties
