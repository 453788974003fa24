// Constructors of the automember rule and condition types.
#pragma once

#include <memory>

#include "plugin/framework/resource.h"

namespace brackenfold {

std::unique_ptr<fw::Resource> NewAutomemberResource();
std::unique_ptr<fw::Resource> NewAutomemberConditionResource();

}  // namespace brackenfold
