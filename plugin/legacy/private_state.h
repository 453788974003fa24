// The private state Terraform keeps beside a resource's state: a JSON
// object whose keys belong to the import mark (import_mark.h), the
// configured zeros (configured_zeros.h) and the resource's record
// (private_record.h). Each reads and writes its own key and keeps the
// others.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "plugin/value/result.h"
#include "plugin/value/value.h"

namespace legacy {

using PrivateEntries = std::map<std::string, tf::Value>;

// The entries of private bytes: none for empty bytes or a JSON value that
// is no object. Bytes that are not JSON are an error.
tf::Result<PrivateEntries> ReadPrivate(const std::string& private_state);

// The JSON object of `entries`.
tf::Result<std::string> EncodePrivate(PrivateEntries entries);

// `private_state` with `key` set to `value`, or without it when `value` is
// empty: the bytes unchanged when there is nothing to take out, "null"
// when nothing is left.
tf::Result<std::string> WithPrivateEntry(const std::string& private_state, const std::string& key,
                                         std::optional<tf::Value> value);

}  // namespace legacy
