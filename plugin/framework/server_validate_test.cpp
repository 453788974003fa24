// Configuration validation (validators, the resource's own check, the
// schema's checks) and the schema self-checks at GetProviderSchema.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin/framework/server_test_support.h"

namespace fw::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

const tf::Value kUnknown = tf::Value::Unknown(tf::Type::String());

struct Validated {
  std::shared_ptr<Hooks> hooks = std::make_shared<Hooks>();
  Validated() {
    hooks->schema.attributes = {
        Attribute::String("a").Optional(),     Attribute::String("b").Optional().DeprecationMessage("use c"),
        Attribute::StringList("c").Optional(), Attribute::Int32("small").Optional(),
        Attribute::String("out").Computed(),
    };
  }
  tf::Diagnostics Validate(std::map<std::string, tf::Value> config) {
    Server server(MakeProvider(hooks), {});
    return server.ValidateResourceConfig("p_r", Wire(Object(hooks->schema, std::move(config))));
  }
};

struct ValidatorCase {
  std::string name;
  std::map<std::string, tf::Value> config;
  std::vector<std::string> want;
};

void PrintTo(const ValidatorCase& c, std::ostream* os) { *os << c.name; }

class Validators : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(Validators, ConflictingAndAtLeastOneOf) {
  Validated v;
  v.hooks->validators = {Conflicting({"a", "b", "c"}), AtLeastOneOf({"a", "b", "c"})};
  tf::Diagnostics diags = v.Validate(GetParam().config);
  EXPECT_THAT(Summaries(diags), ::testing::ElementsAreArray(GetParam().want));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Validators,
    ::testing::Values(ValidatorCase{"OneSet", {{"a", Str("x")}}, {}},
                      ValidatorCase{"NoneSet", {}, {"Missing Attribute Configuration"}},
                      // An empty list is configured.
                      ValidatorCase{"EmptyListCounts",
                                    {{"a", Str("x")}, {"c", tf::Value::ListVal(tf::Type::String(), {})}},
                                    {"Invalid Attribute Combination @a"}},
                      // Unknowns are not counted, but do not excuse the known ones.
                      ValidatorCase{"TwoKnownOneUnknown",
                                    {{"a", Str("x")},
                                     {"b", Str("y")},
                                     {"c", tf::Value::Unknown(tf::Type::List(tf::Type::String()))}},
                                    {"Invalid Attribute Combination @a", "Attribute Deprecated @b"}},
                      ValidatorCase{"OnlyUnknown", {{"a", kUnknown}}, {}},
                      ValidatorCase{"BoundToFirstSet",
                                    {{"b", Str("y")}, {"c", tf::Value::StringList({"z"})}},
                                    {"Invalid Attribute Combination @b", "Attribute Deprecated @b"}}),
    [](const ::testing::TestParamInfo<ValidatorCase>& info) { return info.param.name; });

TEST(ValidateResourceConfig, ValidatorMessages) {
  Validated v;
  v.hooks->validators = {Conflicting({"a", "b"}), AtLeastOneOf({"a", "b"})};
  tf::Diagnostics both = v.Validate({{"a", Str("x")}, {"b", Str("y")}});
  EXPECT_EQ(both[0].detail, "These attributes cannot be configured together: [a,b]");
  tf::Diagnostics none = v.Validate({});
  EXPECT_EQ(none[0].detail, "At least one of these attributes must be configured: [a,b]");
  EXPECT_FALSE(none[0].attribute);

  v.hooks->validators = {AtLeastOneOf({"a", "nope"})};
  EXPECT_THAT(Summaries(v.Validate({})), ElementsAre("Invalid Path Expression for Schema"));
}

