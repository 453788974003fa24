/*
 * Checks what the legacy server does before any resource is planned: filling provider defaults,
 * configuring the provider, checking its own definition, validating configurations and serving the
 * schema. ProviderSchema and Block supply a provider block whose defaults read a map in place of
 * the process environment. The validation tests compare the diagnostics in order and in full,
 * while the definition tests mostly search the text returned by CheckDefinition, which joins the
 * problems it finds in one string. The configuration tests depend on the order of their calls,
 * because the meta value set by one ConfigureProvider call is seen by the reads after it.
 */
#include <gtest/gtest.h>

#include "plugin/legacy/self_check.h"
#include "plugin/legacy/testing/test_support.h"
#include "plugin/legacy/validate.h"

namespace legacy::testing {
namespace {

// The provider block of a FreeIPA-like provider whose attributes fall back
// on variables of a fake environment.
AttributeMap ProviderSchema(std::map<std::string, std::string> env) {
  // Captures env by value, because the lookup goes into default functions held by the returned
  // schema, and these outlive the parameter.
  plugin::log::EnvLookup lookup = [env](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional(it->second);
  };
  AttributeMap m;
  m["host"] = {.optional = true, .description = "Host", .default_func = EnvDefault("HOST", "", lookup)};
  m["password"] = {.optional = true, .sensitive = true, .default_func = EnvDefault("PASSWORD", "", lookup)};
  // The variable supplies text, which has to be converted to a bool, while the fallback is a bool
  // already. The conversion errors tested below arise from this attribute.
  m["insecure"] = {.type = ValueType::kBool, .optional = true, .default_func = EnvDefault("INSECURE", false, lookup)};
  return m;
}

// Taken from the schema the server serves, so the test values have the attributes the server
// decodes. The environment changes only default values and not the type, so an empty one will do.
tf::Type ProviderType() { return Fixture(ProviderSchema({})).server->GetProviderSchema().provider->ObjectType(); }

tf::Value Block(std::map<std::string, tf::Value> set) {
  tf::Value v = tf::Value::Null(ProviderType());
  for (auto& [k, x] : set) v = v.with_attribute(k, x);
  // Writes host as null when nothing is set, so that the result is an object with null attributes
  // and not a null object, which would stand for a block that is absent.
  if (set.empty()) v = v.with_attribute("host", tf::Value::Null(tf::Type::String()));
  return v;
}

TEST(LegacyProviderConfig, EnvironmentDefaultsAndTheirConversion) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    tf::Value block;
    std::string error;  // empty: prepared
    tf::Value insecure;
    tf::Value host;
  };
  // A value in the block wins over the variable, and the variable over the fallback. An empty
  // INSECURE falls through to false and is not converted, so it gives no error. "TRUE" and "False"
  // are refused with a hint at the lowercase spelling, while "yes" gets the plain message.
  const std::vector<Case> cases = {
      {"unset variables give the fallbacks", {}, Block({}), "", B(false), S("")},
      {"variables fill unset attributes", {{"HOST", "ipa.example"}, {"INSECURE", "true"}}, Block({}), "", B(true),
       S("ipa.example")},
      {"the block wins over the variable", {{"HOST", "env"}}, Block({{"host", S("block")}}), "", B(false), S("block")},
      {"an empty variable counts as unset", {{"INSECURE", ""}}, Block({}), "", B(false), S("")},
      {"\"1\" and \"0\" convert", {{"INSECURE", "0"}}, Block({}), "", B(false), S("")},
      {"other casings of true", {{"INSECURE", "TRUE"}}, Block({}),
       "error setting default for \"insecure\": a bool is required; to convert from string, use lowercase \"true\"", {}, {}},
      {"other casings of false", {{"INSECURE", "False"}}, Block({}),
       "error setting default for \"insecure\": a bool is required; to convert from string, use lowercase \"false\"", {},
       {}},
      {"any other text", {{"INSECURE", "yes"}}, Block({}), "error setting default for \"insecure\": a bool is required",
       {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(ProviderSchema(c.env));
    auto r = f.server->ValidateProviderConfig(Wire(c.block, ProviderType()));
    if (!c.error.empty()) {
      ASSERT_EQ(r.diagnostics.size(), 1u);
      EXPECT_EQ(r.diagnostics[0].summary, c.error);
      // A default that cannot be converted must leave no prepared configuration at all, not one
      // with the remaining attributes filled in.
      EXPECT_FALSE(r.prepared_config.has_value());
      continue;
    }
    ASSERT_TRUE(r.diagnostics.empty()) << r.diagnostics[0].summary;
    tf::Value prepared = FromWire(r.prepared_config, ProviderType());
    EXPECT_EQ(*prepared.attribute("insecure"), c.insecure);
    EXPECT_EQ(*prepared.attribute("host"), c.host);
  }
}

TEST(LegacyProviderConfig, EmptyTextDefaultForBoolWarns) {
  AttributeMap m;
  // Returns empty text directly, without EnvDefault, which would have taken an empty variable as
  // unset. The server then meets "" as the default of a bool and only warns.
  m["insecure"] = {.type = ValueType::kBool, .optional = true, .default_func = [] { return tf::Result<FieldValue>(""); }};
  Fixture f(m);
  auto r = f.server->ValidateProviderConfig(
      Wire(tf::Value::ObjectVal({{"insecure", tf::Value::Null(tf::Type::Bool())}}), f.server->GetProviderSchema().provider->ObjectType()));
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].severity, tf::Severity::kWarning);
  EXPECT_EQ(r.diagnostics[0].summary, "provider set empty string as default value for bool insecure");
}

