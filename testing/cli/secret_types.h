// Every resource type of both programs that takes a secret, one entry per
// secret attribute, with what a configuration of it looks like.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct Program {
  std::string name;        // "brackenfold"
  std::string tag;         // short, for object names: "bf"
  std::string preamble;    // required_providers and the provider block
  int taken_order = 0;     // a sudo rule order the simulator holds (see Blocker)
  std::string Blocker(const std::string& name, int order) const;
};

struct SecretType {
  const Program* program = nullptr;
  std::string type;       // "freeipa_user"
  std::string family;     // FreeIPA's object: "user" or "host"
  std::string attribute;  // the configured secret
  bool random = false;    // a generated password, turned on by `true`
  bool framework = true;  // how its private state keeps the import mark
  std::string local;      // the resource's name in a folder
  // The block's attributes other than the secret for the entry `object`;
  // `creates`: the block must also create it.
  std::string (*body)(const std::string& object, bool creates) = nullptr;

  std::string Row() const { return program->name + "_" + type + "_" + attribute; }
};

const Program& Brackenfold();
const Program& Quillmoss();

// The types of `program` that take a secret.
std::vector<SecretType> SecretTypes(const Program& program);

}  // namespace cli
