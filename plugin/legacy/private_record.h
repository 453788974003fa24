// The resource's record: a text its callbacks keep for the object in the
// private state (ResourceData::Record, SetRecord), such as what the server
// stored for a name. It lasts as long as the object: a read, a create, an
// update or an in-place change may replace it, a plan carries it over to
// the apply, and a new object (a create, an import) starts without one.
#pragma once

#include <string>

#include "plugin/value/result.h"

namespace legacy {

// The record in private bytes, empty when they hold none. Bytes that are
// not JSON are an error.
tf::Result<std::string> ReadPrivateRecord(const std::string& private_state);

// `private_state` keeping `record`; an empty one takes the record out.
tf::Result<std::string> WithPrivateRecord(const std::string& private_state, const std::string& record);

}  // namespace legacy
