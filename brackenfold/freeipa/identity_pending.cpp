// Placeholders for the identity types not built yet.
#include "brackenfold/freeipa/identity_types.h"

namespace brackenfold {

std::unique_ptr<fw::Resource> NewUserGroupResource() { return nullptr; }
std::unique_ptr<fw::Resource> NewUserGroupMembershipResource() { return nullptr; }
std::unique_ptr<fw::DataSource> NewUserGroupDataSource() { return nullptr; }

}  // namespace brackenfold
