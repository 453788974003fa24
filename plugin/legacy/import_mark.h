// The import mark in the private state Terraform keeps for a resource. It
// lasts one apply run: an import leaves the legacy SDK's
// ".import_before_read"; the read that follows it in the import puts
// "imported" in its place; the next read (the refresh of the first run
// after the import) turns that into "import_first_run", which that run's
// plan and apply still carry; a read that finds "import_first_run" drops
// it, and so does a create or update that succeeds. A plan-only run's
// refresh is not kept, so the next apply run still finds "imported".
#pragma once

#include <string>

#include "plugin/result/result.h"
#include "plugin/value/value.h"

namespace legacy {

struct ImportMark {
  bool imported = false;     // the mark holds for the callbacks of this call
  bool before_read = false;  // the import's own marker: this is the read that follows it
  bool first_run = false;    // the first run after the import: its refresh already went by
};

// The mark in the private bytes; bytes that are not JSON are an error, a
// JSON value that is no object holds no mark.
tf::Result<ImportMark> ReadImportMark(const std::string& private_state);

// What a read sees of the mark: the mark in `private_state`, except that a
// read finding "import_first_run" ends it.
tf::Result<ImportMark> ImportMarkForRead(const std::string& private_state);

// A read's private state: the request's, with the mark moved one stage on
// (the import's marker becomes "imported", "imported" becomes
// "import_first_run", which goes); empty when nothing is left.
tf::Result<std::string> PrivateAfterRead(const std::string& private_state);

// A plan's private state when it has changes: the SDK's shim, and the mark
// at its stage when the prior private state held it.
std::string PlannedPrivate(const ImportMark& prior);

}  // namespace legacy
