/*
 * Reads the import mark from a resource's private state and moves it on a stage with each read.
 * ReadImportMark sorts the three keys into flags, and the other functions decide from those flags.
 */
#include "plugin/legacy/import_mark.h"

#include "plugin/legacy/private_state.h"

namespace legacy {

namespace {

constexpr const char* kBeforeRead = ".import_before_read";
constexpr const char* kImported = "imported";
constexpr const char* kFirstRun = "import_first_run";

}  // namespace

tf::Result<ImportMark> ReadImportMark(const std::string& private_state) {
  auto entries = ReadPrivate(private_state);
  if (!entries.ok()) return entries.error();
  ImportMark mark;
  mark.before_read = entries->contains(kBeforeRead);
  // The import's own marker outranks a first-run key found beside it.
  mark.first_run = !mark.before_read && entries->contains(kFirstRun);
  mark.imported = mark.before_read || mark.first_run || entries->contains(kImported);
  return mark;
}

tf::Result<ImportMark> ImportMarkForRead(const std::string& private_state) {
  auto mark = ReadImportMark(private_state);
  if (mark.ok() && mark->first_run) return ImportMark{};
  return mark;
}

tf::Result<std::string> PrivateAfterRead(const std::string& private_state) {
  auto mark = ReadImportMark(private_state);
  auto entries = ReadPrivate(private_state);
  // Both results come from the same bytes, so this check covers mark as well.
  if (!entries.ok()) return entries.error();
  entries->erase(kBeforeRead);
  entries->erase(kImported);
  entries->erase(kFirstRun);
  if (mark->before_read) {
    entries->insert_or_assign(kImported, tf::Value::BoolVal(true));
  } else if (mark->imported && !mark->first_run) {
    // Only a plain "imported" gets here: {"imported":true,"record":"x"} becomes
    // {"import_first_run":true,"record":"x"}. A first-run mark has just been erased and is not put
    // back.
    entries->insert_or_assign(kFirstRun, tf::Value::BoolVal(true));
  }
  if (entries->empty()) return std::string();
  return EncodePrivate(std::move(*entries));
}

std::string PlannedPrivate(const ImportMark& prior) {
  // Tested first because imported is also true in the first run.
  if (prior.first_run) return R"({"_new_extra_shim":{},"import_first_run":true})";
  return prior.imported ? R"({"_new_extra_shim":{},"imported":true})" : R"({"_new_extra_shim":{}})";
}

}  // namespace legacy
