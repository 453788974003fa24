// Constructors of the user and user-group types.
#pragma once

#include <memory>

#include "plugin/framework/data_source.h"
#include "plugin/framework/resource.h"

namespace brackenfold {

std::unique_ptr<fw::Resource> NewUserGroupResource();
std::unique_ptr<fw::Resource> NewUserResource();
std::unique_ptr<fw::Resource> NewUserGroupMembershipResource();

std::unique_ptr<fw::DataSource> NewUserGroupDataSource();
std::unique_ptr<fw::DataSource> NewUserDataSource();

}  // namespace brackenfold
