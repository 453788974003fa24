// The framework half's types, in the order the provider lists them.
#pragma once

#include <vector>

#include "quillmoss/internal/provider/provider.h"

namespace quillmoss {

std::vector<ResourceConstructor> registeredResources();
// The framework half offers no data sources.
std::vector<DataSourceConstructor> registeredDataSources();

}  // namespace quillmoss
