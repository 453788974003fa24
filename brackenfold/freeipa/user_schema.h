// The user attributes the resource and the data source share: keys, kinds
// and descriptions.
#pragma once

#include <vector>

#include "plugin/framework/schema.h"

namespace brackenfold {

std::vector<fw::Attribute> UserResourceAttributes();
std::vector<fw::Attribute> UserDataSourceAttributes();

}  // namespace brackenfold
