#include "testing/cli/secret_types.h"

namespace cli {

namespace {

std::string Preamble(const std::string& source, const std::string& provider_body) {
  return "terraform {\n  required_providers {\n    freeipa = {\n      source = \"" + source +
         "\"\n    }\n  }\n}\n\nprovider \"freeipa\" {\n" + provider_body + "}\n";
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Both programs' users.
std::string UserBody(const std::string& uid, bool) {
  return "  first_name = \"Ann\"\n  last_name  = \"Lee\"\n  name       = " + Quoted(uid) + "\n";
}

// The address is the simulator's to accept: it has no DNS.
std::string BrackenfoldHost(const std::string& fqdn, bool) {
  return "  name       = " + Quoted(fqdn) + "\n  ip_address = \"192.0.2.10\"\n";
}

// "force" is sent by the add only: an import leaves it out.
std::string QuillmossHost(const std::string& fqdn, bool creates) {
  return "  fqdn = " + Quoted(fqdn) + "\n" + (creates ? "  force = true\n" : "");
}

}  // namespace

std::string Program::Blocker(const std::string& name, int order) const {
  return "resource \"freeipa_sudo_rule\" \"blocker\" {\n  name  = " + Quoted(name) +
         "\n  order = " + std::to_string(order) + "\n}\n";
}

const Program& Brackenfold() {
  static const Program p{.name = "brackenfold", .tag = "bf", .preamble = Preamble("orlenbay/freeipa", ""),
                         .taken_order = 710};
  return p;
}

const Program& Quillmoss() {
  // Its framework half has no CA setting.
  static const Program p{.name = "quillmoss", .tag = "qm",
                         .preamble = Preamble("tarnwick/freeipa", "  insecure = true\n"), .taken_order = 720};
  return p;
}

std::vector<SecretType> SecretTypes(const Program& program) {
  const bool bf = &program == &Brackenfold();
  // quillmoss's user is of its legacy half, its host of the framework half.
  const auto host_body = bf ? BrackenfoldHost : QuillmossHost;
  return {
      {.program = &program, .type = "freeipa_user", .family = "user", .attribute = "userpassword",
       .framework = bf, .local = "pw", .body = UserBody},
      {.program = &program, .type = "freeipa_user", .family = "user", .attribute = "random_password",
       .random = true, .framework = bf, .local = "rnd", .body = UserBody},
      {.program = &program, .type = "freeipa_host", .family = "host", .attribute = "userpassword",
       .local = "pw", .body = host_body},
      {.program = &program, .type = "freeipa_host", .family = "host", .attribute = bf ? "random_password" : "random",
       .random = true, .local = "rnd", .body = host_body},
  };
}

}  // namespace cli
