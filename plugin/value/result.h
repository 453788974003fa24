// Error values and Result<T>: how every fallible call in this layer reports.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "plugin/result/result.h"
#include "plugin/value/path.h"

namespace tf {

// An error: its own text, an optional attribute path inside a value, and
// optionally the error that caused it. to_string() reads context before
// cause: "decoding plan: AttributeName(\"x\"): string is required".
class Error {
 public:
  explicit Error(std::string message, Path path = {})
      : message_(std::move(message)), path_(std::move(path)) {}

  // A new error that adds `context` in front of `cause`.
  static Error Wrap(std::string context, Error cause) {
    Error e(std::move(context));
    e.cause_ = std::make_shared<const Error>(std::move(cause));
    return e;
  }

  const std::string& message() const { return message_; }
  const Path& path() const { return path_; }
  const Error* cause() const { return cause_.get(); }
  // The innermost error of the chain (this one if it has no cause).
  const Error& root_cause() const { return cause_ ? cause_->root_cause() : *this; }

  std::string to_string() const;

 private:
  std::string message_;
  Path path_;
  std::shared_ptr<const Error> cause_;
};

template <typename T>
using Result = plugin::BasicResult<T, Error>;

}  // namespace tf
