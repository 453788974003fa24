// Constructors of the sudo command and sudo command group types.
#pragma once

#include <memory>

#include "plugin/framework/data_source.h"
#include "plugin/framework/resource.h"

namespace brackenfold {

std::unique_ptr<fw::Resource> NewSudoCmdResource();
std::unique_ptr<fw::Resource> NewSudoCmdGroupResource();
std::unique_ptr<fw::DataSource> NewSudoCmdGroupDataSource();

}  // namespace brackenfold
