// Test support for providers built on the framework: runs one resource or
// data-source operation in process as the framework's server would, and
// keeps the log lines it wrote.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugin/framework/data_source.h"
#include "plugin/framework/resource.h"
#include "plugin/log/sink.h"

namespace fw::testing {

using Attrs = std::map<std::string, tf::Value>;

// An attribute of an object value in its text form; "<absent>" when the
// object has no such attribute or is null.
std::string Text(const tf::Value& object, const std::string& attribute);

// An object of `schema`: the given attributes, every other null. A name the
// schema does not hold fails the test.
tf::Value ObjectOf(const Schema& schema, const Attrs& attrs);

struct Outcome {
  tf::Value state;  // null when the operation left no state
  tf::Diagnostics diags;
  PrivateState private_state;  // what the operation leaves for the next call

  // "summary: detail" of each diagnostic, for messages and matching.
  std::vector<std::string> Lines() const;
  std::string Text(const std::string& attribute) const { return testing::Text(state, attribute); }
};

// What the two drivers share: the schema, the context and its log.
class Driver {
 public:
  const Schema& schema() const { return schema_; }
  tf::Value Object(const Attrs& attrs) const { return ObjectOf(schema_, attrs); }
  tf::Value Null() const { return tf::Value::Null(schema_.ObjectType()); }

  std::vector<std::string> LogLines() const { return sink_->Lines(); }
  // The lines, each ended by "\n".
  std::string Log() const;

 protected:
  Driver();
  Data MakeData(Data::Kind kind, const tf::Value& v) const { return Data(kind, schema_.ObjectType(), v); }

  std::shared_ptr<plugin::log::MemorySink> sink_;
  Context ctx_;
  Schema schema_;
};

class ResourceDriver : public Driver {
 public:
  explicit ResourceDriver(std::unique_ptr<Resource> resource);

  Resource& resource() { return *resource_; }

  // Hands the resource the provider's data, as the server does before any
  // operation.
  tf::Diagnostics Configure(std::any provider_data);

  // Each takes the private state the previous call left (an import's, say).
  Outcome Create(const tf::Value& plan, const PrivateState& private_state = {});
  Outcome Create(const Attrs& plan) { return Create(Object(plan)); }
  Outcome Read(const tf::Value& state, const PrivateState& private_state = {});
  // `plan` as the whole planned object (unknowns included, as the
  // framework plans computed attributes).
  Outcome Update(const tf::Value& plan, const tf::Value& state, const PrivateState& private_state = {});
  // The state is null after a delete without errors, as the server leaves it.
  Outcome Delete(const tf::Value& state, const PrivateState& private_state = {});
  Outcome Import(const std::string& id);
  // The plan that ModifyPlan leaves; `state` null on create, `plan` and
  // `config` null on destroy.
  Outcome ModifyPlan(const tf::Value& config, const tf::Value& plan, const tf::Value& state,
                     const PrivateState& private_state = {});
  // The resource's configuration validators, then its ValidateConfig.
  tf::Diagnostics Validate(const tf::Value& config);
  tf::Diagnostics Validate(const Attrs& config) { return Validate(Object(config)); }
  // `prior` read with the upgrader's own schema, as the framework does.
  Outcome Upgrade(int64_t version, const Attrs& prior);

 private:
  std::unique_ptr<Resource> resource_;
};

class DataSourceDriver : public Driver {
 public:
  explicit DataSourceDriver(std::unique_ptr<DataSource> source);

  tf::Diagnostics Configure(std::any provider_data);
  Outcome Read(const Attrs& config);

 private:
  std::unique_ptr<DataSource> source_;
};

}  // namespace fw::testing
