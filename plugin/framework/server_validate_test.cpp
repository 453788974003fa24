// Configuration validation (validators, the resource's own check, the
// schema's checks) and the schema self-checks at GetProviderSchema.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin/framework/testing/server_test_support.h"

namespace fw::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Typed as a string, so it fits only the string attributes; lists and numbers build their own
// unknowns.
const tf::Value kUnknown = tf::Value::Unknown(tf::Type::String());

// A resource type with one attribute for each rule under test: a, b and c feed the validators, b
// also carries a deprecation, small has the 32-bit range and out is read-only. Tests change hooks
// between calls to Validate to vary the behaviour.
struct Validated {
  std::shared_ptr<Hooks> hooks = std::make_shared<Hooks>();
  Validated() {
    hooks->schema.attributes = {
        Attribute::String("a").Optional(),     Attribute::String("b").Optional().DeprecationMessage("use c"),
        Attribute::StringList("c").Optional(), Attribute::Int32("small").Optional(),
        Attribute::String("out").Computed(),
    };
  }
  // Builds a new server for each call, so nothing is kept from one call to the next and changed
  // hooks take effect. Attributes not named in config are sent as null.
  tf::Diagnostics Validate(std::map<std::string, tf::Value> config) {
    Server server(MakeProvider(hooks), {});
    return server.ValidateResourceConfig("p_r", Wire(Object(hooks->schema, std::move(config))));
  }
};

struct ValidatorCase {
  std::string name;
  std::map<std::string, tf::Value> config;
  // Expected summaries in the order reported, with " @name" added where the diagnostic is tied to
  // an attribute.
  std::vector<std::string> want;
};

// GoogleTest finds this overload by argument type and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ValidatorCase& c, std::ostream* os) { *os << c.name; }

class Validators : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(Validators, ConflictingAndAtLeastOneOf) {
  Validated v;
  // The list order is also the order of the messages, and the comparison below is order-sensitive.
  // Validator errors come before deprecation warnings because RunValidators is called before
  // ValidateAgainstSchema.
  v.hooks->validators = {Conflicting({"a", "b", "c"}), AtLeastOneOf({"a", "b", "c"})};
  tf::Diagnostics diags = v.Validate(GetParam().config);
  EXPECT_THAT(Summaries(diags), ::testing::ElementsAreArray(GetParam().want));
}

// A conflict is tied to the first set attribute in the validator's list. In BoundToFirstSet a is
// null while b and c are set, so the error names b, and the deprecation of b adds a second line.
// In OnlyUnknown the unknown a is enough to keep AtLeastOneOf quiet, though it is not counted as a
// conflict.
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

// Pins the detail texts, which the table of cases above does not compare.
TEST(ValidateResourceConfig, ValidatorMessages) {
  Validated v;
  v.hooks->validators = {Conflicting({"a", "b"}), AtLeastOneOf({"a", "b"})};
  tf::Diagnostics both = v.Validate({{"a", Str("x")}, {"b", Str("y")}});
  // Index 0 is the conflict: b is deprecated too, but that warning comes later, from the schema
  // checks.
  EXPECT_EQ(both[0].detail, "These attributes cannot be configured together: [a,b]");
  tf::Diagnostics none = v.Validate({});
  EXPECT_EQ(none[0].detail, "At least one of these attributes must be configured: [a,b]");
  // With nothing configured there is no single attribute to point at, so the message stands for
  // the whole configuration.
  EXPECT_FALSE(none[0].attribute);

  // The name "nope" is not in the schema. It is reported only when a is null, since the validator
  // stops at the first attribute that is set.
  v.hooks->validators = {AtLeastOneOf({"a", "nope"})};
  EXPECT_THAT(Summaries(v.Validate({})), ElementsAre("Invalid Path Expression for Schema"));
  // A set attribute settles it before the bad name is looked at.
  EXPECT_THAT(Summaries(v.Validate({{"a", Str("x")}})), IsEmpty());
}

