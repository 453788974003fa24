// A command call as trace lines show it: the method's name and the argument
// records as JSON, secret arguments masked, as entities' text forms mask
// their secret members. Each command has its overload,
// DescribeCall(const <Method>Args*, const <Method>OptionalArgs*), declared
// beside its records.
#pragma once

#include <string>

namespace freeipa {

struct CallText {
  std::string method;    // "UserAdd"
  std::string args;      // the required-argument record; "null" when absent
  std::string opt_args;  // the optional-argument record; "null" when absent
};

namespace detail {
struct CommandInfo;
// The records as JSON objects of the members the command sends.
CallText DescribeCall(const CommandInfo& cmd, const void* args, const void* opt_args);
}  // namespace detail

}  // namespace freeipa
