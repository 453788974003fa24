#include "plugin/legacy/import_mark.h"

#include "plugin/value/json_codec.h"

namespace legacy {

namespace {

constexpr const char* kBeforeRead = ".import_before_read";
constexpr const char* kImported = "imported";

tf::Result<std::map<std::string, tf::Value>> Entries(const std::string& private_state) {
  if (private_state.empty()) return std::map<std::string, tf::Value>();
  auto parsed = tf::DecodeJsonImplied(private_state);
  if (!parsed.ok()) return tf::Error::Wrap("invalid private state", parsed.error());
  if (parsed->is_null() || !parsed->type().is_object()) return std::map<std::string, tf::Value>();
  return parsed->entries();
}

}  // namespace

tf::Result<ImportMark> ReadImportMark(const std::string& private_state) {
  auto entries = Entries(private_state);
  if (!entries.ok()) return entries.error();
  ImportMark mark;
  mark.before_read = entries->contains(kBeforeRead);
  mark.imported = mark.before_read || entries->contains(kImported);
  return mark;
}

tf::Result<std::string> PrivateAfterRead(const std::string& private_state) {
  auto entries = Entries(private_state);
  if (!entries.ok()) return entries.error();
  if (entries->erase(kBeforeRead) > 0) entries->insert_or_assign(kImported, tf::Value::BoolVal(true));
  if (entries->empty()) return std::string();
  tf::Value object = tf::Value::ObjectVal(std::move(*entries));
  auto encoded = tf::EncodeJson(object, object.type());
  if (!encoded.ok()) return encoded.error();
  return *encoded;
}

std::string PlannedPrivate(const ImportMark& prior) {
  return prior.imported ? R"({"_new_extra_shim":{},"imported":true})" : R"({"_new_extra_shim":{}})";
}

}  // namespace legacy
