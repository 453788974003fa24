// Constructor of the sudo rule option type.
#pragma once

#include <memory>

#include "plugin/framework/resource.h"

namespace brackenfold {

std::unique_ptr<fw::Resource> NewSudoRuleOptionResource();

}  // namespace brackenfold
