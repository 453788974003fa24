// Writing an import mark as the previous release left it into the private
// state of one resource instance in a Terraform state file, so that a run
// can start from a state that release wrote.
#pragma once

#include <string>

namespace cli {

// The mark under `key` with the JSON `value`. The framework keeps each
// private value as base64 of its JSON under its key; the legacy toolkit
// keeps one plain JSON object.
struct ImportMark {
  bool framework = true;
  std::string key;
  std::string value;
};

// Puts `mark` into the private state of TYPE.NAME's instance in the state
// file at `path`, in place of any mark there; false with `why` when the
// state does not read or holds no such resource.
bool WriteImportMark(const std::string& path, const std::string& addr, const ImportMark& mark, std::string* why);

}  // namespace cli
