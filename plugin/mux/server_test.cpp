/*
 * Tests the multiplexer from outside, against two fake servers that write down the calls they get.
 * Fixture owns the shared log and the fakes; a test sets the public fields of the fakes, calls
 * Mux() to put a Server over them, and then checks the answer, the log, or both. A fake answers a
 * routed call with a warning that bears its own name, and ServedBy reads that name back. The order
 * legacy, framework matters: it decides who keeps a type declared twice and whose diagnostics come
 * first.
 */
#include "plugin/mux/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>

namespace mux {
namespace {

namespace ps = plugin::server;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every call any fake receives, as "<server>:<call>[:<type>]".
class CallLog {
 public:
  // Locked because the concurrency test reaches the fakes through eight threads.
  void Add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  // Returns a copy made under the lock, so a caller can walk it without holding the lock.
  std::vector<std::string> Entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  // Takes no lock of its own, because Entries already does and std::mutex must not be locked twice
  // by one thread. Whole entries are matched, so "legacy:ReadDataSource" would not count
  // "legacy:ReadDataSource:freeipa_user".
  long Count(const std::string& entry) {
    auto entries = Entries();
    return std::count(entries.begin(), entries.end(), entry);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

tf::Diagnostic Warning(std::string summary, std::string detail = "") {
  return {.severity = tf::Severity::kWarning, .summary = std::move(summary), .detail = std::move(detail)};
}
tf::Diagnostic Error(std::string summary, std::string detail = "") {
  return {.severity = tf::Severity::kError, .summary = std::move(summary), .detail = std::move(detail)};
}
tf::Diagnostics Diags(std::initializer_list<tf::Diagnostic> list) {
  tf::Diagnostics diags;
  for (const auto& d : list) diags.add(d);
  return diags;
}
// Reduces diagnostics to their summaries in order, for tests that care which ones arrive and in
// what sequence.
std::vector<std::string> Summaries(const tf::Diagnostics& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) out.push_back(d.summary);
  return out;
}

ps::Attribute StringAttribute(std::string name) {
  return ps::Attribute{.name = std::move(name), .type = tf::Type::String(), .optional = true};
}
// Both fakes start with this schema, so they agree until a test changes one of them. The
// attributes stand in name order, which lets ProviderSchemasMustAgree compare the result with a
// sorted schema directly.
ps::Schema ProviderSchema(bool password_sensitive = true) {
  ps::Schema schema;
  auto password = StringAttribute("password");
  password.sensitive = password_sensitive;
  schema.block.attributes = {StringAttribute("host"), password};
  return schema;
}

// A provider server that records each call and answers routed calls with a
// warning naming itself, so a test can see who served a request.
class FakeServer : public ps::ProviderServer {
 public:
  // The log is held by reference, so it has to outlive the fake.
  FakeServer(std::string name, CallLog& log) : name_(std::move(name)), log_(log) {}

  // The public fields down to stop_error are the fake's prepared answers. A test sets them before
  // it calls the multiplexer, and the methods below return them as they stand.
  ps::ServerCapabilities capabilities;
  std::optional<ps::Schema> provider = ProviderSchema();
  std::optional<ps::Schema> provider_meta;
  std::vector<std::string> resources, data_sources;
  tf::Diagnostics listing_diagnostics, validate_diagnostics, configure_diagnostics;
  std::string stop_error;

