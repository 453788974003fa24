// Tests of the legacy half: its provider served in-process by
// legacy::Server, driven the way Terraform drives it (plan, then apply),
// against the FreeIPA simulator.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "freeipa/client.h"
#include "freeipa/json.h"
#include "plugin/legacy/server.h"
#include "plugin/legacy/shim.h"
#include "plugin/log/sink.h"
#include "quillmoss/freeipa/provider.h"
#include "sim_process.h"

namespace quillmoss::legacyipa::testing {

// Shorthands for the values tests write most in configurations: S for a string, B for a bool, N
// for a whole number and L for a list of strings.
inline tf::Value S(const std::string& s) { return tf::Value::StringVal(s); }
inline tf::Value B(bool b) { return tf::Value::BoolVal(b); }
inline tf::Value N(int64_t n) { return tf::Value::NumberVal(tf::Number(n)); }
inline tf::Value L(std::vector<std::string> items) { return tf::Value::StringList(items); }

// Encodes a value for the server. A value that does not encode marks the test as failed but does
// not stop it; the caller goes on with an empty optional.
inline plugin::server::OptionalValue Wire(const tf::Value& v, const tf::Type& type) {
  auto e = legacy::EncodeDynamic(v, type);
  EXPECT_TRUE(e.ok()) << e.error().to_string();
  return e.ok() ? plugin::server::OptionalValue(*e) : plugin::server::OptionalValue();
}

// The way back from Wire. On a decoding error the test is marked as failed and gets a null of the
// right type, so later code still has a typed value to look at.
inline tf::Value FromWire(const plugin::server::OptionalValue& v, const tf::Type& type) {
  auto d = legacy::DecodeDynamic(v, type);
  EXPECT_TRUE(d.ok()) << d.error().to_string();
  return d.ok() ? *d : tf::Value::Null(type);
}

// An object of `type` holding `attributes`, every other attribute null.
inline tf::Value Object(const tf::Type& type, const std::map<std::string, tf::Value>& attributes) {
  std::map<std::string, tf::Value> all;
  // Typed nulls go in first and the given attributes then replace them. For a type with id and
  // name, {name: "x"} becomes id null, name "x".
  for (const auto& [name, t] : type.attribute_types()) all.emplace(name, tf::Value::Null(t));
  for (const auto& [name, value] : attributes) all.insert_or_assign(name, value);
  return tf::Value::ObjectVal(std::move(all));
}

// The outcome of one Terraform step: the state it leaves and its diagnostics.
struct Step {
  // After a failed plan or a read that returned no state, this is the state the caller passed in.
  tf::Value state;
  tf::Diagnostics diags;
};

// Takes Terraform's part towards an in-process server. The driver keeps no resource state: a step
// takes the prior state and returns the new one, so a test passes the state of one step on to the
// next. Configure comes before steps whose callbacks need a client.
class LegacyDriver {
 public:
  explicit LegacyDriver(std::map<std::string, std::string> environment = {})
      : environment_(std::move(environment)) {
    legacy::ServerOptions options;
    options.text_log = std::make_shared<plugin::log::TextLogger>(lines_);
    // The lookup captures this, so the driver must stay where it was constructed while the
    // provider may still call it. A name absent from the map reads as unset, whatever the real
    // process environment holds.
    auto env = [this](const std::string& name) -> std::optional<std::string> {
      auto it = environment_.find(name);
      return it == environment_.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // The provider is built twice: the server takes one over, and definition_ stays here as the
    // source of the wire types.
    definition_ = Provider(env);
    server_ = std::make_unique<legacy::Server>(Provider(env), std::move(options));
  }

  legacy::Server& server() { return *server_; }
  // The text log, without line ends.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out = lines_->Lines();
    for (std::string& line : out) {
      // Takes off one line end, so tests can compare whole lines.
      if (!line.empty() && line.back() == '\n') line.pop_back();
    }
    return out;
  }

  tf::Type ProviderType() const { return legacy::ProviderWireSchema(definition_).ObjectType(); }
  tf::Type TypeOf(const std::string& type_name) const {
    // at() throws for a type name the provider does not have, so a typing error in a test shows at
    // once.
    return legacy::ResourceWireSchema(definition_.resources.at(type_name), plugin::server::DescriptionKind::kPlain)
        .ObjectType();
  }

  tf::Diagnostics Configure(const std::map<std::string, tf::Value>& block) {
    const tf::Value config = Object(ProviderType(), block);
    auto validated = server_->ValidateProviderConfig(Wire(config, ProviderType()));
    // A block that fails validation never reaches ConfigureProvider, so the test sees the
    // validation errors alone.
    if (validated.diagnostics.has_error()) return validated.diagnostics;
    return server_->ConfigureProvider("1.9.0", Wire(config, ProviderType()));
  }