TEST(ValidateResourceConfig, SchemaChecksAndDeprecation) {
  Validated v;
  // An unknown b may turn out null, so it does not yet earn the deprecation warning.
  EXPECT_THAT(Summaries(v.Validate({{"b", kUnknown}})), IsEmpty());
  // One attribute for each schema check. The shift gives 2147483648, one above the 32-bit maximum,
  // and the int64_t operand keeps it from overflowing int. The unknown in out still counts as set,
  // so the read-only error appears.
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
      // Only the end is compared, where the converter's own text is joined to the framework's
      // wording.
      EXPECT_THAT(
          d.detail,
          ::testing::EndsWith("\n\nError: Value 2147483648 cannot be represented as a 32-bit "
                              "integer."));
    }
  }
}

// Every validate call warns about configured deprecated attributes: set
// ones only, an empty list included; unknown and null values say nothing.
TEST(Validate, DeprecationWarningsInEveryValidateCall) {
  // The same attributes serve the provider, the resource and the data source, so one encoded
  // configuration fits all three calls.
  Schema schema;
  schema.attributes = {
      Attribute::String("single").Optional().DeprecationMessage("use many instead"),
      Attribute::StringList("many").Optional().DeprecationMessage("use other instead"),
      Attribute::String("later").Optional().DeprecationMessage("not yet known"),
      Attribute::String("unset").Optional().DeprecationMessage("never set"),
  };
  auto hooks = std::make_shared<Hooks>();
  hooks->schema = schema;
  // Set on the copy in hooks, after the attributes were shared. The resource and data source take
  // their schema from hooks and so give this warning; the provider gets the plain schema, which
  // has no message of its own.
  hooks->schema.deprecation_message = "use p_other instead";
  Server server(MakeProvider(hooks, schema), {});
  OptionalValue config = Wire(Object(schema, {{"single", Str("x")},
                                              {"many", tf::Value::ListVal(tf::Type::String(), {})},
                                              {"later", kUnknown}}));

  const std::map<std::string, tf::Diagnostics> calls = {
      {"resource", server.ValidateResourceConfig("p_r", config)},
      {"data source", server.ValidateDataSourceConfig("p_d", config)},
      {"provider", server.ValidateProviderConfig(config).diagnostics},
  };
  for (const auto& [what, diags] : calls) {
    // Names the failing call in the output, since all three share the assertions in this loop.
    SCOPED_TRACE(what);
    std::vector<std::string> want = {"Attribute Deprecated @single", "Attribute Deprecated @many"};
    if (what != "provider") want.push_back("Deprecated");  // the type's own message
    // The order is left open here. The entries for "later", which is unknown, and "unset", which
    // is null, must both be absent.
    EXPECT_THAT(Summaries(diags), ::testing::UnorderedElementsAreArray(want));
    for (const auto& d : diags) {
      EXPECT_EQ(d.severity, tf::Severity::kWarning);
      if (d.summary == "Attribute Deprecated") {
        // Reading the attribute is fine in this branch, because this summary is reported with a
        // path. Anything not named "single" must be "many", as the list of summaries was checked
        // above.
        EXPECT_EQ(d.detail, d.attribute->to_string() == "single" ? "use many instead" : "use other instead");
      } else {
        EXPECT_EQ(d.detail, "use p_other instead");
      }
    }
  }
}

struct IntegerCase {
  std::string name;
  tf::Value value;
  std::string error;  // empty: accepted
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.name; }

class IntegerRange : public ::testing::TestWithParam<IntegerCase> {};

// Sends one value through the whole validate call, so it covers both the conversion and the way
// its error is wrapped.
TEST_P(IntegerRange, ConfiguredValueMustFitTheAttribute) {
  const IntegerCase& c = GetParam();
  Validated v;
  tf::Diagnostics diags = v.Validate({{"small", c.value}});
  if (c.error.empty()) {
    EXPECT_THAT(Summaries(diags), IsEmpty());
    // An accepted value leaves no diagnostic whose text could be compared.
    return;
  }
  // ASSERT rather than EXPECT, because the next line reads diags[0] and needs it to exist.
  ASSERT_THAT(Summaries(diags), ElementsAre("Configuration Read Error @small"));
  EXPECT_THAT(diags[0].detail, ::testing::EndsWith("\n\nError: " + c.error));
}

// The text must be a valid number, as the parse result is dereferenced without a check. It allows
// a decimal fraction such as 32.1 to be given exactly as written.
tf::Value Parsed(const char* text) { return tf::Value::NumberVal(*tf::Number::Parse(text)); }

