/*
 * Joins an error's path, message and, recursively, its causes with ": ".
 */
#include "plugin/value/result.h"

namespace tf {

std::string Error::to_string() const {
  std::string out;
  if (!path_.empty()) out = path_.to_step_string() + ": ";
  out += message_;
  if (cause_) out += ": " + cause_->to_string();
  return out;
}

}  // namespace tf
