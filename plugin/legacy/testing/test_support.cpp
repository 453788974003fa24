/*
 * Builds an in-process server around one test resource whose callbacks forward to a Behaviour
 * shared with the test, and makes values of that resource's type, in wire form or decoded. A
 * fixture holds the server, the behaviour and the logged lines. Because callbacks look the
 * behaviour up at each call, a test can set its functions after the server exists.
 */
#include "plugin/legacy/testing/test_support.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "plugin/legacy/resource_data.h"
#include "plugin/legacy/shim.h"

namespace legacy::testing {

AttributeMap ThingSchema() {
  AttributeMap m;
  m["name"] = {.type = ValueType::kString, .required = true, .force_new = true, .description = "Name",
               .same_object = [](const ResourceData& d) { return d.Get("name").as_string() == d.Id() + "."; }};
  m["description"] = {.type = ValueType::kString, .optional = true};
  m["enabled"] = {.type = ValueType::kBool, .optional = true};
  m["size"] = {.type = ValueType::kInt, .optional = true};
  m["tags"] = {.type = ValueType::kStringList, .optional = true};
  // The server stores the mode in capitals.
  m["mode"] = {.type = ValueType::kString, .optional = true, .default_value = "auto",
               .same_value = [](const std::string& state, const std::string& configured) {
                 // Both ends are given, so the lengths must agree too: "AUTO" equals "auto", while
                 // "auto" and "automatic" differ.
                 return std::equal(state.begin(), state.end(), configured.begin(), configured.end(),
                                   [](char a, char b) { return std::toupper(a) == std::toupper(b); });
               }};
  // The server requires an owner, and keeps a thing's serial itself.
  m["owner"] = {.type = ValueType::kString, .optional = true, .kept_when_removed = true};
  m["serial"] = {.type = ValueType::kInt, .optional = true, .kept_when_removed = true,
                 .refused_when_sent = "the server keeps the serial"};
  // Each side names the other because validation reads an attribute's own conflicts_with; setting
  // both to known values gives an error at each.
  m["user"] = {.type = ValueType::kString, .optional = true, .conflicts_with = {"group"}};
  m["group"] = {.type = ValueType::kString, .optional = true, .conflicts_with = {"user"}};
  // What the last read found left to do on the server.
  m["pending"] = {.type = ValueType::kStringList, .computed = true, .cleared_at_plan = true};
  return m;
}

Provider TestProvider(std::shared_ptr<Behaviour> behaviour, AttributeMap provider_schema) {
  // Looks the member up when the callback runs. The wrapper itself is callable even while the
  // member is unset, and then returns no diagnostics.
  auto call = [behaviour](auto member) -> Callback {
    return [behaviour, member](const Context&, ResourceData& d, const std::any&) {
      const auto& f = (*behaviour).*member;
      return f ? f(d) : tf::Diagnostics();
    };
  };
  Resource thing;
  thing.schema = ThingSchema();
  thing.create = [behaviour](const Context&, ResourceData& d, const std::any&) {
    if (behaviour->create) return behaviour->create(d);
    d.SetId(d.Get("name").as_string());
    return tf::Diagnostics();
  };
  thing.read = [behaviour](const Context&, ResourceData& d, const std::any& meta) {
    // Recorded before the test's own read runs. The cast needs the std::string that configure
    // below returns; another type would throw std::bad_any_cast.
    behaviour->meta_seen = meta.has_value() ? std::any_cast<std::string>(meta) : "<none>";
    return behaviour->read ? behaviour->read(d) : tf::Diagnostics();
  };
  thing.update = call(&Behaviour::update);
  thing.destroy = call(&Behaviour::destroy);
  thing.change_in_place = call(&Behaviour::change_in_place);
  thing.importer = PassthroughImporter();
  Provider p;
  p.schema = std::move(provider_schema);
  p.resources.emplace("test_thing", std::move(thing));
  p.configure = [](ResourceData& d) -> tf::Result<std::any> {
    if (d.Get("host").as_string() == "refuse") return tf::Error("cannot configure");
    return std::any(d.Get("host").as_string());
  };
  return p;
}

Fixture::Fixture(AttributeMap provider_schema) {
  ServerOptions options;
  options.text_log = std::make_shared<plugin::log::TextLogger>(lines);
  server = std::make_unique<Server>(TestProvider(behaviour, std::move(provider_schema)), std::move(options));
}

Fixture Fixture::WithoutUpdate() {
  Fixture f;
  Provider p = TestProvider(f.behaviour);
  // Leaving Behaviour::update unset would not do, since its wrapper stays callable; the resource's
  // own update is emptied before the provider moves into the server. The new server shares f's
  // behaviour and lines, so the test still steers and observes it through the fixture.
  p.resources.at("test_thing").update = nullptr;
  ServerOptions options;
  options.text_log = std::make_shared<plugin::log::TextLogger>(f.lines);
  f.server = std::make_unique<Server>(std::move(p), std::move(options));
  return f;
}

tf::Type ThingType() {
  // Taken from the wire schema rather than ThingSchema, so the type also has the implicit "id".
  plugin::server::Schema s = ResourceWireSchema(TestProvider(std::make_shared<Behaviour>()).resources.at("test_thing"),
                                                plugin::server::DescriptionKind::kPlain);
  return s.ObjectType();
}

// Attributes are set one by one on a null object, so an empty map gives the null value itself.
tf::Value Thing(std::map<std::string, tf::Value> attributes) {
  tf::Value v = tf::Value::Null(ThingType());
  for (auto& [name, value] : attributes) v = v.with_attribute(name, value);
  return v;
}

// The attribute must be one of the type's: the lookup's result is dereferenced directly.
tf::Value NullOf(const std::string& attribute) { return tf::Value::Null(*ThingType().attribute_type(attribute)); }
tf::Value Unknown(const std::string& attribute) { return tf::Value::Unknown(*ThingType().attribute_type(attribute)); }

plugin::server::OptionalValue Wire(const tf::Value& v, const tf::Type& type) {
  auto e = EncodeDynamic(v, type);
  if (!e.ok()) throw std::runtime_error(e.error().to_string());
  return *e;
}

tf::Value FromWire(const plugin::server::OptionalValue& v, const tf::Type& type) {
  auto d = DecodeDynamic(v, type);
  if (!d.ok()) throw std::runtime_error(d.error().to_string());
  return *d;
}

}  // namespace legacy::testing
