// Errors as values inside the transport: a message, with the cause kept
// behind the context that wraps it.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "plugin/result/result.h"

namespace plugin::transport {

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  // "context: cause", with `cause` still reachable.
  Error(std::string_view context, Error cause)
      : message_(std::string(context) + ": " + cause.message_),
        cause_(std::make_shared<const Error>(std::move(cause))) {}

  const std::string& message() const { return message_; }
  const std::string& to_string() const { return message_; }
  const Error* cause() const { return cause_.get(); }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = plugin::BasicResult<T, Error>;

}  // namespace plugin::transport
