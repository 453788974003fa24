#include "quillmoss/freeipa/provider.h"

#include <map>
#include <string>

#include "plugin/legacy/resource_data.h"
#include "quillmoss/freeipa/config.h"
#include "quillmoss/freeipa/membership.h"

namespace quillmoss::legacyipa {

namespace {

// The framework half serves the same texts; the multiplexer needs both
// provider schemas equal.
const std::map<std::string, std::string>& Descriptions() {
  static const std::map<std::string, std::string> descriptions = {
      {"host", "FreeIPA host to connect to"},
      {"username", "Username to use for connection"},
      {"password", "Password to use for connection"},
      {"insecure", "Set to true to disable FreeIPA host TLS certificate verification"},
  };
  return descriptions;
}

legacy::Attribute Setting(const std::string& key, legacy::ValueType type, const char* variable,
                          legacy::FieldValue fallback, const plugin::log::EnvLookup& env, bool sensitive = false) {
  return {.type = type,
          .optional = true,
          .sensitive = sensitive,
          .description = Descriptions().at(key),
          .default_func = legacy::EnvDefault(variable, std::move(fallback), env)};
}

}  // namespace

legacy::Provider Provider(plugin::log::EnvLookup env) {
  using legacy::ValueType;
  legacy::Provider p;
  p.schema = {
      {"host", Setting("host", ValueType::kString, "FREEIPA_HOST", "", env)},
      {"username", Setting("username", ValueType::kString, "FREEIPA_USERNAME", "", env)},
      {"password", Setting("password", ValueType::kString, "FREEIPA_PASSWORD", "", env, true)},
      {"insecure", Setting("insecure", ValueType::kBool, "FREEIPA_INSECURE", false, env)},
  };
  p.resources = {
      {"freeipa_user", resourceFreeIPAUser()},
      {"freeipa_hostgroup", resourceFreeIPADNSHostGroup()},
      {"freeipa_sudo_cmd", resourceFreeIPASudocmd()},
      {"freeipa_sudo_cmdgroup", resourceFreeIPASudocmdgroup()},
      {"freeipa_dns_zone", resourceFreeIPADNSZone()},
      {"freeipa_automemberadd", resourceFreeIPAAutomemberadd()},
      {"freeipa_automemberadd_condition", resourceFreeIPAAutomemberaddCondition()},
      {"freeipa_hbac_policy", resourceFreeIPAHBACPolicy()},
      {"freeipa_sudo_rule", resourceFreeIPASudoRule()},
      {"freeipa_sudo_rule_option", resourceFreeIPASudoRuleOption()},
  };
  // The memberships, one row each.
  for (auto row : {HostHostgroupMembership, SudocmdgroupMembership, HBACPolicyHostMembership,
                   HBACPolicyServiceMembership, HBACPolicyUserMembership, SudoRuleAllowCommandMembership,
                   SudoRuleDenyCommandMembership, SudoRuleHostMembership, SudoRuleRunAsGroupMembership,
                   SudoRuleRunAsUserMembership, SudoRuleUserMembership, UserGroupMembership}) {
    MembershipType type = row();
    const std::string name(type.type);
    p.resources.emplace(name, MembershipResource(std::move(type)));
  }
  p.configure = providerConfigure;
  return p;
}

tf::Result<std::any> providerConfigure(legacy::ResourceData& d) {
  Config config;
  config.Host = d.Get("host").as_string();
  config.Username = d.Get("username").as_string();
  config.Password = d.Get("password").as_string();
  config.InsecureSkipVerify = d.Get("insecure").as_bool();
  return std::any(std::move(config));
}

}  // namespace quillmoss::legacyipa
