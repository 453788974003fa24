// The provider's configuration without a server: fallbacks, checks,
// warnings and the failures before any login.
#include "brackenfold/freeipa/provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "brackenfold/freeipa/provider_data.h"
#include "plugin/log/sink.h"

namespace brackenfold {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Env = std::map<std::string, std::string>;

// The map is copied into the lambda, so the lookup outlives the argument. An absent name gives
// nullopt and a name set to "" gives empty text, as two distinct cases.
plugin::log::EnvLookup Lookup(Env env) {
  return [env](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

struct Configured {
  fw::ProviderConfigureResponse resp;
  std::string log;
  // Errors and warnings together, in the order they were added, so comparing the whole list also
  // checks their order and that nothing else was reported.
  std::vector<std::string> Summaries() const {
    std::vector<std::string> out;
    for (const auto& d : resp.diagnostics) out.push_back(d.summary);
    return out;
  }
};

// Configure with the given attributes set (the others null) and `env`.
Configured Configure(const std::map<std::string, tf::Value>& attrs, Env env) {
  freeipaProvider provider("5.0.0", Lookup(std::move(env)));
  auto sink = std::make_shared<plugin::log::MemorySink>();
  // Trace level lets the provider's Debug lines through to the sink, where the tests look for
  // them.
  fw::Context ctx(plugin::log::Logger(sink, plugin::log::Level::kTrace), nullptr);
  fw::SchemaResponse schema;
  provider.Schema(ctx, schema);
  // The configuration value needs every attribute of the schema, so those not given become nulls
  // of their own type. Null is what triggers the environment fallback; an empty string would not.
  std::map<std::string, tf::Value> all;
  for (const auto& a : schema.schema.attributes) {
    auto it = attrs.find(a.name);
    all[a.name] = it != attrs.end() ? it->second : tf::Value::Null(a.type());
  }
  fw::ProviderConfigureRequest req{
      "1.9.0", fw::Data(fw::Data::Kind::kConfiguration, schema.schema.ObjectType(), tf::Value::ObjectVal(all))};
  Configured out;
  provider.Configure(ctx, req, out.resp);
  // The lines are joined without a separator; tests can search the log for text but not count its
  // lines.
  for (const auto& l : sink->Lines()) out.log += l;
  return out;
}

tf::Value S(const char* s) { return tf::Value::StringVal(s); }

TEST(ProviderConfigure, MissingAttributesAfterFallbacks) {
  // All three missing: three attribute errors in one response.
  Configured c = Configure({}, {});
  ASSERT_EQ(c.resp.diagnostics.error_count(), 3u);
  const char* want[][2] = {{"host", "Missing FreeIPA Host"},
                           {"username", "Missing FreeIPA Username"},
                           {"password", "Missing FreeIPA Password"}};
  // `i` counts errors only, since the list also holds the warning about the host's root
  // certificates, which has no row in `want`.
  size_t i = 0;
  for (const auto& d : c.resp.diagnostics) {
    if (d.severity != tf::Severity::kError) continue;
    EXPECT_EQ(d.summary, want[i][1]);
    EXPECT_EQ(d.attribute, tf::Path::Root(want[i][0]));
    ++i;
  }
  // Index 0 is the host error because Configure adds the three errors before it looks at the
  // warnings.
  EXPECT_THAT(c.resp.diagnostics[0].detail,
              HasSubstr("Set the host value in the configuration or use the FREEIPA_HOST environment variable."));
  // Configure returned before the login, so nothing was handed over.
  EXPECT_FALSE(c.resp.resource_data.has_value());

  // A host configured as empty text does not fall back on the variable.
  c = Configure({{"host", S("")}, {"username", S("u")}, {"password", S("p")}}, {{"FREEIPA_HOST", "ipa"}});
  // Contains rather than equality, as the CA certificate warning is in the list as well. The count
  // below shows that the username and password given were accepted.
  EXPECT_THAT(c.Summaries(), ::testing::Contains("Missing FreeIPA Host"));
  EXPECT_EQ(c.resp.diagnostics.error_count(), 1u);
}

TEST(ProviderConfigure, InsecureFromTheEnvironment) {
  // The cases run with the fallback false, so rejected text such as "yes" and a real "f" look the
  // same here; the point is that only the accepted forms of true switch verification off.
  struct Case {
    const char* value;
    bool insecure;
  } cases[] = {{"T", true},      {"1", true},       {"True", true},   {"yes", false},
               {" true", false}, {"TRUE ", false},  {"", false},      {"f", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(getEnvAsBool(Lookup({{"FREEIPA_INSECURE", c.value}}), "FREEIPA_INSECURE", false), c.insecure)
        << '"' << c.value << '"';
  }
  // The unset variable with a true fallback shows that the fallback itself is returned, not a
  // fixed false.
  EXPECT_TRUE(getEnvAsBool(Lookup({}), "FREEIPA_INSECURE", true));
}

TEST(ProviderConfigure, WarningsAndCaFileFailures) {
  // Never created, so reading it fails and the attempt ends before any login.
  const std::string missing = ::testing::TempDir() + "/no-such-ca.pem";
  // Port 1 on the local machine is not expected to have a server, so the case that gets past the
  // CA file fails at the login, without a real FreeIPA.
  const Env env = {{"FREEIPA_HOST", "127.0.0.1:1"}, {"FREEIPA_USERNAME", "admin"}, {"FREEIPA_PASSWORD", "pw-x"}};
  struct Case {
    std::map<std::string, tf::Value> attrs;
    Env extra;
    std::vector<std::string> want;
  } cases[] = {
      // Verification off without a CA file: only the insecure warning.
      {{{"insecure", tf::Value::BoolVal(true)}, {"ca_certificate", S(missing.c_str())}},
       {},
       {"FreeIPA InsecureSkipVerify set to TRUE", "Unable to Create FreeIPA API Client"}},
      // Explicit false does not read FREEIPA_INSECURE; no CA file warns.
      {{{"insecure", tf::Value::BoolVal(false)}},
       {{"FREEIPA_INSECURE", "true"}},
       {"Using Host's Root CA Certificates", "Unable to Create FreeIPA API Client"}},
      // A CA path from the variable: no warning, the file's error.
      {{}, {{"FREEIPA_CA_CERT", missing}}, {"Unable to Create FreeIPA API Client"}},
      // Settings known only at apply: neither missing nor another trust;
      // the provider is configured again once they are known.
      {{{"host", tf::Value::Unknown(tf::Type::String())}, {"password", tf::Value::Unknown(tf::Type::String())}},
       {},
       {"FreeIPA Settings Not Known Yet"}},
      {{{"ca_certificate", tf::Value::Unknown(tf::Type::String())}}, {}, {"FreeIPA Settings Not Known Yet"}},
      {{{"insecure", tf::Value::Unknown(tf::Type::Bool())}}, {}, {"FreeIPA Settings Not Known Yet"}},
  };
  for (const auto& c : cases) {
    Env all = env;
    // insert does not replace a key already present, so `extra` can only add variables to the
    // common ones.
    all.insert(c.extra.begin(), c.extra.end());
    Configured got = Configure(c.attrs, all);
    // Warnings come before the client error because Configure checks the settings before it
    // connects. The cases with unknown settings end after their single warning.
    EXPECT_EQ(got.Summaries(), c.want);
    // Checked in every case, so that neither a failure nor an early return puts the password in
    // the log.
    EXPECT_THAT(got.log, Not(HasSubstr("pw-x")));
  }
  // The same missing file, now named by the attribute. One diagnostic is expected: a path that is
  // set gives no warning about the host's roots, which leaves the file's error alone.
  Configured got = Configure({{"ca_certificate", S(missing.c_str())}}, env);
  ASSERT_EQ(got.resp.diagnostics.size(), 1u);
  EXPECT_EQ(got.resp.diagnostics[0].detail,
            "An unexpected error occurred when creating the FreeIPA API client. If the error is not clear, please "
            "contact the provider developers.\n\nFreeIPA Client Error: open " +
                missing + ": No such file or directory");
  EXPECT_THAT(got.log, HasSubstr("[DEBUG] freeipa host : 127.0.0.1:1"));
  EXPECT_THAT(got.log, HasSubstr("[DEBUG] freeipa insecure : false"));
  EXPECT_THAT(got.log, HasSubstr("[DEBUG] freeipa cacert path : " + missing));
}

// The file can be read but holds no certificate. The attempt must then go on with no trusted roots
// at all, not with those of the host.
TEST(ProviderConfigure, CaFileWithoutCertificateTrustsNothing) {
  const std::string empty = ::testing::TempDir() + "/empty-ca.pem";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Configure reads it.
  std::ofstream(empty) << "not a certificate\n";
  Configured got = Configure({{"host", S("127.0.0.1:1")}, {"username", S("a")}, {"password", S("b")},
                              {"ca_certificate", S(empty.c_str())}},
                             {});
  // The sink's line holds the quotes around the path escaped, so the expected text has a backslash
  // before each of them.
  EXPECT_THAT(got.log, HasSubstr("[DEBUG] freeipa fail to load cacert at \\\"" + empty + "\\\""));
  EXPECT_EQ(got.Summaries(), std::vector<std::string>{"Unable to Create FreeIPA API Client"});
  // An error from the login, not from opening the file, shows that the empty set of roots was
  // passed on to the connection.
  EXPECT_THAT(got.resp.diagnostics[0].detail, HasSubstr("FreeIPA Client Error: initial login failed"));
}

TEST(ProviderSchema, InsecureSaysWhatTrueDoes) {
  // An empty environment is enough: Schema and Metadata do not look at it.
  freeipaProvider provider("5.0.0", Lookup({}));
  fw::Context ctx(plugin::log::Logger(), nullptr);
  fw::SchemaResponse schema;
  provider.Schema(ctx, schema);
  const fw::Attribute* insecure = schema.schema.Find("insecure");
  // ASSERT, not EXPECT, because the next line dereferences the pointer.
  ASSERT_NE(insecure, nullptr);
  EXPECT_THAT(insecure->markdown_description, HasSubstr("true turns verification off"));
  // Losing the sensitive mark would let Terraform show the password in its output.
  EXPECT_TRUE(schema.schema.Find("password")->sensitive);
  fw::ProviderMetadataResponse meta;
  provider.Metadata(ctx, meta);
  EXPECT_EQ(meta.type_name, "freeipa");
  // The version is the text given to the constructor above, not kVersion.
  EXPECT_EQ(meta.version, "5.0.0");
}

TEST(ProviderLists, TypesInTheProvidersOrder) {
  freeipaProvider provider("5.0.0", Lookup({}));
  fw::Context ctx(plugin::log::Logger(), nullptr);
  std::vector<std::string> resources, data_sources;
  // Each factory is run and the new object is asked for its name without being configured, so the
  // test needs no client. The "freeipa" in the request is the prefix seen in the expected names.
  for (const auto& make : provider.Resources(ctx)) {
    fw::MetadataResponse meta;
    make()->Metadata(ctx, fw::MetadataRequest{"freeipa"}, meta);
    resources.push_back(meta.type_name);
  }
  for (const auto& make : provider.DataSources(ctx)) {
    fw::MetadataResponse meta;
    make()->Metadata(ctx, fw::MetadataRequest{"freeipa"}, meta);
    data_sources.push_back(meta.type_name);
  }
  // Comparing the whole vector makes a missing, added or moved type fail the test.
  EXPECT_EQ(resources, (std::vector<std::string>{"freeipa_group", "freeipa_user", "freeipa_user_group_membership",
                                                  "freeipa_host", "freeipa_hostgroup",
                                                  "freeipa_host_hostgroup_membership", "freeipa_dns_zone",
                                                  "freeipa_dns_record", "freeipa_sudo_cmd", "freeipa_sudo_cmdgroup",
                                                  "freeipa_sudo_cmdgroup_membership", "freeipa_sudo_rule",
                                                  "freeipa_sudo_rule_allowcmd_membership",
                                                  "freeipa_sudo_rule_denycmd_membership",
                                                  "freeipa_sudo_rule_host_membership", "freeipa_sudo_rule_option",
                                                  "freeipa_sudo_rule_runasgroup_membership",
                                                  "freeipa_sudo_rule_runasuser_membership",
                                                  "freeipa_sudo_rule_user_membership", "freeipa_hbac_policy",
                                                  "freeipa_hbac_policy_host_membership",
                                                  "freeipa_hbac_policy_user_membership",
                                                  "freeipa_hbac_policy_service_membership",
                                                  "freeipa_automemberadd", "freeipa_automemberadd_condition"}));
  EXPECT_EQ(data_sources,
            (std::vector<std::string>{"freeipa_group", "freeipa_user", "freeipa_host", "freeipa_hostgroup",
                                      "freeipa_dns_zone", "freeipa_dns_record", "freeipa_sudo_cmdgroup",
                                      "freeipa_sudo_rule", "freeipa_hbac_policy"}));
}

TEST(ProviderData, ConfigureTakesOnlyAClient) {
  ResourceData handed;
  fw::ConfigureResponse none;
  // An empty std::any is accepted silently, as a type may be configured before the provider has
  // been.
  ConfigureClient(fw::ConfigureRequest{}, none, &handed);
  EXPECT_TRUE(none.diagnostics.empty());

  fw::ConfigureResponse wrong;
  ConfigureClient(fw::ConfigureRequest{std::string("text")}, wrong, &handed);
  ASSERT_EQ(wrong.diagnostics.size(), 1u);
  EXPECT_EQ(wrong.diagnostics[0].summary, "Unexpected Resource Configure Type");
  // The expected type is spelled out, since typeid sees through the ClientPtr alias. What follows
  // "got: " is not checked: the full name of std::string depends on the standard library.
  EXPECT_THAT(wrong.diagnostics[0].detail, HasSubstr("Expected std::shared_ptr<freeipa::Client>, got: "));
  EXPECT_THAT(wrong.diagnostics[0].detail, HasSubstr(". Please report this issue to the provider developers."));
  // After a wrong type the target keeps its earlier state, here no client.
  EXPECT_FALSE(handed.client);
}

// Settings known only at apply: the provider says which, in a sentence
// that agrees with their number, and a read that needs FreeIPA meanwhile
// (a data source, the refresh of an object in the state) fails saying the
// same and what the operator can do, not as a fault of the provider.
TEST(ProviderData, SettingsNotKnownUntilApply) {
  // Host, username and password are all set here, so the cases also show that an unknown attribute
  // does not fall back on its variable as a null one does.
  const Env env = {{"FREEIPA_HOST", "127.0.0.1:1"}, {"FREEIPA_USERNAME", "admin"}, {"FREEIPA_PASSWORD", "pw-x"}};
  const tf::Value unknown = tf::Value::Unknown(tf::Type::String());
  const struct {
    // `said` is the sentence expected from the provider and again from HaveClient; `value` is the
    // singular or plural ending found only in the provider's warning.
    std::map<std::string, tf::Value> attrs;
    const char* said;
    const char* value;
  } cases[] = {
      {{{"password", unknown}}, "The provider setting password is not known until apply", "its value"},
      {{{"host", unknown}, {"password", unknown}},
       "The provider settings host and password are not known until apply", "their values"},
      {{{"host", unknown}, {"username", unknown}, {"password", unknown}},
       "The provider settings host, username and password are not known until apply", "their values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    Configured got = Configure(c.attrs, env);
    // Being the only diagnostic, it also rules out a missing-value error and the CA certificate
    // warning. ASSERT guards the index 0 used next.
    ASSERT_EQ(got.Summaries(), std::vector<std::string>{"FreeIPA Settings Not Known Yet"});
    EXPECT_THAT(got.resp.diagnostics[0].detail, HasSubstr(c.said));
    EXPECT_THAT(got.resp.diagnostics[0].detail, HasSubstr(std::string("configures it with ") + c.value));
    // Both slots are passed through ConfigureClient as a resource or data source would do it,
    // because the names must reach either kind.
    for (const std::any* data : {&got.resp.resource_data, &got.resp.data_source_data}) {
      ResourceData handed;
      fw::ConfigureResponse configured;
      ConfigureClient(fw::ConfigureRequest{*data}, configured, &handed);
      // Taking over the names is not an error in itself; the failure comes only when HaveClient is
      // asked for a client.
      EXPECT_TRUE(configured.diagnostics.empty());
      tf::Diagnostics diags;
      EXPECT_FALSE(HaveClient(handed, diags));
      ASSERT_EQ(diags.size(), 1u);
      EXPECT_EQ(diags[0].summary, "FreeIPA Settings Not Known Yet");
      EXPECT_THAT(diags[0].detail, HasSubstr(c.said));
      EXPECT_THAT(diags[0].detail, HasSubstr("-target="));
      EXPECT_THAT(diags[0].detail, HasSubstr("depends_on"));
      // That phrase belongs to the "Unconfigured Provider" error, which would blame the provider
      // for a setting the user can supply.
      EXPECT_THAT(diags[0].detail, Not(HasSubstr("report this issue")));
    }
  }
}

}  // namespace
}  // namespace brackenfold