  ps::GetProviderSchemaResult GetProviderSchema() override {
    log_.Add(name_ + ":GetProviderSchema");
    ps::GetProviderSchemaResult result{.capabilities = capabilities, .provider = provider,
                                       .provider_meta = provider_meta};
    // An empty schema is enough, since the tests look at the type names and not at what a type
    // contains.
    for (const auto& r : resources) result.resources[r] = ps::Schema{};
    for (const auto& d : data_sources) result.data_sources[d] = ps::Schema{};
    result.diagnostics = listing_diagnostics;
    return result;
  }
  ps::GetMetadataResult GetMetadata() override {
    log_.Add(name_ + ":GetMetadata");
    return {.capabilities = capabilities, .resources = resources, .data_sources = data_sources,
            .diagnostics = listing_diagnostics};
  }
  ps::ValidateProviderConfigResult ValidateProviderConfig(const ps::OptionalValue&) override {
    log_.Add(name_ + ":ValidateProviderConfig");
    // This config names the server and differs from the one passed in, so a test notices if the
    // multiplexer hands back a server's filling instead of the original.
    return {.prepared_config = ps::DynamicValue{.json = "{\"filled\":\"" + name_ + "\"}"},
            .diagnostics = validate_diagnostics};
  }
  tf::Diagnostics ConfigureProvider(const std::string&, const ps::OptionalValue&) override {
    log_.Add(name_ + ":ConfigureProvider");
    return configure_diagnostics;
  }
  std::string StopProvider() override {
    log_.Add(name_ + ":StopProvider");
    return stop_error;
  }

  tf::Diagnostics ValidateResourceConfig(const std::string& type, const ps::OptionalValue&) override {
    return Served("ValidateResourceConfig", type);
  }
  tf::Diagnostics ValidateDataSourceConfig(const std::string& type, const ps::OptionalValue&) override {
    return Served("ValidateDataSourceConfig", type);
  }
  ps::PlanResourceChangeResult PlanResourceChange(const ps::PlanResourceChangeCall& call) override {
    // The flag marks a plan as made by a fake; in a plan the multiplexer answers itself it stays
    // false, which the destroy test checks.
    return {.legacy_type_system = true, .diagnostics = Served("PlanResourceChange", call.type_name)};
  }
  ps::ApplyResourceChangeResult ApplyResourceChange(const ps::ApplyResourceChangeCall& call) override {
    return {.diagnostics = Served("ApplyResourceChange", call.type_name)};
  }
  ps::ReadResourceResult ReadResource(const ps::ReadResourceCall& call) override {
    return {.diagnostics = Served("ReadResource", call.type_name)};
  }
  ps::ImportResourceStateResult ImportResourceState(const std::string& type, const std::string&) override {
    return {.diagnostics = Served("ImportResourceState", type)};
  }
  ps::UpgradeResourceStateResult UpgradeResourceState(const ps::UpgradeResourceStateCall& call) override {
    return {.diagnostics = Served("UpgradeResourceState", call.type_name)};
  }
  ps::ReadDataSourceResult ReadDataSource(const std::string& type, const ps::OptionalValue&) override {
    return {.diagnostics = Served("ReadDataSource", type)};
  }
  ps::MoveResourceStateResult MoveResourceState(const ps::MoveResourceStateCall& call) override {
    return {.diagnostics = Served("MoveResourceState", call.target_type_name)};
  }

 private:
  // Records server, call and type in the log, and puts the server in the summary and the call in
  // the detail of the warning. For example, legacy reading a user logs
  // "legacy:ReadResource:freeipa_user" and returns a warning with the summary "legacy".
  tf::Diagnostics Served(const std::string& call, const std::string& type) {
    log_.Add(name_ + ":" + call + ":" + type);
    return Diags({Warning(name_, call)});
  }

  std::string name_;
  CallLog& log_;
};

// Two fakes in the order of quillmoss's halves: a legacy one that does not
// plan destroys, and a framework one.
struct Fixture {
  // Declared first, so that it is built before the fakes that refer to it and destroyed after the
  // members below.
  CallLog log;
  std::shared_ptr<FakeServer> legacy = std::make_shared<FakeServer>("legacy", log);
  std::shared_ptr<FakeServer> framework = std::make_shared<FakeServer>("framework", log);

