/*
 * Reads the arguments in one pass and hands back a CommandLine, without printing or exiting
 * itself. Each flag is split into minuses, name and optional value; help and the first error
 * return at once with exit_status and message filled in. A caller therefore looks at exit_status
 * before it uses debug.
 */
#include "plugin/transport/flags.h"

#include <cstdio>

#include "plugin/strconv/parse_bool.h"

namespace plugin {
namespace {

constexpr std::string_view kDebugUsage = "set to true to run the provider with support for debuggers";

std::string Usage(std::string_view program) {
  std::string usage = "Usage of " + std::string(program) + ":\n";
  usage += "  -debug\n    \t" + std::string(kDebugUsage) + "\n";
  return usage;
}

// Go's %q for the texts a command line holds.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up compare above 0x20 and pass through unchanged instead of
  // being escaped as control characters.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
          out += escaped;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

}  // namespace

CommandLine ParseCommandLine(std::string_view program, std::span<const std::string_view> args) {
  CommandLine result;
  auto fail = [&](std::string complaint) {
    result.exit_status = 2;
    result.message = complaint + "\n" + Usage(program);
    return result;
  };

  for (std::string_view arg : args) {
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t minuses = arg[1] == '-' ? 2 : 1;
    if (arg == "--") break;
    std::string_view name = arg.substr(minuses);
    // With two minuses gone, "---debug" leaves "-debug", and "-=x" leaves "=x"; neither is a name.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail("bad flag syntax: " + std::string(arg));
    }
    std::optional<std::string_view> value;
    if (size_t equals = name.find('=', 1); equals != std::string_view::npos) {
      // Taken before name is cut, since equals is a position in the uncut name: "debug=1" gives
      // value "1", then name "debug".
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    if (name != "debug") {
      if (name == "help" || name == "h") {
        result.exit_status = 0;
        result.message = Usage(program);
        return result;
      }
      return fail("flag provided but not defined: -" + std::string(name));
    }
    if (!value) {
      result.debug = true;
      continue;
    }
    std::optional<bool> parsed = strconv::ParseBool(*value);
    if (!parsed) return fail("invalid boolean value " + Quote(*value) + " for -debug: parse error");
    // The last flag wins: "-debug -debug=false" ends with false.
    result.debug = *parsed;
  }
  return result;
}

}  // namespace plugin
