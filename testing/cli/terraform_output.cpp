/*
 * Picks error blocks and planned changes out of Terraform's printed text, line by line, and tells
 * from the progress lines whether a failed run had begun a change. The patterns expect plain text,
 * so the run needs -no-color.
 */
#include "testing/cli/terraform_output.h"

#include <regex>
#include <sstream>

namespace cli {

std::vector<Diagnostic> Errors(const std::string& output) {
  // The comma must follow TYPE.NAME directly, so an indexed, module or data source address leaves
  // `address` empty.
  static const std::regex with(R"(^\s*with ([A-Za-z0-9_]+\.[A-Za-z0-9_]+),)");
  static const std::regex on(R"(^\s*on main\.tf line ([0-9]+))");
  std::vector<Diagnostic> errors;
  std::istringstream lines(output);
  bool in_error = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Error: ", 0) == 0) {
      errors.push_back({line + "\n"});
      in_error = true;
      continue;
    }
    // A warning ends the error block. Other lines, blank ones included, stay with the last error.
    if (line.rfind("Warning: ", 0) == 0) in_error = false;
    if (!in_error) continue;
    Diagnostic& d = errors.back();
    d.text += line + "\n";
    std::smatch m;
    if (d.address.empty() && std::regex_search(line, m, with)) d.address = m[1];
    if (d.line == 0 && std::regex_search(line, m, on)) d.line = std::stoi(m[1]);
  }
  return errors;
}

std::vector<std::string> PlannedChanges(const std::string& output) {
  // "# freeipa_user.u (deposed object 1a2b3c4d) will be destroyed" yields "freeipa_user.u
  // deposed". Notes such as "has changed" do not match.
  static const std::regex change(R"(^\s*# ([A-Za-z0-9_]+\.[A-Za-z0-9_]+)( \(deposed object [0-9a-f]+\))? (will be|must be|is tainted, so must be))");
  std::vector<std::string> addresses;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, change)) addresses.push_back(m[1].str() + (m[2].matched ? " deposed" : ""));
  }
  return addresses;
}

bool FailedBeforeAnyChange(int code, const std::string& output) {
  if (code == 0) return false;
  // Terraform prints such a line when it starts on an object, so one is enough to rule the run
  // out.
  for (const char* progress : {": Creating...", ": Modifying...", ": Destroying...", ": Importing..."}) {
    if (output.find(progress) != std::string::npos) return false;
  }
  return true;
}

}  // namespace cli