  Fixture() {
    // plan_destroy is the capability the multiplexer acts on when routing: false makes it answer
    // destroy plans for legacy's types by itself. The framework fake keeps the default
    // capabilities.
    legacy->capabilities = {.plan_destroy = false, .get_provider_schema_optional = true,
                            .move_resource_state = false, .generate_resource_config = true};
    legacy->resources = {"freeipa_user", "freeipa_user_group_membership"};
    framework->resources = {"freeipa_group", "freeipa_host"};
  }
  std::unique_ptr<Server> Mux() {
    // The factories hand out the fixture's own fakes instead of new ones, so a test can still
    // reach them through the fixture. They capture this, and the Server constructor runs them at
    // once.
    return std::make_unique<Server>(std::vector<ServerFactory>{[this] { return legacy; }, [this] { return framework; }});
  }
};

// The server that served a routed call: the summary of its warning.
std::string ServedBy(const tf::Diagnostics& diags) {
  // Yields a name only for exactly one diagnostic that is a warning. An error from the
  // multiplexer, or answers from two servers, thus cannot pass for a served call.
  return diags.size() == 1 && diags[0].severity == tf::Severity::kWarning ? diags[0].summary : "";
}

// Spelled out again because the constant in server.cpp is local to that file; a capability changed
// there then fails a test. Legacy has two of these set to false, so a value copied from that
// server would show up as a difference.
constexpr ps::ServerCapabilities kFixed{.plan_destroy = true, .get_provider_schema_optional = true,
                                        .move_resource_state = true, .generate_resource_config = true};

TEST(MuxServer, ConstructionCallsEachFactoryOnceInOrderAndAsksNothing) {
  CallLog log;
  std::vector<std::string> made;
  std::vector<ServerFactory> factories;
  for (std::string name : {"first", "second"}) {
    // The name is captured by value because the loop variable is gone by the time the factory
    // runs; made and log live until the end of the test.
    factories.push_back([&, name] {
      made.push_back(name);
      return std::make_shared<FakeServer>(name, log);
    });
  }
  ServerFactory factory = NewFactory(factories);
  EXPECT_THAT(made, ElementsAre("first", "second"));
  // Two calls must give the same pointer, and the list of made servers checked next must not have
  // grown.
  EXPECT_EQ(factory(), factory());
  EXPECT_THAT(made, ElementsAre("first", "second"));
  EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST(MuxServer, GetProviderSchemaMergesWithFixedCapabilities) {
  Fixture f;
  f.legacy->data_sources = {"freeipa_dns_zone"};
  f.legacy->listing_diagnostics = Diags({Warning("legacy listing")});
  // The multiplexer is a temporary that is gone after this statement; the result is held by value
  // and does not depend on it.
  auto schema = f.Mux()->GetProviderSchema();
  EXPECT_EQ(schema.capabilities, kFixed);
  ASSERT_TRUE(schema.provider);
  EXPECT_EQ(*schema.provider, ProviderSchema());
  std::vector<std::string> resources;
  for (const auto& [name, _] : schema.resources) resources.push_back(name);
  // The names come out sorted, so the framework's types stand ahead of legacy's although legacy is
  // asked first. The metadata lists keep server order instead.
  EXPECT_THAT(resources, ElementsAre("freeipa_group", "freeipa_host", "freeipa_user", "freeipa_user_group_membership"));
  EXPECT_EQ(schema.data_sources.count("freeipa_dns_zone"), 1u);
  EXPECT_THAT(Summaries(schema.diagnostics), ElementsAre("legacy listing"));
}

// Each row changes a fresh fixture and lists the details expected, with an empty list for no
// conflict. Legacy is asked first, so a difference names its value before the framework's:
// versions 0 and 1 read "version 0, 1".
TEST(MuxServer, ProviderSchemasMustAgree) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> arrange;
    std::vector<std::string> details;  // of "Invalid Provider Server Combination"
  };
  const std::string report =
      "This is always an issue in the provider implementation and should be reported to the provider "
      "developers.\n\n";
  const Case cases[] = {
      {"equal", [](Fixture&) {}, {}},
      {"attribute order does not matter",
       [](Fixture& f) { std::reverse(f.framework->provider->block.attributes.begin(),
                                     f.framework->provider->block.attributes.end()); },
       {}},
      {"a null provider schema never conflicts", [](Fixture& f) { f.legacy->provider.reset(); }, {}},
      {"differing sensitivity",
       [](Fixture& f) { f.framework->provider = ProviderSchema(false); },
       {"The combined provider has differing provider schema implementations across providers. Provider "
        "schemas must be identical across providers. " +
        report + "Provider schema difference: " + ps::SchemaDifference(ProviderSchema(), ProviderSchema(false))}},
      {"differing description kind",
       [](Fixture& f) { f.framework->provider->block.description_kind = ps::DescriptionKind::kMarkdown; },
       {"The combined provider has differing provider schema implementations across providers. Provider "
        "schemas must be identical across providers. " +
        report + "Provider schema difference: block: description kind plain, markdown"}},
      {"provider meta differs, a null one does not",
       [](Fixture& f) {
         // The other rows leave provider_meta unset in both fakes, and their expected lists show
         // that nothing is reported for it.
         f.legacy->provider_meta = ps::Schema{};
         f.framework->provider_meta = ps::Schema{.version = 1};
       },
       {"The combined provider has differing provider meta schema implementations across providers. "
        "Provider meta schemas must be identical across providers. " +
        report + "Provider meta schema difference: schema: version 0, 1"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.arrange(f);
    auto schema = f.Mux()->GetProviderSchema();
    std::vector<std::string> details;
    for (const auto& d : schema.diagnostics) {
      EXPECT_EQ(d.summary, "Invalid Provider Server Combination") << c.name;
      details.push_back(d.detail);
    }
    // Whole lists are compared, so a surplus diagnostic fails the row just as a missing one does.
    EXPECT_EQ(details, c.details) << c.name;
    ASSERT_TRUE(schema.provider) << c.name;
    // Sorting makes the check independent of attribute order. In the row where legacy has no
    // provider schema, the one kept is the framework's, which equals ProviderSchema() as well.
    EXPECT_EQ(schema.provider->SortedByName(), ProviderSchema()) << c.name << ": the first schema is kept";
  }
}

// The expected text is written out in full for both kinds, so the capital letter, the joins
// between the pieces and the blank line are checked along with the wording.
const std::string kDuplicateResource =
    "The combined provider has multiple implementations of the same resource type across underlying providers. "
    "Resource types must be implemented by only one underlying provider. This is always an issue in the "
    "provider implementation and should be reported to the provider developers.\n\nDuplicate resource type: "
    "freeipa_user";
const std::string kDuplicateDataSource =
    "The combined provider has multiple implementations of the same data source type across underlying "
    "providers. Data source types must be implemented by only one underlying provider. This is always an "
    "issue in the provider implementation and should be reported to the provider developers.\n\nDuplicate "
    "data source type: freeipa_zone";

// Asks one multiplexer for metadata, then for the schema, then for a resource. Both merges must
// report the same duplicates, and the resource call must still reach the first owner.
TEST(MuxServer, DuplicateTypesAreReportedAndTheFirstServerKeepsThem) {
  Fixture f;
  f.framework->resources.push_back("freeipa_user");
  f.legacy->data_sources = {"freeipa_zone"};
  f.framework->data_sources = {"freeipa_zone"};
  auto mux = f.Mux();

  auto metadata = mux->GetMetadata();
  EXPECT_EQ(metadata.capabilities, kFixed);
  // These stand in server order: legacy's two types, then the framework's, without the
  // freeipa_user it was refused.
  EXPECT_THAT(metadata.resources,
              ElementsAre("freeipa_user", "freeipa_user_group_membership", "freeipa_group", "freeipa_host"));
  EXPECT_THAT(metadata.data_sources, ElementsAre("freeipa_zone"));
  ASSERT_EQ(metadata.diagnostics.size(), 2u);
  // The data source comes first because the merge goes through a server's data sources before its
  // resources.
  EXPECT_EQ(metadata.diagnostics[0].detail, kDuplicateDataSource);
  EXPECT_EQ(metadata.diagnostics[1].detail, kDuplicateResource);

  auto schema = mux->GetProviderSchema();
  // Two again, not more: the schema call starts with an empty routing table, so the claims left by
  // the metadata call do not count as duplicates.
  ASSERT_EQ(schema.diagnostics.size(), 2u);
  EXPECT_EQ(schema.diagnostics[0].summary, "Invalid Provider Server Combination");
  EXPECT_EQ(schema.diagnostics[0].detail, kDuplicateDataSource);
  EXPECT_EQ(schema.diagnostics[1].detail, kDuplicateResource);
  // After a schema call the duplicates are the schema's business: the type
  // stays with the server that declared it first.
  EXPECT_EQ(ServedBy(mux->ReadResource({.type_name = "freeipa_user"}).diagnostics), "legacy");
}

// Makes seven resource calls for three types and then three data-source calls: 7 * 3 + 3 = 24
// routed requests, for which each fake may be asked for its metadata just once.
TEST(MuxServer, RoutesEveryTypedCallToTheServerThatDeclaresTheType) {
  Fixture f;
  f.framework->data_sources = {"freeipa_zone"};
  auto mux = f.Mux();
  using Call = std::function<tf::Diagnostics(Server&, const std::string&)>;
  const std::pair<const char*, Call> calls[] = {
      {"ValidateResourceConfig", [](Server& m, const std::string& t) { return m.ValidateResourceConfig(t, {}); }},
      {"PlanResourceChange", [](Server& m, const std::string& t) {
         // An object as proposed state keeps this from being a destroy. With a null or absent
         // state the multiplexer would answer for freeipa_user itself, and legacy's name would not
         // appear.
         return m.PlanResourceChange({.type_name = t, .proposed_new_state = ps::DynamicValue{.json = "{}"}}).diagnostics; }},
      {"ApplyResourceChange", [](Server& m, const std::string& t) { return m.ApplyResourceChange({.type_name = t}).diagnostics; }},
      {"ReadResource", [](Server& m, const std::string& t) { return m.ReadResource({.type_name = t}).diagnostics; }},
      {"ImportResourceState", [](Server& m, const std::string& t) { return m.ImportResourceState(t, "x").diagnostics; }},
      {"UpgradeResourceState", [](Server& m, const std::string& t) { return m.UpgradeResourceState({.type_name = t}).diagnostics; }},
      {"MoveResourceState", [](Server& m, const std::string& t) {
         // Neither fake declares freeipa_other, so routing by the source type would end in a
         // missing-type error.
         return m.MoveResourceState({.source_type_name = "freeipa_other", .target_type_name = t}).diagnostics; }},
  };
  for (const auto& [name, call] : calls) {
    // The first pass through this line triggers discovery; the requests after it use the stored
    // routes.
    EXPECT_EQ(ServedBy(call(*mux, "freeipa_user")), "legacy") << name;
    EXPECT_EQ(ServedBy(call(*mux, "freeipa_host")), "framework") << name;
    auto missing = call(*mux, "freeipa_nope");
    ASSERT_EQ(missing.size(), 1u) << name;
    EXPECT_EQ(missing[0].summary, "Resource Not Implemented") << name;
    EXPECT_EQ(missing[0].detail,
              "The combined provider does not implement the requested resource type. This is always an issue in "
              "the provider implementation and should be reported to the provider developers.\n\nMissing "
              "resource type: freeipa_nope");
  }
  EXPECT_EQ(ServedBy(mux->ValidateDataSourceConfig("freeipa_zone", {})), "framework");
  EXPECT_EQ(ServedBy(mux->ReadDataSource("freeipa_zone", {}).diagnostics), "framework");
  // freeipa_user is declared as a resource, and that must not make it known as a data source.
  auto missing = mux->ReadDataSource("freeipa_user", {}).diagnostics;
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].summary, "Data Source Not Implemented");
  EXPECT_EQ(missing[0].detail,
            "The combined provider does not implement the requested data source type. This is always an issue "
            "in the provider implementation and should be reported to the provider developers.\n\nMissing data "
            "source type: freeipa_user");
  EXPECT_EQ(f.log.Count("legacy:ReadDataSource:freeipa_user"), 0);

