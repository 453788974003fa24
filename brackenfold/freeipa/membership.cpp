/*
 * Keeps the resource class behind a factory, which moves the type's row into the object.
 */
#include "brackenfold/freeipa/membership.h"

#include "brackenfold/freeipa/membership_resource.h"

namespace brackenfold {

std::unique_ptr<fw::Resource> NewMembershipResource(MembershipType type) {
  return std::make_unique<membership_detail::MembershipResource>(std::move(type));
}

}  // namespace brackenfold