// Both ends of the range pass, -2147483648 and 2147483647, and one step past either end fails with
// the value in the message. A fraction fails with a different text. An unknown number passes
// because ConversionError returns before it tries to convert.
INSTANTIATE_TEST_SUITE_P(
    Int32, IntegerRange,
    ::testing::Values(
        IntegerCase{"Largest", Num(2147483647), ""}, IntegerCase{"Smallest", Num(-2147483648LL), ""},
        IntegerCase{"OneAbove", Num(2147483648LL),
                    "Value 2147483648 cannot be represented as a 32-bit integer."},
        IntegerCase{"OneBelow", Num(-2147483649LL),
                    "Value -2147483649 cannot be represented as a 32-bit integer."},
        IntegerCase{"Fraction", Parsed("32.1"), "Value 32.1 is not an integer."},
        IntegerCase{"Unknown", tf::Value::Unknown(tf::Type::Number()), ""}),
    [](const ::testing::TestParamInfo<IntegerCase>& info) { return info.param.name; });


// A JSON configuration nested past any real one is refused, not a crash.
TEST(ValidateResourceConfig, HostileJsonNesting) {
  Validated v;
  Server server(MakeProvider(v.hooks), {});
  // The text is 300000 opening brackets with none closed, far past the limit of 512 levels. The
  // single error comes from decoding, so the call ends before a resource is built. The server is
  // called directly because the Validate helper takes only attribute values.
  tf::Diagnostics diags = server.ValidateResourceConfig("p_r", DynamicValue{"", std::string(300000, '[')});
  ASSERT_THAT(Summaries(diags), ElementsAre("Unable to Convert Configuration"));
  EXPECT_THAT(diags[0].detail, ::testing::HasSubstr("nested more than 512 levels deep"));
}

TEST(ValidateResourceConfig, OrderAndEarlyStop) {
  Validated v;
  // Filled by the hook through a reference, so it has to stay alive for as long as Validate is
  // called.
  std::vector<std::string> order;
  v.hooks->validators = {AtLeastOneOf({"a"})};
  v.hooks->validate = [&](const ValidateConfigRequest&, ValidateConfigResponse& resp) {
    order.push_back("validate");
    resp.diagnostics.add_error("Own check", "");
  };
  // The empty configuration fails AtLeastOneOf, yet the resource's own check still runs and
  // reports second.
  EXPECT_THAT(Summaries(v.Validate({})), ElementsAre("Missing Attribute Configuration", "Own check"));

  // A failed Configure ends the call before anything else runs.
  v.hooks->configure = [](const ConfigureRequest&, ConfigureResponse& resp) {
    resp.diagnostics.add_error("Unexpected Resource Configure Type", "");
  };
  // The first Validate left "validate" in the list; without this the check for an empty list below
  // would fail.
  order.clear();
  EXPECT_THAT(Summaries(v.Validate({})), ElementsAre("Unexpected Resource Configure Type"));
  EXPECT_THAT(order, IsEmpty());
}

TEST(GetProviderSchema, SelfChecksLeaveTheTypeOut) {
  auto hooks = std::make_shared<Hooks>();
  // Each attribute breaks one rule: flag has a default but is not computed, and count is a name
  // Terraform keeps for its own use. Both must be reported in the same call.
  hooks->schema.attributes = {Attribute::Bool("flag").Optional().Default(StaticBool(false)),
                              Attribute::String("count").Required()};
  Server server(MakeProvider(hooks), {});
  GetProviderSchemaResult r = server.GetProviderSchema();
  EXPECT_THAT(Summaries(r.diagnostics),
              UnorderedElementsAre("Schema Using Attribute Default For Non-Computed Attribute @flag",
                                   "Reserved Root Attribute/Block Name @count"));
  // A type that fails its checks is left out of the result, while the server's capabilities are
  // still filled in.
  EXPECT_TRUE(r.resources.empty());
  EXPECT_TRUE(r.capabilities.plan_destroy);
  // The type cannot be used either.
  EXPECT_THAT(Summaries(server.ValidateResourceConfig("p_r", std::nullopt)),
              UnorderedElementsAre("Schema Using Attribute Default For Non-Computed Attribute @flag",
                                   "Reserved Root Attribute/Block Name @count"));
}