  // Routes were learnt once, from metadata alone.
  EXPECT_EQ(f.log.Count("legacy:GetMetadata"), 1);
  EXPECT_EQ(f.log.Count("framework:GetMetadata"), 1);
  EXPECT_EQ(f.log.Count("legacy:GetProviderSchema"), 0);
}

// No schema call comes first here, so the duplicate is found by discovery and stored. The three
// types are one declared twice, one declared once and one not declared; they get the same error
// because stored errors are checked before the type is looked up.
TEST(MuxServer, DuplicatesFoundWithoutASchemaCallFailEveryRoutedCall) {
  Fixture f;
  f.framework->resources.push_back("freeipa_user");
  auto mux = f.Mux();
  for (const char* type : {"freeipa_user", "freeipa_host", "freeipa_nope"}) {
    auto diags = mux->ReadResource({.type_name = type}).diagnostics;
    ASSERT_EQ(diags.size(), 1u) << type;
    EXPECT_EQ(diags[0].detail, kDuplicateResource) << type;
  }
  // Data-source requests share that discovery result. The type is declared by neither fake, yet
  // the answer is the duplicate resource and not a missing data source.
  auto diags = mux->ReadDataSource("freeipa_zone", {}).diagnostics;
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].detail, kDuplicateResource);
  // The log holds nothing but metadata calls, which shows that no request was passed on to a fake.
  for (const auto& entry : f.log.Entries()) EXPECT_THAT(entry, ::testing::EndsWith("GetMetadata"));
}

