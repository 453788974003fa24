// Import identifiers every type refuses before anything is sent, each with
// a text that names the form it expects.
#include <gmock/gmock.h>

#include "quillmoss/tests/e2e_kit.h"

namespace quillmoss::e2e {
namespace {

using ::testing::HasSubstr;

// Gives `import` identifiers that a type cannot use, one table row at a time, and expects each run
// to fail with the text of that row. A row writes a bare block for its type, empties the request
// log, imports into that block's address, then looks at the error text, the state and the log. The
// rows share one workspace and one simulator, so config and log are set anew for each.
class ImportIdTest : public SimTest {};

TEST_F(ImportIdTest, RefusedBeforeAnythingIsSent) {
  const struct {
    const char* type;
    const char* id;
    const char* expected;  // in the error
  } cases[] = {
      {"freeipa_group", "", "expected the group's name"},
      {"freeipa_service", "", "expected the service's principal"},
      {"freeipa_host", "", "expected the host's fully qualified name"},
      {"freeipa_user", "", "expected the user's login"},
      {"freeipa_hostgroup", "", "expected the hostgroup's name"},
      {"freeipa_sudo_cmd", "", "expected the sudo command's name"},
      {"freeipa_sudo_cmdgroup", "", "expected the sudo command group's name"},
      {"freeipa_dns_zone", "", "expected the zone's name"},
      {"freeipa_hbac_policy", "", "expected the HBAC policy's name"},
      {"freeipa_sudo_rule", "", "expected the sudo rule's name"},
      {"freeipa_automemberadd", "", "expected the automember rule's name"},
      {"freeipa_sudo_rule_option", "", "expected <rule>/sro/<option>"},
      {"freeipa_sudo_rule_option", "ops", "expected <rule>/sro/<option>"},
      {"freeipa_user_group_membership", "", "expected <name>/<code>/<member>"},
      {"freeipa_sudo_rule_user_membership", "", "expected <name>/<code>/<member>"},
      {"freeipa_automemberadd_condition", "editors", "a condition cannot be imported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " \"" + c.id + "\"");
    // No configuration needs to match: the import stops at the identifier.
    ws->WriteConfig(std::string("resource \"") + c.type + "\" \"x\" {}\n");
    // Leaves only this row's import in the log that the loop below reads.
    sim->ClearLog();
    HostRun r = MustFail({"import", std::string(c.type) + ".x", c.id});
    EXPECT_THAT(r.err, HasSubstr(c.expected));
    EXPECT_FALSE(ws->InState(std::string(c.type) + ".x"));
    for (const auto& req : sim->Requests()) {
      // Looks for lookups by method name: one containing `_show` or `_find` would mean the
      // identifier got as far as a query.
      const std::string method = req.as_object().at("method").as_string();
      EXPECT_THAT(method, ::testing::Not(::testing::AnyOf(HasSubstr("_show"), HasSubstr("_find")))) << method;
    }
  }
}

}  // namespace
}  // namespace quillmoss::e2e
