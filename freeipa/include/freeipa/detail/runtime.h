// Runtime entry points that generated code calls.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "freeipa/client_core.h"
#include "freeipa/detail/tables.h"
#include "freeipa/status.h"

namespace freeipa::detail {

template <class R>
Result<R> Call(const ClientCore& client, const CommandInfo& cmd,
               std::initializer_list<std::string_view> positional, const void* req,
               const void* opt) {
  // Filled in place: moving a decoded record copies its texts out of the
  // reply's arena.
  Result<R> out(std::in_place);
  Status st = CallCommand(client, cmd, positional.begin(), req, opt, &out.value());
  if (!st.ok()) out = Result<R>(std::move(st));
  return out;
}

Status UnmarshalEntity(const RecordInfo& info, std::string_view json, void* record);
std::string EntityText(const RecordInfo& info, const void* record);
std::string ResultText(const ResultInfo& info, const void* result);

}  // namespace freeipa::detail
