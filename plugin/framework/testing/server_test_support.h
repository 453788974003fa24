// A provider with one resource whose schema and operations each test sets,
// and helpers to pass values through the server as the wire does.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "plugin/framework/server.h"
#include "plugin/value/msgpack_codec.h"

namespace fw::testing {

// What one resource type does; unset operations do nothing.
struct Hooks {
  Schema schema;
  std::vector<ConfigValidatorPtr> validators;
  std::function<void(const ConfigureRequest&, ConfigureResponse&)> configure;
  std::function<void(const ValidateConfigRequest&, ValidateConfigResponse&)> validate;
  std::function<void(const ModifyPlanRequest&, ModifyPlanResponse&)> modify_plan;
  std::function<void(const CreateRequest&, CreateResponse&)> create;
  std::function<void(const ReadRequest&, ReadResponse&)> read;
  std::function<void(const UpdateRequest&, UpdateResponse&)> update;
  std::function<void(const DeleteRequest&, DeleteResponse&)> del;
  // Set to make the resource importable.
  std::function<void(const ImportStateRequest&, ImportStateResponse&)> import;
  // Set to make the resource upgradable.
  std::function<std::map<int64_t, StateUpgrader>()> upgraders;
  // How often the provider was asked for its resource list.
  mutable std::atomic<int> resource_lists{0};
};

// The provider "p" with the resource "p_r" (and the data source "p_d" with
// the same hooks' schema).
std::shared_ptr<Provider> MakeProvider(std::shared_ptr<const Hooks> hooks, Schema provider_schema = {});

inline OptionalValue Wire(const tf::Value& v) {
  auto bytes = tf::EncodeMsgpack(v, v.type());
  EXPECT_TRUE(bytes.ok()) << bytes.error().to_string();
  return DynamicValue{bytes.ok() ? *bytes : "", {}};
}

inline tf::Value FromWire(const OptionalValue& v, const tf::Type& type) {
  if (!v) return tf::Value();
  auto decoded = tf::DecodeMsgpack(v->msgpack, type);
  EXPECT_TRUE(decoded.ok()) << decoded.error().to_string();
  return decoded.ok() ? *decoded : tf::Value();
}

// An object of `schema` with the given attributes and every other null.
tf::Value Object(const Schema& schema, std::map<std::string, tf::Value> attributes);

inline tf::Value Str(std::string s) { return tf::Value::StringVal(std::move(s)); }
inline tf::Value Num(int64_t n) { return tf::Value::NumberVal(tf::Number(n)); }

// "summary" lines of the diagnostics, "summary @path" when bound.
std::vector<std::string> Summaries(const tf::Diagnostics& diags);

}  // namespace fw::testing
