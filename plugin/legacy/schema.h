// What a legacy provider is made of: attribute maps, resources with their
// callbacks, and the provider with its configure function. A resource reads
// as a table of attributes plus four callbacks.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "plugin/legacy/field_value.h"
#include "plugin/log/level.h"
#include "plugin/log/text_logger.h"
#include "plugin/server/schema.h"
#include "plugin/value/diagnostics.h"

namespace legacy {

class ResourceData;
struct Context;

// Asked when an attribute is null; a nil FieldValue means "no default".
using DefaultFunc = std::function<tf::Result<FieldValue>()>;

// The variable's text when it is set and not empty, else `fallback`.
DefaultFunc EnvDefault(std::string variable, FieldValue fallback,
                       plugin::log::EnvLookup env = plugin::log::ProcessEnvironment());

// What the server makes of a force_new value a plan changes
// (Attribute::same_on_server).
enum class OnServer {
  kAnotherObject,  // the change replaces the object
  // The object the state names, and nothing on the server hangs on the
  // spelling: no change, the state keeps its value and nothing is sent.
  kSameObject,
  // The object the state names, and the server holds something under one
  // of the two spellings: changed in place (the resource's change_in_place), and
  // the state takes the configured spelling.
  kSameRespelled,
};

struct Attribute {
  ValueType type = ValueType::kString;
  bool required = false;
  bool optional = false;
  // Neither required nor optional: only the callbacks set it, and a
  // configuration that does is refused. A create plans it unknown, a
  // change keeps the prior state's.
  bool computed = false;
  // For a computed list of strings that a read fills with what is left to
  // do on the server: every plan of an existing object empties a non-empty
  // one to null, so that a refresh that filled it plans a change in place;
  // a create plans it null.
  bool cleared_at_plan = false;
  bool force_new = false;
  bool sensitive = false;
  std::string description;
  FieldValue default_value;  // nil: no static default
  DefaultFunc default_func;
  std::vector<std::string> conflicts_with;
  // A group of attributes (this one among them) of which the configuration
  // must set at least one; a group is checked once, however many of its
  // attributes name it.
  std::vector<std::string> at_least_one_of;
  // Checks a wholly known, non-null configured value; each text returned is
  // one error on this attribute.
  std::function<std::vector<std::string>(const tf::Value&)> validate;
  std::string deprecated;  // a deprecation message marks it deprecated
  // Asked when a plan changes this force_new attribute of an existing
  // object, with the record as the update would see it: true when the new
  // value names the same object (another spelling), which then changes in
  // place instead of being replaced.
  std::function<bool(const ResourceData&)> same_object;
  // For a force_new attribute whose change same_object did not keep: asked
  // when planning an existing object, with a callback's context and meta,
  // whether the server takes the configured value for the object the state
  // names (a name only the server resolves), and whether the spelling
  // matters there (OnServer). An error in `diags` fails the plan rather
  // than planning a replacement on a guess.
  std::function<OnServer(const Context&, const ResourceData&, const std::any& meta, tf::Diagnostics& diags)>
      same_on_server;
  // For a kString attribute whose server keeps a form of its own: asked
  // when the state and the configuration hold different non-empty texts,
  // true when the server takes them as one value. The plan then keeps the
  // state's text and sends nothing.
  std::function<bool(const std::string& state, const std::string& configured)> same_value;
  // Left out of the configuration or set to its zero ("", 0, an empty
  // list), the attribute keeps the state's value: the resource sends no
  // removal of it (FreeIPA requires it or cannot clear it), so a plan that
  // showed one would not be carried out.
  bool kept_when_removed = false;
  // Why the server takes no value of this attribute (it keeps the
  // attribute itself): a plan that would send one, a create that sets it to
  // other than its zero or a change to it, is refused with this text.
  std::string refused_when_sent;
};
using AttributeMap = std::map<std::string, Attribute>;
using AttributeNames = std::set<std::string>;

// What every callback gets besides its record: when to give up, and the
// standard text logger for "[DEBUG] ..." lines.
struct Context {
  std::chrono::steady_clock::time_point deadline;
  const plugin::log::TextLogger& log;
};

// `meta` is what the configure function returned; empty before configure.
using Callback = std::function<tf::Diagnostics(const Context&, ResourceData&, const std::any& meta)>;
using ConfigureFunc = std::function<tf::Result<std::any>(ResourceData&)>;

// Import only passes the given identifier through; the read that follows
// fills the rest. `check`, when given, sees the identifier first and
// refuses it with a text that names the form expected, before anything is
// stored or sent.
struct Importer {
  std::function<std::optional<std::string>(const std::string& id)> check;
};
inline Importer PassthroughImporter() { return {}; }
inline Importer PassthroughImporter(std::function<std::optional<std::string>(const std::string& id)> check) {
  return {std::move(check)};
}

struct Resource {
  AttributeMap schema;
  // update may be empty: every configurable attribute then forces new.
  Callback create, read, update, destroy;
  // For a resource without update: run for a change made in place, one
  // that only respells force_new values as the same object (same_object,
  // same_on_server) or clears cleared_at_plan attributes, for what the
  // spelling that leaves holds on the server or what is left to do there
  // (GetChange of a cleared attribute gives what the refresh found, and the
  // planned null). May be empty: then nothing is sent. The state takes the
  // planned values, and what the callback Sets.
  Callback change_in_place;
  std::optional<Importer> importer;
};

struct Provider {
  AttributeMap schema;
  std::map<std::string, Resource> resources;
  ConfigureFunc configure;
  // Runs at StopProvider (Terraform was interrupted): work in flight should
  // end soon. May be empty.
  std::function<void()> stop;
  // One kind for every description the provider serves.
  plugin::server::DescriptionKind description_kind = plugin::server::DescriptionKind::kPlain;
};

// The wire schemas: attributes sorted by name; resources get the implicit
// "id" unless they define one.
plugin::server::Schema ProviderWireSchema(const Provider& provider);
plugin::server::Schema ResourceWireSchema(const Resource& resource, plugin::server::DescriptionKind kind);

}  // namespace legacy