TEST(LegacyProviderConfig, ConfigureReadsDefaultsAndKeepsMetaOnFailure) {
  // "T" converts to true although "TRUE" is refused in the test above; were it not accepted, the
  // first configure below would return a diagnostic.
  Fixture f(ProviderSchema({{"HOST", "from-env"}, {"INSECURE", "T"}}));
  auto configure = [&](tf::Value host) {
    return f.server->ConfigureProvider("1.9.0", Wire(Block({{"host", host}}), ProviderType()));
  };
  // The meta value is private to the server, so it is observed through a read: the fixture's
  // behaviour notes what its callback was given, and the result of the read itself is of no
  // interest.
  auto meta_seen_by_read = [&] {
    f.server->ReadResource({"test_thing", Wire(Thing({{"id", S("a")}, {"name", S("a")}})), ""});
    return f.behaviour->meta_seen;
  };
  EXPECT_EQ(meta_seen_by_read(), "<none>");
  EXPECT_TRUE(configure(tf::Value::Null(tf::Type::String())).empty());
  EXPECT_EQ(meta_seen_by_read(), "from-env");
  auto refused = configure(S("refuse"));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].summary, "cannot configure");
  // The refused call must not replace or clear the meta value, so reads go on with the one from
  // the last configuration that succeeded.
  EXPECT_EQ(meta_seen_by_read(), "from-env");
}

TEST(LegacyProviderConfig, SelfCheckFindsDefinitionMistakes) {
  Provider p = TestProvider(std::make_shared<Behaviour>());
  p.resources.at("test_thing").update = nullptr;
  p.resources.at("test_thing").schema["user"].required = true;
  // The capital letter is the mistake wanted here. force_new keeps this attribute out of the list
  // of those that need it for lack of an update, a list expected below to begin with
  // "description".
  p.resources.at("test_thing").schema["Bad"] = {.optional = true, .force_new = true};
  p.resources.at("test_thing").schema["size"].same_object = [](const ResourceData&) { return true; };
  p.resources.at("test_thing").schema["tags"].same_value = [](const std::string&, const std::string&) {
    return true;
  };
  // Several mistakes are made at once and each is searched for on its own, so the check must go on
  // after the first problem it finds.
  const std::string problems = CheckDefinition(p);
  EXPECT_NE(problems.find("resource test_thing: Bad: Field name may only contain"), std::string::npos) << problems;
  EXPECT_NE(problems.find("resource test_thing: No Update defined, must set ForceNew on: []string{\"description\","),
            std::string::npos)
      << problems;
  // Making user required breaks the conflict between user and group from both ends: group may not
  // name a required attribute, and user may not be required and have conflicts.
  EXPECT_NE(problems.find("resource test_thing: group: ConflictsWith cannot contain Required attribute (user)"),
            std::string::npos)
      << problems;
  EXPECT_NE(problems.find("resource test_thing: user: ConflictsWith cannot be set with Required"), std::string::npos)
      << problems;
  EXPECT_NE(problems.find("resource test_thing: size: same_object is only asked for a ForceNew attribute"),
            std::string::npos)
      << problems;
  EXPECT_NE(problems.find("resource test_thing: tags: same_value is only asked for a string"), std::string::npos)
      << problems;

  ServerOptions options;
  // Keeps the server's text log in memory; without a logger given it would write to stderr.
  options.text_log = std::make_shared<plugin::log::TextLogger>(std::make_shared<plugin::log::MemorySink>());
  Server server(p, options);
  // Even an empty configuration is answered with the definition's problems, under a single
  // summary.
  auto r = server.ValidateProviderConfig(Wire(tf::Value::ObjectVal({}), tf::Type::Object({})));
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].summary, "InternalValidate");
  // The unchanged provider has no problems, so those found above come from the changes made here.
  EXPECT_TRUE(CheckDefinition(TestProvider(std::make_shared<Behaviour>())).empty());
}

