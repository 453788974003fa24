// Constructors of the host and host-group types. This header, and every
// host_*, hostgroup_* and host_hostgroup_membership* file beside it, belong
// to the host part of the provider.
#pragma once

#include <memory>

#include "plugin/framework/data_source.h"
#include "plugin/framework/resource.h"

namespace brackenfold {

std::unique_ptr<fw::Resource> NewHostResource();
std::unique_ptr<fw::Resource> NewHostGroupResource();
std::unique_ptr<fw::Resource> NewHostGroupMembershipResource();

std::unique_ptr<fw::DataSource> NewHostDataSource();
std::unique_ptr<fw::DataSource> NewHostGroupDataSource();

}  // namespace brackenfold
