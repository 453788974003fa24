// Text forms: a record's type name followed by its compact JSON, secret
// members masked.
#pragma once

#include "freeipa/detail/tables.h"
#include "json_writer.h"

namespace freeipa::detail {

void WriteEntity(JsonWriter& w, const RecordInfo& info, const void* record);
void WriteResult(JsonWriter& w, const ResultInfo& info, const void* result);

}  // namespace freeipa::detail