// A computed attribute needs no force_new on a resource without update,
// and takes no flag that acts on a configured value.
TEST(LegacyProviderConfig, SelfCheckOfComputedAttributes) {
  // The accepted starting point, from which each case departs by a small change, so that the
  // problem named can be put down to that change.
  const Attribute pending = {.type = ValueType::kStringList, .computed = true, .cleared_at_plan = true};
  struct Case {
    const char* what;
    std::function<void(Attribute&)> change;
    std::string problem;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"cleared at plan, without update", [](Attribute&) {}, ""},
      {"plain computed", [](Attribute& a) { a.cleared_at_plan = false; }, ""},
      {"cleared but configurable", [](Attribute& a) { a.computed = false; a.optional = true; },
       "pending: cleared_at_plan is only offered for a computed list of strings"},
      {"cleared text", [](Attribute& a) { a.type = ValueType::kString; },
       "pending: cleared_at_plan is only offered for a computed list of strings"},
      {"computed and optional", [](Attribute& a) { a.optional = true; },
       "pending: Computed is offered only as neither Required nor Optional"},
      {"computed with a default", [](Attribute& a) { a.default_func = [] { return tf::Result<FieldValue>(""); }; },
       "pending: Default must be nil if computed"},
      {"computed forcing new", [](Attribute& a) { a.force_new = true; },
       "pending: force_new acts on a configured value: a computed attribute has none"},
      {"computed and kept", [](Attribute& a) { a.kept_when_removed = true; },
       "pending: kept_when_removed acts on a configured value: a computed attribute has none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Provider p = TestProvider(std::make_shared<Behaviour>());
    Resource& r = p.resources.at("test_thing");
    // Without an update, configurable attributes must be force_new. Name is, and pending is
    // computed, so neither should be reported before the case makes its change.
    r.update = nullptr;
    r.schema = {{"name", {.type = ValueType::kString, .required = true, .force_new = true}}, {"pending", pending}};
    c.change(r.schema.at("pending"));
    const std::string problems = CheckDefinition(p);
    if (c.problem.empty()) {
      // Compares the whole text, so an accepted case may not bring up a problem with any other
      // attribute either.
      EXPECT_EQ(problems, "");
    } else {
      EXPECT_NE(problems.find("resource test_thing: " + c.problem), std::string::npos) << problems;
    }
  }
}

