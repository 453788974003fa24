// A small provider for the toolkit's tests: one resource type,
// "test_thing", whose callbacks do what each test asks of them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "plugin/legacy/server.h"
#include "plugin/log/sink.h"
#include "plugin/value/testing/test_values.h"

namespace legacy::testing {

// What the test's callbacks do; unset ones succeed doing nothing, except
// create, which sets the identifier to "name".
struct Behaviour {
  std::function<tf::Diagnostics(ResourceData&)> create, read, update, destroy, change_in_place;
  std::string meta_seen;  // the meta the last read got, "<none>" before configure
};

// Attributes: "name" (required, forces new unless it is the identifier
// followed by a dot), "description", "enabled",
// "size", "tags" (list), "mode" (default "auto"), "user" and "group"
// (conflicting), "pending" (computed, cleared at plan).
AttributeMap ThingSchema();
Provider TestProvider(std::shared_ptr<Behaviour> behaviour, AttributeMap provider_schema = {});

struct Fixture {
  explicit Fixture(AttributeMap provider_schema = {});
  // The thing without an update: a change it makes in place runs
  // Behaviour::change_in_place.
  static Fixture WithoutUpdate();
  std::shared_ptr<Behaviour> behaviour = std::make_shared<Behaviour>();
  std::shared_ptr<plugin::log::MemorySink> lines = std::make_shared<plugin::log::MemorySink>();
  std::unique_ptr<Server> server;
};

tf::Type ThingType();
// A "test_thing" object: the given attributes, every other one null.
tf::Value Thing(std::map<std::string, tf::Value> attributes);
using tf::testing::B;
using tf::testing::L;
using tf::testing::N;
using tf::testing::S;
tf::Value NullOf(const std::string& attribute);
tf::Value Unknown(const std::string& attribute);

plugin::server::OptionalValue Wire(const tf::Value& v, const tf::Type& type = ThingType());
tf::Value FromWire(const plugin::server::OptionalValue& v, const tf::Type& type = ThingType());

}  // namespace legacy::testing
