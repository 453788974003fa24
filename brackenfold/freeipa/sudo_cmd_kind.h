// The sudo command and the sudo command group are one resource: a name and
// a description, kept by four commands. A kind holds what differs: the
// commands, the words in texts and logs, and the schema's descriptions.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "freeipa/client.h"
#include "plugin/framework/resource.h"

namespace brackenfold {

// What a read needs from the show command.
struct SudoCmdShown {
  std::string name;
  std::optional<std::string> description;
  std::string entity_text;  // the entity's log text
};

// What the add and the modify send beside the name.
struct SudoCmdArgs {
  std::optional<std::string> description;
};

struct SudoCmdKind {
  const char* suffix;         // "_sudo_cmd"
  const char* object;         // "sudo command", in messages
  const char* Object;         // "Sudo command", where a message begins with it
  const char* resource_text;  // the schema's descriptions
  const char* name_text;
  const char* description_text;
  // FreeIPA stores the name lower-cased (command groups; a command's path
  // keeps its case): a configured name differing only in case is the same.
  bool lower_cased_name = false;

  std::function<freeipa::Status(const freeipa::Client&, const std::string& name, const SudoCmdArgs&)> add;
  std::function<freeipa::Result<SudoCmdShown>(const freeipa::Client&, const std::string& name)> show;
  std::function<freeipa::Status(const freeipa::Client&, const std::string& name, const SudoCmdArgs&)> mod;
  std::function<freeipa::Status(const freeipa::Client&, const std::string& name)> del;
};

std::unique_ptr<fw::Resource> NewSudoCmdKindResource(const SudoCmdKind& kind);

}  // namespace brackenfold