  // Plans `config` against `prior` (null: create) and applies the plan.
  Step Apply(const std::string& type_name, const tf::Value& prior, const std::map<std::string, tf::Value>& config) {
    const tf::Type type = TypeOf(type_name);
    tf::Value cfg = Object(type, config);
    // The configuration leaves the computed id null, so an update copies it from the prior state:
    // prior id "editors" with a new description is proposed with id "editors". Other computed
    // attributes are not carried over and stay as the configuration has them.
    tf::Value proposed = prior.is_null() ? cfg : cfg.with_attribute("id", *prior.attribute("id"));
    auto plan = server_->PlanResourceChange({type_name, Wire(prior, type), Wire(proposed, type), Wire(cfg, type), ""});
    // Nothing was applied, so the prior state still stands.
    if (plan.diagnostics.has_error()) return {prior, plan.diagnostics};
    // The planned state and private data go back just as the plan returned them, without being
    // decoded in between.
    auto applied = server_->ApplyResourceChange({type_name, Wire(prior, type), plan.planned_state, Wire(cfg, type),
                                                 plan.planned_private});
    return {FromWire(applied.new_state, type), applied.diagnostics};
  }

  Step Destroy(const std::string& type_name, const tf::Value& prior) {
    const tf::Type type = TypeOf(type_name);
    const tf::Value none = tf::Value::Null(type);
    // A null planned state is how the protocol asks for a destroy. No plan is run first.
    auto applied = server_->ApplyResourceChange({type_name, Wire(prior, type), Wire(none, type), Wire(none, type), ""});
    return {FromWire(applied.new_state, type), applied.diagnostics};
  }

  Step Read(const std::string& type_name, const tf::Value& current, const std::string& private_state = "") {
    const tf::Type type = TypeOf(type_name);
    auto read = server_->ReadResource({type_name, Wire(current, type), private_state});
    if (!read.new_state) return {current, read.diagnostics};  // an error keeps the prior state
    return {FromWire(read.new_state, type), read.diagnostics};
  }

  // Import, then the read Terraform runs after it.
  Step Import(const std::string& type_name, const std::string& id) {
    const tf::Type type = TypeOf(type_name);
    auto imported = server_->ImportResourceState(type_name, id);
    if (imported.diagnostics.has_error() || imported.imported.empty()) return {tf::Value::Null(type), imported.diagnostics};
    // The read follows up the first imported object, together with the private data the import
    // gave it.
    const auto& object = imported.imported.front();
    return Read(type_name, FromWire(object.state, type), object.private_state);
  }

 private:
  // Declared ahead of the provider and the server because the lookup built in the constructor
  // reads it; members are destroyed in reverse order, so it also outlives both.
  std::map<std::string, std::string> environment_;
  std::shared_ptr<plugin::log::MemorySink> lines_ = std::make_shared<plugin::log::MemorySink>();
  legacy::Provider definition_;
  std::unique_ptr<legacy::Server> server_;
};

// A simulator for the test and the JSON-RPC requests it received.
class SimTest : public ::testing::Test {
 protected:
  // Without a simulator the test is skipped, not failed. GTEST_SKIP returns from this function
  // alone, so a fixture that extends SetUp must check for the skip before it uses sim_.
  void SetUp() override {
    std::string why;
    sim_ = freeipa::testing::SimProcess::Start(&why);
    if (!sim_) GTEST_SKIP() << why;
  }

  // The provider block that reaches the simulator (whose certificate is not
  // among the system's roots, hence insecure).
  std::map<std::string, tf::Value> Block() const {
    return {{"host", S(sim_->host())}, {"username", S("admin")}, {"password", S("Secret123")}, {"insecure", B(true)}};
  }

  // Every logged request to `path`, with the JSON-RPC bodies parsed.
  std::vector<freeipa::Json> Requests(const std::string& path = "/ipa/session/json") const {
    std::vector<freeipa::Json> out;
    auto log = freeipa::Json::Parse(sim_->Get("/_sim/log"));
    // An unreadable log gives the same empty list as a log without requests.
    if (!log.ok() || log->kind() != freeipa::Json::Kind::kArray) return out;
    for (const freeipa::Json& r : log->as_array()) {
      if (r.as_object().at("path").as_string() != path) continue;
      // Other paths need not carry JSON bodies, so their log entries are returned whole.
      if (path != "/ipa/session/json") {
        out.push_back(r);
        continue;
      }
      // The log holds the body as text, which takes a second parse. A body that is not JSON is
      // left out.
      auto body = freeipa::Json::Parse(r.as_object().at("body").as_string());
      if (body.ok()) out.push_back(*body);
    }
    return out;
  }
  // The method names follow the order of the log, so a test can compare the whole sequence of
  // calls.
  std::vector<std::string> Methods() const {
    std::vector<std::string> out;
    for (const auto& r : Requests()) out.push_back(r.as_object().at("method").as_string());
    return out;
  }
  // The keyword options of the last request for `method`; null when none.
  freeipa::Json LastOptions(const std::string& method) const {
    freeipa::Json last;
    for (const auto& r : Requests()) {
      // params holds the positional arguments and then the options: [["editors"], {"description":
      // "x"}] gives {"description": "x"}. A later match replaces an earlier one.
      if (r.as_object().at("method").as_string() == method) last = r.as_object().at("params").as_array().at(1);
    }
    return last;
  }
  // Called between steps, it limits what Requests and Methods return to what is sent afterwards.
  void ClearLog() const { sim_->Post("/_sim/log/clear"); }

  std::unique_ptr<freeipa::testing::SimProcess> sim_;
};

}  // namespace quillmoss::legacyipa::testing