TEST(GetProviderSchema, DefaultsMustBeValuesOfTheirAttribute) {
  auto hooks = std::make_shared<Hooks>();
  // Three of the five defaults are refused. 1 << 40 is 1099511627776, too large for 32 bits; a
  // list does not fit a set; a bool does not fit a string. The 32-bit 5 fits the 64-bit attribute,
  // and an empty list is a proper list value.
  hooks->schema.attributes = {
      Attribute::Int32("small").Optional().Computed().Default(StaticInt64(int64_t{1} << 40)),
      Attribute::Int64("wide").Optional().Computed().Default(StaticInt32(5)),
      Attribute::StringSet("tags").Optional().Computed().Default(StaticStringList({"a"})),
      Attribute::StringList("items").Optional().Computed().Default(StaticStringList({})),
      Attribute::String("text").Optional().Computed().Default(StaticBool(true)),
  };
  Server server(MakeProvider(hooks), {});
  EXPECT_THAT(Summaries(server.GetProviderSchema().diagnostics),
              UnorderedElementsAre("Invalid Attribute Definition @small", "Invalid Attribute Definition @tags",
                                   "Invalid Attribute Definition @text"));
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
  EXPECT_EQ(r.provider->block.attributes[0].name, "host");
  // The provider calls itself "p" and the test types add "_r" and "_d", which gives the names
  // looked up here.
  EXPECT_EQ(r.resources.count("p_r"), 1u);
  EXPECT_EQ(r.data_sources.count("p_d"), 1u);
  // Metadata must list the same type names as the schema result.
  GetMetadataResult m = server.GetMetadata();
  EXPECT_THAT(m.resources, ElementsAre("p_r"));
  EXPECT_THAT(m.data_sources, ElementsAre("p_d"));
}

// What Terraform is told: markdown wins over plain, deprecation follows the
// message, names sorted, versions only on resources.
TEST(GetProviderSchema, WireSchemas) {
  namespace wire = plugin::server;
  auto hooks = std::make_shared<Hooks>();
  hooks->schema.version = 3;
  hooks->schema.markdown_description = "A **thing**";
  hooks->schema.deprecation_message = "use p_s";
  // Declared out of order on purpose: zeta, alpha, mid must come out as alpha, mid, zeta.
  hooks->schema.attributes = {
      Attribute::String("zeta").Optional().Description("plain only"),
      Attribute::StringSet("alpha").Required().Description("plain").MarkdownDescription("`markdown`"),
      Attribute::Int64("mid").Computed().Sensitive().DeprecationMessage("gone soon"),
  };
  Server server(MakeProvider(hooks), {});
  GetProviderSchemaResult r = server.GetProviderSchema();
  ASSERT_EQ(r.resources.count("p_r"), 1u);

  wire::Schema expected;
  expected.version = 3;
  expected.block.description = "A **thing**";
  expected.block.description_kind = wire::DescriptionKind::kMarkdown;
  expected.block.deprecated = true;
  expected.block.deprecation_message = "use p_s";
  // Sets only name and type. Whatever a block below does not assign keeps its default and is
  // compared too, so an extra flag on the wire fails the test.
  auto attribute = [](std::string name, tf::Type type) {
    wire::Attribute a;
    a.name = std::move(name);
    a.type = std::move(type);
    return a;
  };
  wire::Attribute alpha = attribute("alpha", tf::Type::Set(tf::Type::String()));
  alpha.required = true;
  alpha.description = "`markdown`";
  alpha.description_kind = wire::DescriptionKind::kMarkdown;
  // The wire has a single number type, so the 64-bit kind does not show there.
  wire::Attribute mid = attribute("mid", tf::Type::Number());
  mid.computed = mid.sensitive = mid.deprecated = true;
  mid.deprecation_message = "gone soon";
  // No description kind is set, so the default must be what a plain description is sent with.
  wire::Attribute zeta = attribute("zeta", tf::Type::String());
  zeta.optional = true;
  zeta.description = "plain only";
  expected.block.attributes = {alpha, mid, zeta};
  // Compared first because it describes the mismatch in words; the equality below then covers the
  // whole value.
  EXPECT_EQ(wire::SchemaDifference(r.resources.at("p_r"), expected), "");
  EXPECT_EQ(r.resources.at("p_r"), expected);
  // The data source is built from the same hooks with version 3, and still reports 0.
  EXPECT_EQ(r.data_sources.at("p_d").version, 0);
}

}  // namespace
}  // namespace fw::testing
