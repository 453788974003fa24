// One test over every importable type of both programs: create, take the
// resource out of the state, import it with the same configuration, plan,
// apply (which sends a configured secret), then change a credential or TTL
// in a later run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "testing/properties/import_round_trip.h"
#include "testing/properties/ipa_probe.h"
#include "testing/properties/state_file.h"

namespace properties {

void PrintTo(const ImportRow& row, std::ostream* os) { *os << row.name; }

std::string SudoRuleMembers(const e2e::Sim& sim, const std::string& rule) {
  std::string error;
  freeipa::Json shown = CallIpa(sim, {"sudorule_show", "[\"" + rule + "\"]", R"({"all": true})"}, &error);
  if (!error.empty()) return error;
  std::string out;
  for (const char* attribute : {"memberuser_user", "memberuser_group", "externaluser", "memberhost_host", "externalhost"}) {
    auto it = shown.as_object().find(attribute);
    auto text = it == shown.as_object().end() ? freeipa::Result<std::string>("-") : it->second.Dump();
    out += std::string(attribute) + "=" + (text.ok() ? *text : "?") + " ";
  }
  return out;
}

namespace import_round_trip_test {

using freeipa::Json;
using ::testing::IsEmpty;

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Options a modify carries that change nothing on the entry: the output's,
// and the key of commands that may name the entry by an option.
bool Bookkeeping(const std::string& method, const std::string& option) {
  static const std::set<std::string> kinds = {"all", "rights", "raw", "version", "no_members"};
  static const std::set<std::pair<std::string, std::string>> keys = {
      {"user_mod", "uid"}, {"host_mod", "fqdn"}, {"sudorule_mod", "cn"}, {"hbacrule_mod", "cn"},
      {"dnszone_mod", "idnsname"}};
  return kinds.contains(option) || keys.contains({method, option});
}

// The requests since the log was cleared that may change the directory:
// every command but shows, finds and the server's own, of modifies only
// those that carry an attribute, and of member additions only those the
// create did not send as they are and that FreeIPA carried out for a
// member at least (adding a member again, FreeIPA answers that it is one
// already). Each as "method params".
// Options named in `sent` are expected and not counted.
std::vector<std::string> Changes(const e2e::Sim& sim, const std::vector<Json>& create,
                                 const std::set<std::string>& sent) {
  std::vector<std::string> out;
  for (const auto& entry : sim.LogEntries("/ipa/session/json")) {
    const auto& logged = entry.as_object();
    auto request = Json::Parse(logged.at("body").as_string());
    if (!request.ok() || request->kind() != Json::Kind::kObject) continue;
    const auto& body = request->as_object();
    const Json& completed = logged.at("completed");
    if (!completed.is_null() && completed.as_number() <= 0) continue;
    auto method = body.find("method");
    if (method == body.end() || method->second.kind() != Json::Kind::kString) continue;
    const std::string& name = method->second.as_string();
    if (EndsWith(name, "_show") || EndsWith(name, "_find") || name == "ping" || name == "env" ||
        name == "json_metadata" || name == "schema" || name == "i18n_messages") {
      continue;
    }
    const Json& params = body.at("params");
    if (name.find("_add_") != std::string::npos &&
        std::any_of(create.begin(), create.end(), [&](const Json& c) {
          return c.as_object().at("method") == method->second && c.as_object().at("params") == params;
        })) {
      continue;
    }
    const Json& options = params.as_array().size() > 1 ? params.as_array()[1] : Json();
    if (EndsWith(name, "_mod") && options.kind() == Json::Kind::kObject) {
      bool changes = false;
      for (const auto& [k, v] : options.as_object()) changes = changes || !(Bookkeeping(name, k) || sent.contains(k));
      if (!changes) continue;
    }
    auto text = params.Dump();
    out.push_back(name + " " + (text.ok() ? *text : params.Format()));
  }
  return out;
}

// The attributes a plan's text shows changing; what is not an in-place
// update of an existing resource (a create, replace or destroy) shows as
// "<what it is>".
std::set<std::string> PlannedAttributes(const std::string& plan) {
  std::set<std::string> out;
  static const std::regex attribute(R"(^\s+[~+-] ([A-Za-z0-9_]+)\s+=)");
  std::istringstream lines(plan);
  std::string line;
  for (std::smatch m; std::getline(lines, line);) {
    for (const char* header : {"will be created", "must be replaced", "will be destroyed", "will be replaced"}) {
      if (line.find(header) != std::string::npos) out.insert(std::string("<") + header + ">");
    }
    if (std::regex_search(line, m, attribute)) out.insert(m[1]);
  }
  return out;
}

// An attribute's value as an import id: a text as it is, a number as its
// digits (a serial passes 2^53).
std::string IdText(const Json& value) {
  if (value.kind() == Json::Kind::kString) return value.as_string();
  if (value.kind() != Json::Kind::kNumber) return value.Format();
  if (!value.integer_digits().empty()) return value.integer_digits();
  return std::to_string(static_cast<long long>(value.as_number()));
}

// After an import that met a configuration asking for other than the
// server holds: the plan changes the resource, its apply reaches the
// server, and nothing is left to change.
void ExpectNotAdopted(const ImportRow& row, e2e::Workspace& ws, const e2e::Sim& sim) {
  e2e::HostRun plan = ws.Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.code, 2) << "the import took the configured value for the one the server holds\n" << plan.Text();
  sim.ClearLog();
  e2e::HostRun applied = ws.Run({"apply"});
  ASSERT_EQ(applied.code, 0) << applied.Text();
  ASSERT_TRUE(row.imported_reached);
  EXPECT_TRUE(row.imported_reached(sim)) << "the configured value did not reach the server\n" << applied.Text();
  e2e::HostRun after = ws.Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(after.code, 0) << after.Text();
}

class ImportRoundTripTest : public ::testing::TestWithParam<ImportRow> {};

TEST_P(ImportRoundTripTest, ChangesNothing) {
  const ImportRow& row = GetParam();
  std::string why;
  auto sim = e2e::Sim::Start(&why);
  ASSERT_TRUE(sim) << why;
  if (row.seed) row.seed(*sim);
  e2e::Workspace ws(*sim, row.plugin);
  ws.WriteConfig(row.config);
  auto must = [&](const std::vector<std::string>& args) {
    e2e::HostRun r = ws.Run(args);
    EXPECT_EQ(r.code, 0) << r.Text();
    return r.code == 0;
  };
  const std::set<std::string> unknowable(row.unknowable.begin(), row.unknowable.end());
  const std::set<std::string> kept(row.kept.begin(), row.kept.end());
  const std::set<std::string> respelled(row.respelled.begin(), row.respelled.end());

  sim->ClearLog();
  ASSERT_TRUE(must({"apply"}));
  const std::vector<Json> create = sim->Requests();
  // What an administrator changed counts once a refresh has read it.
  if (row.after_create) {
    row.after_create(*sim);
    ASSERT_TRUE(must({"refresh"}));
  }
  auto created = AttributesInState(ws, row.address);
  ASSERT_TRUE(created) << row.address << " is not in the state";
  std::string import_id = row.import_id;
  if (!row.import_id_from.empty()) {
    auto from = created->find(row.import_id_from);
    ASSERT_NE(from, created->end()) << row.import_id_from << " is not in the created state";
    import_id = IdText(from->second);
  }
  const std::string server_before = row.server_view ? row.server_view(*sim) : "";
  ASSERT_TRUE(RemoveFromState(ws, row.address, &why)) << why;
  if (!row.imported_config.empty()) ws.WriteConfig(row.imported_config);
  ASSERT_TRUE(must({"import", row.address, import_id}));

  // The import holds what the create left.
  auto imported = AttributesInState(ws, row.address);
  ASSERT_TRUE(imported) << row.address << " is not in the state after the import";
  std::set<std::string> keys;
  for (const auto& [k, v] : *created) keys.insert(k);
  for (const auto& [k, v] : *imported) keys.insert(k);
  for (const auto& k : keys) {
    if (unknowable.contains(k) || kept.contains(k) || respelled.contains(k)) continue;
    auto c = created->find(k);
    auto i = imported->find(k);
    EXPECT_EQ(i == imported->end() ? Json() : i->second, c == created->end() ? Json() : c->second)
        << k << " after the import";
  }

  if (!row.imported_config.empty()) return ExpectNotAdopted(row, ws, *sim);

  // A plan alone changes at most what no import can know; a configured
  // secret is among its changes.
  e2e::HostRun plan = ws.Run({"plan", "-detailed-exitcode"});
  if (!row.secret_options.empty()) {
    EXPECT_EQ(plan.code, 2) << "no change planned for the secret\n" << plan.Text();
  }
  for (const auto& a : PlannedAttributes(plan.out)) {
    EXPECT_FALSE(kept.contains(a)) << "the plan after the import removes " << a << ", which no apply removes\n"
                                   << plan.out;
  }
  if (unknowable.empty()) {
    EXPECT_EQ(plan.code, 0) << plan.Text();
  } else {
    EXPECT_TRUE(plan.code == 0 || plan.code == 2) << plan.Text();
    std::vector<std::string> others;
    for (const auto& a : PlannedAttributes(plan.out)) {
      if (!unknowable.contains(a)) others.push_back(a);
    }
    EXPECT_THAT(others, IsEmpty()) << "the plan after the import changes more than no import can know\n"
                                   << plan.out;
  }

  // A first apply that fails leaves the next run to plan and do the same.
  if (!row.failed_first_apply.empty()) {
    sim->Fault(row.failed_first_apply);
    e2e::HostRun failed = ws.Run({"apply"});
    EXPECT_EQ(failed.code, 1) << "the fault failed no request of the first apply\n" << failed.Text();
    e2e::HostRun again = ws.Run({"plan", "-detailed-exitcode"});
    EXPECT_EQ(again.code, plan.code) << again.Text();
    EXPECT_EQ(PlannedAttributes(again.out), PlannedAttributes(plan.out)) << again.out;
  }

  // The first apply run after the import changes nothing on the server
  // but the configured secrets: what FreeIPA filled in on the add stays.
  sim->ClearLog();
  ASSERT_TRUE(must({"apply"}));
  const std::set<std::string> secrets(row.secret_options.begin(), row.secret_options.end());
  EXPECT_THAT(Changes(*sim, create, secrets), IsEmpty()) << "the apply after the import changed the server";
  if (row.server_view) {
    EXPECT_EQ(row.server_view(*sim), server_before) << "the apply after the import changed the server";
  }
  if (row.secrets_reached) {
    EXPECT_TRUE(row.secrets_reached(*sim)) << "the configured secret was not sent";
  }

  // A later run's new credential or TTL is sent, not taken as held.
  if (row.later_config.empty()) return;
  ws.WriteConfig(row.later_config);
  sim->ClearLog();
  ASSERT_TRUE(must({"apply"}));
  ASSERT_TRUE(row.later_reached);
  EXPECT_TRUE(row.later_reached(*sim)) << "the later change did not reach the server";
}

std::string RowName(const ::testing::TestParamInfo<ImportRow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Brackenfold, ImportRoundTripTest, ::testing::ValuesIn(BrackenfoldImportRows()), RowName);
INSTANTIATE_TEST_SUITE_P(Quillmoss, ImportRoundTripTest, ::testing::ValuesIn(QuillmossImportRows()), RowName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ImportRoundTripTest);

}  // namespace import_round_trip_test
}  // namespace properties
