// Configuration validators of a resource or data source: checks across
// attributes, run in declaration order when a configuration is validated.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/framework/data.h"
#include "plugin/value/diagnostics.h"

namespace fw {

class ConfigValidator {
 public:
  virtual ~ConfigValidator() = default;
  virtual std::string Description() const = 0;
  virtual std::string MarkdownDescription() const = 0;
  virtual void Validate(const Data& config, tf::Diagnostics& diags) const = 0;
};
using ConfigValidatorPtr = std::shared_ptr<const ConfigValidator>;

// Refuses a configuration that sets two or more of the root attributes
// (known and not null; an empty list counts as set): "Invalid Attribute
// Combination", bound to the first one set.
ConfigValidatorPtr Conflicting(std::vector<std::string> attributes);
// Refuses a configuration that sets none of them, unless one is unknown:
// "Missing Attribute Configuration".
ConfigValidatorPtr AtLeastOneOf(std::vector<std::string> attributes);

}  // namespace fw
