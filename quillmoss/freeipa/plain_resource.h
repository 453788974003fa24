// The legacy resources that are a name and a description: host groups, sudo
// commands and sudo command groups. Each is a row of texts and four small
// command calls; the callbacks are shared.
#pragma once

#include <any>
#include <optional>
#include <string>

#include "freeipa/client.h"
#include "plugin/legacy/resource_data.h"
#include "plugin/legacy/schema.h"

namespace quillmoss::legacyipa {

// What a show gives: the name the entry carries, and its description.
struct PlainEntry {
  std::string name;
  std::optional<std::string> description;
};

// The four FreeIPA commands of one object kind, reduced to what the
// callbacks need.
struct PlainCommands {
  ::freeipa::Status (*add)(const ::freeipa::Client&, const std::string& name, const std::string* description);
  ::freeipa::Result<PlainEntry> (*show)(const ::freeipa::Client&, const std::string& name);
  ::freeipa::Status (*mod)(const ::freeipa::Client&, const std::string& name, const std::string& description);
  ::freeipa::Status (*del)(const ::freeipa::Client&, const std::string& name);
};

struct PlainType {
  const char* words;       // "sudo command": in log lines and failure summaries
  const char* read_words;  // the read failure's own spelling
  const char* ipa_object;  // "host group": as FreeIPA's own messages name it
  const char* not_found;   // the log line of an object gone on the server
  const char* name_description;
  const char* description_description;
  PlainCommands commands;
  // FreeIPA stores the name lower-cased: a change of its case alone keeps
  // the object (a sudo command's name keeps its case).
  bool name_ignores_case = false;
};

tf::Diagnostics PlainCreate(const PlainType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                            const std::any& meta);
tf::Diagnostics PlainRead(const PlainType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                          const std::any& meta);
tf::Diagnostics PlainUpdate(const PlainType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                            const std::any& meta);
tf::Diagnostics PlainDelete(const PlainType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                            const std::any& meta);

// "name" (required, forces replacement) and "description", the given
// callbacks and the pass-through importer.
legacy::Resource PlainResource(const PlainType& type, legacy::Callback create, legacy::Callback read,
                               legacy::Callback update, legacy::Callback destroy);

// The object's name: "name" when set, else the identifier (after an import);
// an import's record gets its "name" from the identifier.
std::string NameFromIdentifier(legacy::ResourceData& d, const char* key = "name");

}  // namespace quillmoss::legacyipa