TEST(ValidateResourceConfig, SchemaChecksAndDeprecation) {
  Validated v;
  EXPECT_THAT(Summaries(v.Validate({{"b", kUnknown}})), IsEmpty());
  tf::Diagnostics diags = v.Validate({{"b", Str("x")}, {"small", Num(int64_t{1} << 31)}, {"out", kUnknown}});
  EXPECT_THAT(Summaries(diags),
              UnorderedElementsAre("Attribute Deprecated @b", "Configuration Read Error @small",
                                   "Invalid Configuration for Read-Only Attribute @out"));
  for (const auto& d : diags) {
    if (d.summary == "Attribute Deprecated") {
      EXPECT_EQ(d.severity, tf::Severity::kWarning);
      EXPECT_EQ(d.detail, "use c");
    }
    if (d.summary == "Configuration Read Error") {
      EXPECT_THAT(
          d.detail,
          ::testing::EndsWith("\n\nError: Value %!s(*big.Float=2147483648) cannot be represented as a 32-bit "
                              "integer."));
    }
  }
}

// A JSON configuration nested past any real one is refused, not a crash.
TEST(ValidateResourceConfig, HostileJsonNesting) {
  Validated v;
  Server server(MakeProvider(v.hooks), {});
  tf::Diagnostics diags = server.ValidateResourceConfig("p_r", DynamicValue{"", std::string(300000, '[')});
  ASSERT_THAT(Summaries(diags), ElementsAre("Unable to Convert Configuration"));
  EXPECT_THAT(diags[0].detail, ::testing::HasSubstr("nested more than 512 levels deep"));
}

TEST(ValidateResourceConfig, OrderAndEarlyStop) {
  Validated v;
  std::vector<std::string> order;
  v.hooks->validators = {AtLeastOneOf({"a"})};
  v.hooks->validate = [&](const ValidateConfigRequest&, ValidateConfigResponse& resp) {
    order.push_back("validate");
    resp.diagnostics.add_error("Own check", "");
  };
  EXPECT_THAT(Summaries(v.Validate({})), ElementsAre("Missing Attribute Configuration", "Own check"));

  // A failed Configure ends the call before anything else runs.
  v.hooks->configure = [](const ConfigureRequest&, ConfigureResponse& resp) {
    resp.diagnostics.add_error("Unexpected Resource Configure Type", "");
  };
  order.clear();
  EXPECT_THAT(Summaries(v.Validate({})), ElementsAre("Unexpected Resource Configure Type"));
  EXPECT_THAT(order, IsEmpty());
}

TEST(GetProviderSchema, SelfChecksLeaveTheTypeOut) {
  auto hooks = std::make_shared<Hooks>();
  hooks->schema.attributes = {Attribute::Bool("flag").Optional().Default(StaticBool(false)),
                              Attribute::String("count").Required()};
  Server server(MakeProvider(hooks), {});
  GetProviderSchemaResult r = server.GetProviderSchema();
  EXPECT_THAT(Summaries(r.diagnostics),
              UnorderedElementsAre("Schema Using Attribute Default For Non-Computed Attribute @flag",
                                   "Reserved Root Attribute/Block Name @count"));
  EXPECT_TRUE(r.resources.empty());
  EXPECT_TRUE(r.capabilities.plan_destroy);
  // The type cannot be used either.
  EXPECT_THAT(Summaries(server.ValidateResourceConfig("p_r", std::nullopt)),
              UnorderedElementsAre("Schema Using Attribute Default For Non-Computed Attribute @flag",
                                   "Reserved Root Attribute/Block Name @count"));
}

TEST(GetProviderSchema, ServesEveryType) {
  auto hooks = std::make_shared<Hooks>();
  hooks->schema.attributes = {Attribute::String("name").Required()};
  Schema provider;
  provider.attributes = {Attribute::String("host").Optional()};
  Server server(MakeProvider(hooks, provider), {});
  GetProviderSchemaResult r = server.GetProviderSchema();
  EXPECT_THAT(Summaries(r.diagnostics), IsEmpty());
  ASSERT_TRUE(r.provider);
  EXPECT_EQ(r.provider->attributes[0].name, "host");
  EXPECT_EQ(r.resources.count("p_r"), 1u);
  EXPECT_EQ(r.data_sources.count("p_d"), 1u);
  GetMetadataResult m = server.GetMetadata();
  EXPECT_THAT(m.resources, ElementsAre("p_r"));
  EXPECT_THAT(m.data_sources, ElementsAre("p_d"));
}

}  // namespace
}  // namespace fw::testing
