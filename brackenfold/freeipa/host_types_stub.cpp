// Placeholders until the host types are built: no object, so the provider
// leaves them off its lists. Replace each as its file lands.
#include "brackenfold/freeipa/host_types.h"

namespace brackenfold {

std::unique_ptr<fw::Resource> NewHostResource() { return nullptr; }
std::unique_ptr<fw::Resource> NewHostGroupResource() { return nullptr; }
std::unique_ptr<fw::Resource> NewHostGroupMembershipResource() { return nullptr; }
std::unique_ptr<fw::DataSource> NewHostDataSource() { return nullptr; }
std::unique_ptr<fw::DataSource> NewHostGroupDataSource() { return nullptr; }

}  // namespace brackenfold