TEST(MuxServer, DiscoveryRunsOnceUnderConcurrentCalls) {
  Fixture f;
  auto mux = f.Mux();
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // An even i asks for a legacy type and an odd one for a framework type, so both kinds compete
    // to start discovery. i is captured by value because the loop goes on changing it while the
    // threads run.
    threads.emplace_back([&mux, i] {
      auto type = i % 2 == 0 ? "freeipa_user" : "freeipa_group";
      EXPECT_EQ(ServedBy(mux->ReadResource({.type_name = type}).diagnostics), i % 2 == 0 ? "legacy" : "framework");
    });
  }
  for (auto& t : threads) t.join();
  // If checking for discovery and running it were not under one lock, two threads could both find
  // it undone, and these counts could exceed 1.
  EXPECT_EQ(f.log.Count("legacy:GetMetadata"), 1);
  EXPECT_EQ(f.log.Count("framework:GetMetadata"), 1);
}

TEST(MuxServer, DestroyPlansOfAServerThatDoesNotPlanThemAreAnsweredByTheMux) {
  const ps::DynamicValue msgpack_null{.msgpack = std::string("\xc0", 1)};
  const ps::DynamicValue json_null{.json = "null"};
  // Its first byte is not 0xc0, so it counts as a value and not as null.
  const ps::DynamicValue object{.msgpack = "\x81\xa2id\xa1x"};
  struct Case {
    const char* name;
    std::string type;
    ps::OptionalValue proposed;
    std::string served_by;  // empty: the mux answered
    ps::OptionalValue planned;
  };
  // In the first three rows the multiplexer answers, and the planned state equals the proposed one
  // in its own encoding or stays absent. In the fourth the state is not null, and in the fifth the
  // server plans destroys itself, so a fake is asked.
  const Case cases[] = {
      {"msgpack null", "freeipa_user", msgpack_null, "", msgpack_null},
      {"json null", "freeipa_user", json_null, "", json_null},
      {"proposed absent", "freeipa_user", std::nullopt, "", std::nullopt},
      {"not a destroy", "freeipa_user", object, "legacy", std::nullopt},
      {"server plans destroys itself", "freeipa_group", msgpack_null, "framework", std::nullopt},
  };
  for (const Case& c : cases) {
    Fixture f;
    // The prior state is an object in each row, so what marks a destroy can come from the proposed
    // state alone.
    auto plan = f.Mux()->PlanResourceChange({.type_name = c.type, .prior_state = object,
                                             .proposed_new_state = c.proposed, .prior_private = "{\"p\":1}"});
    // Where a fake served the call, its name settles the matter; the checks below apply to plans
    // the multiplexer made.
    if (!c.served_by.empty()) {
      EXPECT_EQ(ServedBy(plan.diagnostics), c.served_by) << c.name;
      continue;
    }
    EXPECT_THAT(plan.diagnostics, IsEmpty()) << c.name;
    EXPECT_EQ(plan.planned_state, c.planned) << c.name;
    EXPECT_EQ(plan.planned_private, "{\"p\":1}") << c.name;
    EXPECT_FALSE(plan.legacy_type_system) << c.name;
    EXPECT_THAT(plan.requires_replace, IsEmpty()) << c.name;
    EXPECT_EQ(f.log.Count("legacy:PlanResourceChange:freeipa_user"), 0) << c.name;
  }

  Fixture f;
  // A value that is present but holds neither JSON nor msgpack is not the same as an absent one.
  // Absent counts as a destroy, while this cannot be read and must end in an error without a
  // planned state.
  auto plan = f.Mux()->PlanResourceChange({.type_name = "freeipa_user", .proposed_new_state = ps::DynamicValue{}});
  ASSERT_EQ(plan.diagnostics.size(), 1u);
  EXPECT_EQ(plan.diagnostics[0].summary, "unable to determine if request is destroy plan");
  EXPECT_FALSE(plan.planned_state);
}

