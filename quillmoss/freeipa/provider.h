// quillmoss's legacy-schema half: the provider definition with its
// configuration schema, configure function and resource map.
#pragma once

#include <memory>
#include <string_view>

#include "freeipa/cancellation.h"
#include "freeipa/membership_id.h"
#include "freeipa/refused_logins.h"
#include "freeipa/shared_sessions.h"
#include "freeipa/status.h"
#include "plugin/legacy/schema.h"
#include "plugin/log/level.h"

namespace quillmoss::legacyipa {

// The provider; `env` is where the attributes' fallbacks are read;
// `refused_logins` and `sessions` the process's, shared with the framework
// half (none: this half logs in on its own).
legacy::Provider Provider(plugin::log::EnvLookup env = plugin::log::ProcessEnvironment(),
                          std::shared_ptr<::freeipa::RefusedLogins> refused_logins =
                              std::make_shared<::freeipa::RefusedLogins>(),
                          std::shared_ptr<::freeipa::SharedSessions> sessions = nullptr);

// Keeps the four settings with the idle limit from `env` and the provider's
// `cancellation`; connects nothing and checks nothing else.
tf::Result<std::any> providerConfigure(legacy::ResourceData& d, const plugin::log::EnvLookup& env,
                                       std::shared_ptr<const ::freeipa::Cancellation> cancellation);

// The resources, one builder each.
legacy::Resource resourceFreeIPAUser();
legacy::Resource resourceFreeIPADNSHostGroup();
legacy::Resource resourceFreeIPASudocmd();
legacy::Resource resourceFreeIPASudocmdgroup();
legacy::Resource resourceFreeIPADNSZone();
legacy::Resource resourceFreeIPAAutomemberadd();
legacy::Resource resourceFreeIPAAutomemberaddCondition();
legacy::Resource resourceFreeIPAHBACPolicy();
legacy::Resource resourceFreeIPASudoRule();
legacy::Resource resourceFreeIPASudoRuleOption();

// Identifier parsers: rule, code and member, or the resource's message.
::freeipa::Result<::freeipa::MembershipIdParts> parseSudoRuleOptionID(std::string_view id);

}  // namespace quillmoss::legacyipa
