// Placeholders until the host types are built: no object, so the provider
// leaves them off its lists. They are weak: a type's own file replaces its
// placeholder when it lands, and this file goes once all have.
#include "brackenfold/freeipa/host_types.h"

namespace brackenfold {

[[gnu::weak]] std::unique_ptr<fw::Resource> NewHostResource() { return nullptr; }
[[gnu::weak]] std::unique_ptr<fw::Resource> NewHostGroupResource() { return nullptr; }
[[gnu::weak]] std::unique_ptr<fw::Resource> NewHostGroupMembershipResource() { return nullptr; }
[[gnu::weak]] std::unique_ptr<fw::DataSource> NewHostDataSource() { return nullptr; }
[[gnu::weak]] std::unique_ptr<fw::DataSource> NewHostGroupDataSource() { return nullptr; }

}  // namespace brackenfold
