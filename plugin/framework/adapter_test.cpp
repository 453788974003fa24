// The protocol adapters: schemas, diagnostics and values as each protocol
// carries them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin/framework/proto5/service.h"
#include "plugin/framework/proto6/service.h"
#include "plugin/framework/server_test_support.h"

namespace fw::testing {
namespace {

using ::testing::ElementsAre;

// Builds the schema that ExpectSchemaOnTheWire checks field by field, so the two must change
// together. The attributes are declared out of name order on purpose, and each takes another
// description case: plain text alone, plain text with markdown, and none at all.
std::shared_ptr<Hooks> DescribedResource() {
  auto hooks = std::make_shared<Hooks>();
  hooks->schema.version = 3;
  hooks->schema.markdown_description = "A **thing**";
  hooks->schema.attributes = {
      Attribute::String("zeta").Optional().Description("plain only"),
      Attribute::StringSet("alpha").Required().Description("plain").MarkdownDescription("`markdown`"),
      Attribute::Int64("mid").Computed().Sensitive().DeprecationMessage("gone soon"),
  };
  return hooks;
}

// A template because the two protocol versions generate separate message classes whose accessors
// carry the same names. An ASSERT that fails in here returns from this helper only; the calling
// test carries on.
template <class Proto>
void ExpectSchemaOnTheWire(const Proto& s) {
  EXPECT_EQ(s.version(), 3);
  EXPECT_EQ(s.block().description(), "A **thing**");
  EXPECT_EQ(s.block().description_kind(), 1);  // MARKDOWN
  ASSERT_EQ(s.block().attributes_size(), 3);
  // Attributes arrive sorted by name: declared as zeta, alpha, mid, they are read back as alpha,
  // mid, zeta. The indexes below rely on that order.
  const auto& alpha = s.block().attributes(0);
  EXPECT_EQ(alpha.name(), "alpha");
  // Types travel as JSON text, so a set of strings is a two-element array, and a primitive such as
  // the one of mid is a quoted word, quotes included.
  EXPECT_EQ(alpha.type(), R"(["set","string"])");
  EXPECT_TRUE(alpha.required());
  // With both texts set, the markdown one is sent and the kind says so; the plain text does not
  // appear.
  EXPECT_EQ(alpha.description(), "`markdown`");
  EXPECT_EQ(alpha.description_kind(), 1);
  const auto& mid = s.block().attributes(1);
  // Terraform has a single number type, so an Int64 attribute looks like any other number on the
  // wire.
  EXPECT_EQ(mid.type(), R"("number")");
  EXPECT_TRUE(mid.computed() && mid.sensitive() && mid.deprecated());
  EXPECT_EQ(mid.deprecation_message(), "gone soon");
  // The deprecation message has its own field and must not stand in for a description that was
  // never given.
  EXPECT_EQ(mid.description(), "");
  const auto& zeta = s.block().attributes(2);
  EXPECT_EQ(zeta.description(), "plain only");
  EXPECT_EQ(zeta.description_kind(), 0);  // PLAIN
  EXPECT_FALSE(zeta.deprecated());
}

// Runs one resource schema through both protocol adapters and holds them to the same expectations,
// so a field that only one of them converts shows up here.
TEST(Adapters, SchemaConversion) {
  auto six = proto6::NewService(MakeProvider(DescribedResource()), {});
  tfplugin6::GetProviderSchema::Response r6;
  // Context and request are null, so the handler has to answer without reading either.
  ASSERT_TRUE(six->GetProviderSchema(nullptr, nullptr, &r6).ok());
  EXPECT_TRUE(r6.server_capabilities().plan_destroy());
  EXPECT_FALSE(r6.server_capabilities().move_resource_state());
  ExpectSchemaOnTheWire(r6.resource_schemas().at("p_r"));
  EXPECT_EQ(r6.data_source_schemas().at("p_d").version(), 0);  // only resources have versions

  // Protocol 5 names this call GetSchema, though its messages are still called GetProviderSchema.
  auto five = proto5::NewService(MakeProvider(DescribedResource()), {});
  tfplugin5::GetProviderSchema::Response r5;
  ASSERT_TRUE(five->GetSchema(nullptr, nullptr, &r5).ok());
  ExpectSchemaOnTheWire(r5.resource_schemas().at("p_r"));
}

// A step in a wire path can be an attribute name, a string key or an integer index. A set element
// is identified by its value, which none of these can carry, so the path is cut before it:
// items[2] keeps two steps, an element of tags keeps just the step "tags".
TEST(Adapters, DiagnosticPathsStopBeforeSetElements) {
  auto hooks = std::make_shared<Hooks>();
  hooks->schema.attributes = {Attribute::StringSet("tags").Optional(),
                              Attribute::StringList("items").Optional()};
  hooks->validate = [](const ValidateConfigRequest&, ValidateConfigResponse& resp) {
    resp.diagnostics.add_attribute_error(tf::Path::Root("items").Index(2), "Bad item", "");
    resp.diagnostics.add_attribute_warning(tf::Path::Root("tags").Element(tf::Value::StringVal("x")),
                                           "Bad tag", "");
    // This path starts with a set element, so cutting it leaves no steps. The diagnostic must
    // still be delivered, but with no attribute at all instead of an empty path.
    resp.diagnostics.add_attribute_warning(tf::Path().Element(tf::Value::StringVal("x")), "Nowhere", "");
  };
  auto six = proto6::NewService(MakeProvider(hooks), {});
  tfplugin6::ValidateResourceConfig::Request req;
  req.set_type_name("p_r");
  tfplugin6::ValidateResourceConfig::Response resp;
  // The call itself succeeds although the hook reported an error: validation failures travel in
  // the response, not in the RPC status.
  ASSERT_TRUE(six->ValidateResourceConfig(nullptr, &req, &resp).ok());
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

// The reply must carry the very bytes that came in, so the comparison is on msgpack and not on
// decoded values. An unknown host is used because a value not yet decided has to pass through as
// well, without a diagnostic.
TEST(Adapters, PrepareProviderConfigReturnsTheConfigUnchanged) {
  Schema provider;
  provider.attributes = {Attribute::String("host").Optional()};
  auto five = proto5::NewService(MakeProvider(std::make_shared<Hooks>(), provider), {});
  tfplugin5::PrepareProviderConfig::Request req;
  OptionalValue config = Wire(tf::Value::ObjectVal({{"host", tf::Value::Unknown(tf::Type::String())}}));
  req.mutable_config()->set_msgpack(config->msgpack);
  tfplugin5::PrepareProviderConfig::Response resp;
  ASSERT_TRUE(five->PrepareProviderConfig(nullptr, &req, &resp).ok());
  EXPECT_EQ(resp.diagnostics_size(), 0);
  EXPECT_EQ(resp.prepared_config().msgpack(), config->msgpack);
}

// Calls for kinds without support still need a well-formed answer: an empty list for identity
// schemas, and for an ephemeral resource a diagnostic naming the requested type, with an OK status
// in both cases.
TEST(Adapters, KindsTheFrameworkDoesNotOffer) {
  auto six = proto6::NewService(MakeProvider(std::make_shared<Hooks>()), {});
  tfplugin6::GetResourceIdentitySchemas::Response ids;
  ASSERT_TRUE(six->GetResourceIdentitySchemas(nullptr, nullptr, &ids).ok());
  EXPECT_EQ(ids.identity_schemas_size(), 0);
  tfplugin6::OpenEphemeralResource::Request open;
  open.set_type_name("p_e");
  tfplugin6::OpenEphemeralResource::Response opened;
  ASSERT_TRUE(six->OpenEphemeralResource(nullptr, &open, &opened).ok());
  ASSERT_EQ(opened.diagnostics_size(), 1);
  EXPECT_EQ(opened.diagnostics(0).summary(), "Ephemeral Resource Type Not Found");
  EXPECT_EQ(opened.diagnostics(0).detail(),
            "No ephemeral resource type named \"p_e\" was found in the provider.");
}

// An exception from provider code must not leave the RPC handler. It is turned into one diagnostic
// while the status stays OK. Only the summary is compared, so this test does not pin how the
// exception's text is worded in the detail.
TEST(Adapters, ExceptionsBecomeDiagnostics) {
  auto hooks = std::make_shared<Hooks>();
  hooks->read = [](const ReadRequest&, ReadResponse&) { throw std::runtime_error("boom"); };
  auto six = proto6::NewService(MakeProvider(hooks), {});
  tfplugin6::ReadResource::Request req;
  req.set_type_name("p_r");
  req.mutable_current_state()->set_msgpack(Wire(tf::Value::ObjectVal({}))->msgpack);
  tfplugin6::ReadResource::Response resp;
  ASSERT_TRUE(six->ReadResource(nullptr, &req, &resp).ok());
  ASSERT_EQ(resp.diagnostics_size(), 1);
  EXPECT_EQ(resp.diagnostics(0).summary(), "Unexpected Provider Error");
}

}  // namespace
}  // namespace fw::testing
