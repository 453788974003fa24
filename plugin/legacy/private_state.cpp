/*
 * Decodes private state into a map of entries and encodes it again, so that a caller can change
 * one key and carry the others along. WithPrivateEntry does the whole round trip.
 */
#include "plugin/legacy/private_state.h"

#include "plugin/value/json_codec.h"

namespace legacy {

tf::Result<PrivateEntries> ReadPrivate(const std::string& private_state) {
  if (private_state.empty()) return PrivateEntries();
  auto parsed = tf::DecodeJsonImplied(private_state);
  if (!parsed.ok()) return tf::Error::Wrap("invalid private state", parsed.error());
  if (parsed->is_null() || !parsed->type().is_object()) return PrivateEntries();
  return parsed->entries();
}

tf::Result<std::string> EncodePrivate(PrivateEntries entries) {
  tf::Value object = tf::Value::ObjectVal(std::move(entries));
  return tf::EncodeJson(object, object.type());
}

tf::Result<std::string> WithPrivateEntry(const std::string& private_state, const std::string& key,
                                         std::optional<tf::Value> value) {
  auto entries = ReadPrivate(private_state);
  if (!entries.ok()) return entries.error();
  if (!value) {
    // Returning the input as it came avoids encoding it again, which could change the bytes
    // without changing their meaning.
    if (entries->erase(key) == 0) return private_state;
  } else {
    entries->insert_or_assign(key, std::move(*value));
  }
  // ReadPrivate takes this "null" back as no entries.
  if (entries->empty()) return std::string("null");
  return EncodePrivate(std::move(*entries));
}

}  // namespace legacy
