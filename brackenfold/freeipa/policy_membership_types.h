// Constructors of the memberships of HBAC policies, sudo rules and sudo
// command groups.
#pragma once

#include <memory>

#include "plugin/framework/resource.h"

namespace brackenfold {

// Each constructor hands the caller sole ownership of the resource it makes, typed as the
// framework's base class, so code that calls them needs this header and none of the concrete
// classes.
std::unique_ptr<fw::Resource> NewHbacPolicyUserMembershipResource();
std::unique_ptr<fw::Resource> NewHbacPolicyHostMembershipResource();
std::unique_ptr<fw::Resource> NewHbacPolicyServiceMembershipResource();

std::unique_ptr<fw::Resource> NewSudoCmdGroupMembershipResource();

// Allowed and denied commands each have a membership type of their own.
std::unique_ptr<fw::Resource> NewSudoRuleAllowCmdMembershipResource();
std::unique_ptr<fw::Resource> NewSudoRuleDenyCmdMembershipResource();
std::unique_ptr<fw::Resource> NewSudoRuleHostMembershipResource();
std::unique_ptr<fw::Resource> NewSudoRuleUserMembershipResource();
std::unique_ptr<fw::Resource> NewSudoRuleRunAsUserMembershipResource();
std::unique_ptr<fw::Resource> NewSudoRuleRunAsGroupMembershipResource();

}  // namespace brackenfold
