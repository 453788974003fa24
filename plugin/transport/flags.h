// The plug-in's command line: one boolean flag, "debug", read the way Go's
// flag package reads it, since operators and tooling call providers that way.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plugin {

struct CommandLine {
  bool debug = false;
  // Set when the program must end now: 0 after a help request, 2 after a
  // malformed command line.
  std::optional<int> exit_status;
  // What to write on stderr before ending (the complaint and the usage text).
  std::string message;
};

// `args` are the arguments after the program name; `program` names the
// program in the usage text. Parsing stops at the first argument that is not
// a flag and after "--".
CommandLine ParseCommandLine(std::string_view program, std::span<const std::string_view> args);

}  // namespace plugin