TEST(LegacyResourceValidation, ConflictsRequiredAndUnknownKeys) {
  struct Case {
    const char* what;
    tf::Value config;
    std::vector<std::string> summaries;
    std::vector<std::string> details;
  };
  // A conflict is reported once from each side, group before user, and an empty group still counts
  // as set. An unknown user may turn out null, so the check waits. The id is refused as an unknown
  // key although the served schema lists it as optional, and pending is refused even with an empty
  // list.
  const std::vector<Case> cases = {
      {"plain", Thing({{"name", S("a")}, {"user", S("u")}}), {}, {}},
      {"both sides of a conflict", Thing({{"name", S("a")}, {"user", S("u")}, {"group", S("")}}),
       {"Conflicting configuration arguments", "Conflicting configuration arguments"},
       {"\"group\": conflicts with user", "\"user\": conflicts with group"}},
      {"an unknown side defers the check", Thing({{"name", S("a")}, {"user", Unknown("user")}, {"group", S("g")}}), {},
       {}},
      {"missing required", Thing({{"description", S("d")}}), {"Missing required argument"},
       {"The argument \"name\" is required, but no definition was found."}},
      {"the implicit id may not be set", Thing({{"name", S("a")}, {"id", S("x")}}), {"Invalid or unknown key"}, {""}},
      {"nor a computed attribute", Thing({{"name", S("a")}, {"pending", L({})}}), {"Computed attributes cannot be set"},
       {"Computed attributes cannot be set, but a value was set for \"pending\"."}},
      {"a fraction for an integer", Thing({{"name", S("a")}, {"size", tf::Value::NumberVal(*tf::Number::Parse("1.5"))}}),
       {"Attribute must be a whole number, got 1.5"}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    auto diags = f.server->ValidateResourceConfig("test_thing", Wire(c.config));
    std::vector<std::string> summaries, details;
    for (const auto& d : diags) {
      summaries.push_back(d.summary);
      details.push_back(d.detail);
    }
    // Comparing whole lists also catches extra diagnostics and a changed order; the details are
    // matched to the summaries by position.
    EXPECT_EQ(summaries, c.summaries);
    EXPECT_EQ(details, c.details);
  }
}

// A group of which one must be set is reported once, unless a member is
// unknown; an attribute's own check sees only known, non-null values.
TEST(LegacyResourceValidation, AtLeastOneOfAndOwnChecks) {
  AttributeMap schema = ThingSchema();
  // Each member lists the whole group, itself included, so a check made per attribute would report
  // a missing group twice; the "none set" case expects it once.
  for (const char* member : {"user", "group"}) schema[member].at_least_one_of = {"user", "group"};
  // Shared by all the cases: user is null in the first two, unknown in the third and empty text in
  // the last, so just one call, with "", is expected at the end.
  std::vector<std::string> seen;
  schema["user"].validate = [&](const tf::Value& v) {
    seen.push_back(v.as_string());
    return v.as_string().empty() ? std::vector<std::string>{"\"user\" is empty"} : std::vector<std::string>{};
  };
  struct Case {
    const char* what;
    tf::Value config;
    std::vector<std::string> summaries;
    std::vector<std::string> details;
  };
  const std::vector<Case> cases = {
      {"one set", Thing({{"name", S("a")}, {"group", S("g")}}), {}, {}},
      {"none set", Thing({{"name", S("a")}}), {"Missing required argument"},
       {"One of \"user\" or \"group\" must be set."}},
      {"an unknown member may yet be set", Thing({{"name", S("a")}, {"user", Unknown("user")}}), {}, {}},
      {"the attribute's own check", Thing({{"name", S("a")}, {"user", S("")}}), {"\"user\" is empty"}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> summaries, details;
    // Calls ValidateConfig directly, as the schema here is a changed copy that no server serves.
    for (const auto& d : ValidateConfig(schema, c.config)) {
      summaries.push_back(d.summary);
      details.push_back(d.detail);
    }
    EXPECT_EQ(summaries, c.summaries);
    EXPECT_EQ(details, c.details);
  }
  // Never asked about a null or unknown value.
  EXPECT_EQ(seen, std::vector<std::string>{""});
}

TEST(LegacySchema, ServedSchemaHasImplicitIdAndOneDescriptionKind) {
  Fixture f(ProviderSchema({}));
  auto r = f.server->GetProviderSchema();
  // Tells Terraform not to ask for a plan when an object is to be destroyed.
  EXPECT_FALSE(r.capabilities.plan_destroy);
  EXPECT_TRUE(r.capabilities.generate_resource_config);
  ASSERT_TRUE(r.provider_meta.has_value());
  const plugin::server::Schema& thing = r.resources.at("test_thing");
  const auto* id = thing.Find("id");
  ASSERT_NE(id, nullptr);
  // The definition does not declare id; the server adds it as optional and computed, although
  // validation refuses a configuration that sets it.
  EXPECT_TRUE(id->optional && id->computed);
  const auto* pending = thing.Find("pending");
  ASSERT_NE(pending, nullptr);
  EXPECT_TRUE(pending->computed && !pending->optional && !pending->required);
  EXPECT_EQ(thing.block.attributes.front().name, "description");  // sorted by name
  EXPECT_TRUE(r.provider->Find("password")->sensitive);

  Provider p = TestProvider(std::make_shared<Behaviour>(), ProviderSchema({}));
  // The kind is chosen once for the whole provider and must reach provider and resource attributes
  // alike. An attribute without a description, such as password, stays plain.
  p.description_kind = plugin::server::DescriptionKind::kMarkdown;
  Server markdown(p);
  auto m = markdown.GetProviderSchema();
  EXPECT_EQ(m.provider->Find("host")->description_kind, plugin::server::DescriptionKind::kMarkdown);
  EXPECT_EQ(m.provider->Find("password")->description_kind, plugin::server::DescriptionKind::kPlain);  // no text
  EXPECT_EQ(m.resources.at("test_thing").Find("name")->description_kind, plugin::server::DescriptionKind::kMarkdown);
}

}  // namespace
}  // namespace legacy::testing
