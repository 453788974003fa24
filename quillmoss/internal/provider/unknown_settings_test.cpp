// Provider settings Terraform does not know yet (a plan whose provider block
// takes a value from another resource): both halves say so, and neither
// reports a setting missing nor tries a login.
#include <gtest/gtest.h>

#include "plugin/legacy/resource_data.h"
#include "plugin/log/sink.h"
#include "quillmoss/freeipa/config.h"
#include "quillmoss/freeipa/provider.h"
#include "quillmoss/internal/provider/provider.h"
#include "quillmoss/internal/resources/command_call.h"

namespace quillmoss {
namespace {

// Reports every variable as unset, so settings come only from each test's configuration and the
// environment of the machine running it cannot fill in a host.
std::optional<std::string> NoVariables(const std::string&) { return std::nullopt; }

TEST(UnknownSettings, FrameworkHalfWaitsForThem) {
  Provider provider(NoVariables);
  fw::Context ctx(plugin::log::Logger(std::make_shared<plugin::log::MemorySink>(), plugin::log::Level::kTrace),
                  nullptr);
  // The configuration is built from the provider's own schema, so its object has the attributes
  // and types that Configure expects.
  fw::SchemaResponse schema;
  provider.Schema(ctx, schema);
  std::map<std::string, tf::Value> attrs;
  for (const auto& a : schema.schema.attributes) {
    attrs[a.name] = a.name == "host" || a.name == "password" ? tf::Value::Unknown(a.type())
                                                            : tf::Value::StringVal("admin");
    // The setting is a Bool in Model, so the string the line above gave it is replaced; of the
    // four, only username keeps "admin".
    if (a.name == "insecure") attrs[a.name] = tf::Value::BoolVal(true);
  }
  fw::ProviderConfigureRequest req{
      "1.11.4", fw::Data(fw::Data::Kind::kConfiguration, schema.schema.ObjectType(), tf::Value::ObjectVal(attrs))};
  fw::ProviderConfigureResponse resp;
  provider.Configure(ctx, req, resp);
  // Exactly one diagnostic also rules out a missing-setting error beside the warning, and the
  // assertion stops the test before an empty list is indexed.
  ASSERT_EQ(resp.diagnostics.size(), 1u);
  EXPECT_EQ(resp.diagnostics[0].severity, tf::Severity::kWarning);
  EXPECT_EQ(resp.diagnostics[0].summary, "FreeIPA settings not known yet");
  EXPECT_NE(resp.diagnostics[0].detail.find("settings host and password are not known until apply"),
            std::string::npos)
      << resp.diagnostics[0].detail;
  // Configure reported no error and still made no client, so callers must expect null here.
  EXPECT_EQ(provider.Client(), nullptr);
  // A read meanwhile fails unsent, saying why and what the operator can do.
  const freeipa::Status unsent = NoClient(provider);
  EXPECT_EQ(unsent.delivery(), ::freeipa::Status::Delivery::kNotSent);
  EXPECT_NE(unsent.ToString().find("settings host and password are not known until apply"), std::string::npos)
      << unsent.ToString();
  EXPECT_NE(unsent.ToString().find("-target="), std::string::npos) << unsent.ToString();
}

TEST(UnknownSettings, LegacyHalfWaitsForThem) {
  legacy::Provider p = legacyipa::Provider(NoVariables);
  legacy::ResourceData::Levels levels;
  // The flag beside each value marks it as not known: true for host, false for the other two, so
  // the message checked below names host alone.
  levels.config["host"] = {legacy::FieldValue(std::string()), true};
  levels.config["username"] = {legacy::FieldValue(std::string("admin")), false};
  levels.config["password"] = {legacy::FieldValue(std::string("pw")), false};
  legacy::ResourceData d(p.schema, std::move(levels));
  auto meta = p.configure(d);
  // Configuring succeeds even with host unknown; the failure comes only when a client is asked
  // for.
  ASSERT_TRUE(meta.ok());
  auto config = legacyipa::ConfigOf(*meta);
  ASSERT_TRUE(config.ok());
  plugin::log::TextLogger log(std::make_shared<plugin::log::MemorySink>());
  auto client = (*config)->Client(log);
  ASSERT_FALSE(client.ok());
  EXPECT_NE(client.status().ToString().find("The provider setting host is not known until apply"),
            std::string::npos)
      << client.status().ToString();
  EXPECT_EQ(client.status().delivery(), ::freeipa::Status::Delivery::kNotSent);
}

}  // namespace
}  // namespace quillmoss
