// The import mark in the private state Terraform keeps for a resource. An
// import leaves the legacy SDK's ".import_before_read", which the next read
// takes out; the read puts "imported" in its place, which plans carry and
// the first create or update that succeeds drops.
#pragma once

#include <string>

#include "plugin/result/result.h"
#include "plugin/value/value.h"

namespace legacy {

struct ImportMark {
  bool imported = false;
  bool before_read = false;  // the import's own marker: this is the read that follows it
};

// The mark in the private bytes; bytes that are not JSON are an error, a
// JSON value that is no object holds no mark.
tf::Result<ImportMark> ReadImportMark(const std::string& private_state);

// A read's private state: the request's without the import's marker, with
// "imported" while the mark holds; empty when nothing is left.
tf::Result<std::string> PrivateAfterRead(const std::string& private_state);

// A plan's private state when it has changes: the SDK's shim, and the mark
// when the prior private state held it.
std::string PlannedPrivate(const ImportMark& prior);

}  // namespace legacy
