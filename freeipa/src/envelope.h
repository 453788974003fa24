// The JSON-RPC request and reply envelopes of every command.
#pragma once

#include <simdjson.h>

#include <string>
#include <string_view>

#include "freeipa/detail/tables.h"
#include "freeipa/status.h"

namespace freeipa::detail {

// Whether `cmd` is a member command whose lists all name no member: such a
// call changes nothing and is not sent (NamesNoMember in tables.h).
bool CallNamesNoMember(const CommandInfo& cmd, const void* req, const void* opt);

// {"method":...,"params":[[positional...],{required..., optional..., "version"}]};
// a member command's list that names no member is left out. Fails before
// anything is sent when an argument cannot be written.
Result<std::string> WriteRequest(const CommandInfo& cmd, const std::string_view* positional,
                                 const void* req, const void* opt);

// Reads the reply envelope: the server's Error when "error" is set, "missing
// result in response" when there is no result, otherwise fills `result`.
Status ReadReply(const ResultInfo& info, simdjson::dom::element root, void* result,
                 const struct NumberTexts& numbers);

// The same from the reply text (trailing text after the first value is
// ignored). With `padded`, the text stays readable for SIMDJSON_PADDING
// bytes past its end.
Status DecodeReply(const ResultInfo& info, std::string_view body, bool padded, void* result);
Status DecodeReply(const ResultInfo& info, std::string_view body, bool padded, void* result,
                   class JsonReader& reader);

}  // namespace freeipa::detail
