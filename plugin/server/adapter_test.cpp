// The protocol adapters over a fake server: what each protocol carries of
// schemas, diagnostics, values and private state.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "plugin/server/proto5/service.h"
#include "plugin/server/proto6/service.h"

namespace plugin::server {
namespace {

// Answers with what a test put in; records what it was asked.
class FakeServer final : public ProviderServer {
 public:
  // The replies are plain fields that a test fills before a call. The overrides return copies, so
  // a test can change a field and call the same service again.
  GetProviderSchemaResult schema;
  ValidateProviderConfigResult provider_config;
  // Overwritten on each ValidateProviderConfig call, also with an empty optional, so a test can
  // tell a request without a config from one that sent it.
  OptionalValue received_provider_config;
  tf::Diagnostics resource_config;
  ImportResourceStateResult imported;
  // Normally the text StopProvider returns. The exact value "throw" is a switch that makes it
  // throw instead.
  std::string stop_error;
  bool throw_on_read = false;
  bool moves = false;  // else the default's answer

  GetProviderSchemaResult GetProviderSchema() override { return schema; }
  GetMetadataResult GetMetadata() override { return {}; }
  ValidateProviderConfigResult ValidateProviderConfig(const OptionalValue& config) override {
    received_provider_config = config;
    return provider_config;
  }
  tf::Diagnostics ValidateResourceConfig(const std::string&, const OptionalValue&) override {
    return resource_config;
  }
  tf::Diagnostics ValidateDataSourceConfig(const std::string&, const OptionalValue&) override { return {}; }
  tf::Diagnostics ConfigureProvider(const std::string&, const OptionalValue&) override { return {}; }
  PlanResourceChangeResult PlanResourceChange(const PlanResourceChangeCall&) override { return {}; }
  ApplyResourceChangeResult ApplyResourceChange(const ApplyResourceChangeCall&) override { return {}; }
  ReadResourceResult ReadResource(const ReadResourceCall&) override {
    if (throw_on_read) throw std::runtime_error("boom");
    return {};
  }
  ImportResourceStateResult ImportResourceState(const std::string&, const std::string&) override {
    return imported;
  }
  UpgradeResourceStateResult UpgradeResourceState(const UpgradeResourceStateCall&) override { return {}; }
  ReadDataSourceResult ReadDataSource(const std::string&, const OptionalValue&) override { return {}; }
  MoveResourceStateResult MoveResourceState(const MoveResourceStateCall& call) override {
    if (!moves) return ProviderServer::MoveResourceState(call);
    // Joining both names in one value shows that neither was lost or swapped on the way:
    // "old_thing" and "p_thing" come back as "old_thing->p_thing".
    return {DynamicValue{call.source_type_name + "->" + call.target_type_name, ""}, {}};
  }
  std::string StopProvider() override {
    if (stop_error == "throw") throw std::runtime_error("stop failed");
    return stop_error;
  }
};

// The input for ExpectSchemaOnTheWire, which finds the attributes by position, so the two must
// change together. Between them the attributes cover a Markdown description, a deprecation with
// its message, and a description that leaves its kind unset.
Schema DescribedSchema() {
  Schema s;
  s.version = 3;
  s.block.description = "A **thing**";
  s.block.description_kind = DescriptionKind::kMarkdown;
  s.block.attributes = {
      Attribute{.name = "alpha", .type = tf::Type::Set(tf::Type::String()), .required = true,
                .description = "`markdown`", .description_kind = DescriptionKind::kMarkdown},
      Attribute{.name = "mid", .type = tf::Type::Number(), .computed = true, .sensitive = true,
                .deprecated = true, .deprecation_message = "gone soon"},
      Attribute{.name = "zeta", .type = tf::Type::String(), .optional = true, .description = "plain only"},
  };
  return s;
}

// The generated schema messages of the two protocols are unrelated types with the same accessor
// names, so a template can check both.
template <class Proto>
void ExpectSchemaOnTheWire(const Proto& s) {
  EXPECT_EQ(s.version(), 3);
  EXPECT_EQ(s.block().description(), "A **thing**");
  // Each protocol has its own enum type for the kind, so the shared check compares numbers.
  EXPECT_EQ(s.block().description_kind(), 1);  // MARKDOWN
  ASSERT_EQ(s.block().attributes_size(), 3);
  const auto& alpha = s.block().attributes(0);
  EXPECT_EQ(alpha.name(), "alpha");
  // Types travel as JSON text: a set of strings is the array ["set","string"], while a primitive
  // such as number is just a quoted word.
  EXPECT_EQ(alpha.type(), R"(["set","string"])");
  EXPECT_TRUE(alpha.required());
  EXPECT_EQ(alpha.description(), "`markdown`");
  EXPECT_EQ(alpha.description_kind(), 1);
  const auto& mid = s.block().attributes(1);
  EXPECT_EQ(mid.type(), R"("number")");
  EXPECT_TRUE(mid.computed() && mid.sensitive() && mid.deprecated());
  EXPECT_EQ(mid.deprecation_message(), "gone soon");
  const auto& zeta = s.block().attributes(2);
  EXPECT_EQ(zeta.description(), "plain only");
  // The schema gives zeta no kind, so this also pins the default to plain text.
  EXPECT_EQ(zeta.description_kind(), 0);  // PLAIN
  EXPECT_FALSE(zeta.deprecated());
}

// Serves one fake schema through both protocols. The RPCs are called as ordinary methods with a
// null context and request, so the schema handlers must not read either.
TEST(Adapters, SchemaConversion) {
  auto fake = std::make_shared<FakeServer>();
  fake->schema.capabilities.plan_destroy = false;
  // An empty Schema is still a present one. The provider and provider_meta messages must therefore
  // appear in the reply even though they have no attributes.
  fake->schema.provider = Schema{};
  fake->schema.provider_meta = Schema{};
  fake->schema.resources["p_r"] = DescribedSchema();
  fake->schema.data_sources["p_d"] = Schema{};

  tfplugin6::GetProviderSchema::Response r6;
  ASSERT_TRUE(proto6::NewService(fake)->GetProviderSchema(nullptr, nullptr, &r6).ok());
  EXPECT_FALSE(r6.server_capabilities().plan_destroy());
  // The test sets only plan_destroy, so this flag must come out true without being asked for.
  EXPECT_TRUE(r6.server_capabilities().get_provider_schema_optional());
  EXPECT_TRUE(r6.has_provider() && r6.has_provider_meta());
  ExpectSchemaOnTheWire(r6.resource_schemas().at("p_r"));
  EXPECT_EQ(r6.data_source_schemas().count("p_d"), 1u);

  // Reset before the protocol 5 service is made, so that service cannot have seen the earlier
  // value. An absent provider_meta must leave the field unset rather than send an empty schema.
  fake->schema.provider_meta.reset();
  tfplugin5::GetProviderSchema::Response r5;
  ASSERT_TRUE(proto5::NewService(fake)->GetSchema(nullptr, nullptr, &r5).ok());
  EXPECT_FALSE(r5.has_provider_meta());
  ExpectSchemaOnTheWire(r5.resource_schemas().at("p_r"));
}

// A path step on the wire is an attribute name, a string key or an integer key. An element picked
// by its value, as in a set, has no such form, so the path ends at the step before it.
TEST(Adapters, DiagnosticPathsStopBeforeSetElements) {
  auto fake = std::make_shared<FakeServer>();
  // Both steps can be expressed: the name "items", then the integer key 2.
  fake->resource_config.add_attribute_error(tf::Path::Root("items").Index(2), "Bad item", "");
  fake->resource_config.add_attribute_warning(tf::Path::Root("tags").Element(tf::Value::StringVal("x")),
                                              "Bad tag", "");
  // The set element is the first step here, so nothing is left of the path and the diagnostic must
  // carry no attribute at all, rather than an empty one.
  fake->resource_config.add_attribute_warning(tf::Path().Element(tf::Value::StringVal("x")), "Nowhere", "");
  tfplugin6::ValidateResourceConfig::Request req;
  req.set_type_name("p_r");
  tfplugin6::ValidateResourceConfig::Response resp;
  ASSERT_TRUE(proto6::NewService(fake)->ValidateResourceConfig(nullptr, &req, &resp).ok());
  ASSERT_EQ(resp.diagnostics_size(), 3);
  const auto& item = resp.diagnostics(0);
  EXPECT_EQ(item.severity(), tfplugin6::Diagnostic::ERROR);
  ASSERT_EQ(item.attribute().steps_size(), 2);
  EXPECT_EQ(item.attribute().steps(0).attribute_name(), "items");
  EXPECT_EQ(item.attribute().steps(1).element_key_int(), 2);
  const auto& tag = resp.diagnostics(1);
  EXPECT_EQ(tag.severity(), tfplugin6::Diagnostic::WARNING);
  ASSERT_EQ(tag.attribute().steps_size(), 1);
  EXPECT_EQ(tag.attribute().steps(0).attribute_name(), "tags");
  EXPECT_FALSE(resp.diagnostics(2).has_attribute());
}

// Protocol 5 hands back what the server prepared, not the request's bytes;
// protocol 6 has nowhere to put it but still reports the diagnostics.
TEST(Adapters, PreparedConfigComesFromTheServer) {
  auto fake = std::make_shared<FakeServer>();
  fake->provider_config.diagnostics.add_warning("Heads up", "");
  auto five = proto5::NewService(fake);
  tfplugin5::PrepareProviderConfig::Request req;
  // The request's bytes differ from the prepared ones below, so an adapter that echoed the request
  // would fail.
  req.mutable_config()->set_msgpack("sent");

  fake->provider_config.prepared_config = DynamicValue{"prepared", ""};
  tfplugin5::PrepareProviderConfig::Response prepared;
  ASSERT_TRUE(five->PrepareProviderConfig(nullptr, &req, &prepared).ok());
  ASSERT_TRUE(fake->received_provider_config.has_value());
  EXPECT_EQ(fake->received_provider_config->msgpack, "sent");
  EXPECT_EQ(prepared.prepared_config().msgpack(), "prepared");
  EXPECT_EQ(prepared.diagnostics_size(), 1);

  // The service from the first call is used again, so the answer has to come from the server each
  // time. Without a prepared config the field stays unset, even though the request carried one.
  fake->provider_config.prepared_config.reset();
  tfplugin5::PrepareProviderConfig::Response none;
  ASSERT_TRUE(five->PrepareProviderConfig(nullptr, &req, &none).ok());
  EXPECT_FALSE(none.has_prepared_config());

  // No config is set on this request. The server must receive an empty optional, which replaces
  // the "sent" value recorded by the calls above.
  tfplugin6::ValidateProviderConfig::Request req6;
  tfplugin6::ValidateProviderConfig::Response resp6;
  ASSERT_TRUE(proto6::NewService(fake)->ValidateProviderConfig(nullptr, &req6, &resp6).ok());
  EXPECT_FALSE(fake->received_provider_config.has_value());
  EXPECT_EQ(resp6.diagnostics_size(), 1);
}

TEST(Adapters, ImportedResourcesCarryTheirPrivateState) {
  auto fake = std::make_shared<FakeServer>();
  // One import may yield several resources, each with its own private state. The first has some
  // and the second has none, so a mix-up between entries or a value carried over would show.
  fake->imported.imported = {{"p_r", DynamicValue{"state-a", ""}, R"({".import_before_read":true})"},
                             {"p_r", DynamicValue{"state-b", ""}, ""}};
  tfplugin5::ImportResourceState::Request req;
  req.set_type_name("p_r");
  req.set_id("a");
  tfplugin5::ImportResourceState::Response resp;
  ASSERT_TRUE(proto5::NewService(fake)->ImportResourceState(nullptr, &req, &resp).ok());
  ASSERT_EQ(resp.imported_resources_size(), 2);
  EXPECT_EQ(resp.imported_resources(0).state().msgpack(), "state-a");
  // The proto field is called private, a C++ keyword, so the generated accessor ends in an
  // underscore.
  EXPECT_EQ(resp.imported_resources(0).private_(), R"({".import_before_read":true})");
  EXPECT_EQ(resp.imported_resources(1).private_(), "");
}

// In all three cases the RPC itself succeeds. The outcome is in the response's error field: empty
// for a clean stop, the server's text, or the message of the exception it threw.
TEST(Adapters, StopReturnsTheServersErrorText) {
  auto fake = std::make_shared<FakeServer>();
  auto five = proto5::NewService(fake);
  auto six = proto6::NewService(fake);
  for (const std::string error : {"", "still busy", "throw"}) {
    SCOPED_TRACE(error);
    // Both services share this fake, so changing it here changes their next answer without making
    // them again.
    fake->stop_error = error;
    std::string expected = error == "throw" ? "stop failed" : error;
    tfplugin5::Stop::Response r5;
    ASSERT_TRUE(five->Stop(nullptr, nullptr, &r5).ok());
    EXPECT_EQ(r5.error(), expected);
    tfplugin6::StopProvider::Response r6;
    ASSERT_TRUE(six->StopProvider(nullptr, nullptr, &r6).ok());
    EXPECT_EQ(r6.error(), expected);
  }
}

// The RPC must reach the server's virtual method both when the base class answers and when an
// override does.
TEST(Adapters, MoveResourceStateGoesToTheServer) {
  tfplugin6::MoveResourceState::Request req;
  req.set_source_type_name("old_thing");
  req.set_target_type_name("p_thing");

  // With moves left false, the fake hands over to ProviderServer's own answer. The refusal is one
  // diagnostic under an OK status, and it names the target type, not the source type.
  tfplugin6::MoveResourceState::Response refused;
  ASSERT_TRUE(proto6::NewService(std::make_shared<FakeServer>())->MoveResourceState(nullptr, &req, &refused).ok());
  ASSERT_EQ(refused.diagnostics_size(), 1);
  EXPECT_EQ(refused.diagnostics(0).summary(), "Movable Resource Type Not Found");
  EXPECT_EQ(refused.diagnostics(0).detail(),
            "No movable resource type named \"p_thing\" was found in the provider.");

  auto mover = std::make_shared<FakeServer>();
  mover->moves = true;
  tfplugin6::MoveResourceState::Response moved;
  ASSERT_TRUE(proto6::NewService(mover)->MoveResourceState(nullptr, &req, &moved).ok());
  EXPECT_EQ(moved.diagnostics_size(), 0);
  EXPECT_EQ(moved.target_state().msgpack(), "old_thing->p_thing");
}

// Listing a kind that is not carried succeeds with no entries, while using a named type of such a
// kind gives one diagnostic. Neither is a failed RPC.
TEST(Adapters, KindsTheServerLayerDoesNotCarry) {
  auto six = proto6::NewService(std::make_shared<FakeServer>());
  tfplugin6::GetResourceIdentitySchemas::Response ids;
  ASSERT_TRUE(six->GetResourceIdentitySchemas(nullptr, nullptr, &ids).ok());
  EXPECT_EQ(ids.identity_schemas_size(), 0);
  tfplugin6::OpenEphemeralResource::Request open;
  open.set_type_name("p_e");
  tfplugin6::OpenEphemeralResource::Response opened;
  ASSERT_TRUE(six->OpenEphemeralResource(nullptr, &open, &opened).ok());
  ASSERT_EQ(opened.diagnostics_size(), 1);
  EXPECT_EQ(opened.diagnostics(0).summary(), "Ephemeral Resource Type Not Found");
  EXPECT_EQ(opened.diagnostics(0).detail(), "No ephemeral resource type named \"p_e\" was found in the provider.");
}

// An exception from the server must not escape the handler or turn into a failed status. It is
// reported as a single diagnostic on an otherwise normal response.
TEST(Adapters, ExceptionsBecomeDiagnostics) {
  auto fake = std::make_shared<FakeServer>();
  fake->throw_on_read = true;
  tfplugin5::ReadResource::Request req;
  req.set_type_name("p_r");
  tfplugin5::ReadResource::Response resp;
  ASSERT_TRUE(proto5::NewService(fake)->ReadResource(nullptr, &req, &resp).ok());
  ASSERT_EQ(resp.diagnostics_size(), 1);
  EXPECT_EQ(resp.diagnostics(0).summary(), "Unexpected Provider Error");
  // Only the ending is fixed, so the wording in front of the exception's message may change.
  EXPECT_THAT(resp.diagnostics(0).detail(), ::testing::EndsWith("boom"));
}

}  // namespace
}  // namespace plugin::server