TEST(MuxServer, ValidateProviderConfigAsksEveryServerAndHandsTheConfigBack) {
  Fixture f;
  f.legacy->validate_diagnostics = Diags({Error("legacy error")});
  f.framework->validate_diagnostics = Diags({Warning("framework warning")});
  const ps::DynamicValue config{.msgpack = "\x81\xa4host\xc0"};
  auto result = f.Mux()->ValidateProviderConfig(config);
  // Each fake returned a config of its own making, so equality here shows that the caller's config
  // came back.
  EXPECT_EQ(result.prepared_config, config);
  // Legacy's error does not keep the framework from being asked, unlike in ConfigureProvider.
  EXPECT_THAT(Summaries(result.diagnostics), ElementsAre("legacy error", "framework warning"));
  EXPECT_THAT(f.log.Entries(), ElementsAre("legacy:ValidateProviderConfig", "framework:ValidateProviderConfig"));
}

TEST(MuxServer, ConfigureProviderStopsAtTheFirstError) {
  struct Case {
    const char* name;
    tf::Diagnostics legacy, framework;
    std::vector<std::string> summaries;
    bool framework_configured;
  };
  // In the second row legacy returns l1 to l4 with l2 as the first error: l1 and l2 are passed on,
  // l3 and l4 are dropped, and the framework is not called. In the third the framework was already
  // called when its f1 failed, so just f2 is lost.
  const Case cases[] = {
      {"no errors", Diags({Warning("l1")}), Diags({Warning("f1")}), {"l1", "f1"}, true},
      {"legacy fails", Diags({Warning("l1"), Error("l2"), Warning("l3"), Error("l4")}), Diags({Warning("f1")}),
       {"l1", "l2"}, false},
      {"framework fails", Diags({Warning("l1")}), Diags({Error("f1"), Error("f2")}), {"l1", "f1"}, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.legacy->configure_diagnostics = c.legacy;
    f.framework->configure_diagnostics = c.framework;
    auto diags = f.Mux()->ConfigureProvider("1.9.0", ps::DynamicValue{.json = "{}"});
    EXPECT_EQ(Summaries(diags), c.summaries) << c.name;
    EXPECT_EQ(f.log.Count("legacy:ConfigureProvider"), 1) << c.name;
    EXPECT_EQ(f.log.Count("framework:ConfigureProvider"), c.framework_configured ? 1 : 0) << c.name;
  }
}

TEST(MuxServer, StopProviderStopsEveryServerAndJoinsTheirErrors) {
  struct Case {
    std::string legacy, framework, joined;
  };
  // The rows cover no error, one from either side, and both; the newline appears only between two
  // texts, not before or after a single one.
  const Case cases[] = {{"", "", ""}, {"legacy busy", "", "legacy busy"}, {"", "fw busy", "fw busy"},
                        {"legacy busy", "fw busy", "legacy busy\nfw busy"}};
  for (const Case& c : cases) {
    Fixture f;
    f.legacy->stop_error = c.legacy;
    f.framework->stop_error = c.framework;
    EXPECT_EQ(f.Mux()->StopProvider(), c.joined);
    // Both fakes are stopped in each row, also when legacy reports an error first.
    EXPECT_THAT(f.log.Entries(), ElementsAre("legacy:StopProvider", "framework:StopProvider"));
  }
}

}  // namespace
}  // namespace mux
