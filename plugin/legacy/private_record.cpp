/*
 * Keeps the record as one string entry of the private state, reading and writing it through the
 * helpers shared with the other keys.
 */
#include "plugin/legacy/private_record.h"

#include "plugin/legacy/private_state.h"

namespace legacy {

namespace {

constexpr const char* kRecord = "record";

}  // namespace

tf::Result<std::string> ReadPrivateRecord(const std::string& private_state) {
  auto entries = ReadPrivate(private_state);
  if (!entries.ok()) return entries.error();
  auto it = entries->find(kRecord);
  // An entry that is not a known string counts as no record, not as an error.
  if (it == entries->end() || it->second.is_null() || !it->second.is_known() ||
      it->second.type() != tf::Type::String()) {
    return std::string();
  }
  return it->second.as_string();
}

tf::Result<std::string> WithPrivateRecord(const std::string& private_state, const std::string& record) {
  if (record.empty()) return WithPrivateEntry(private_state, kRecord, std::nullopt);
  return WithPrivateEntry(private_state, kRecord, tf::Value::StringVal(record));
}

}  // namespace legacy
