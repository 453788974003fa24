/*
 * Puts together the legacy provider: its schema from the settings table, its resource map from the
 * builders and the membership rows, and the closures that configure and stop it. One cancellation
 * and one set of member claims are made per provider and captured by the closures. Configuring
 * first turns the settings into a Config through providerConfigure, and on success adds the
 * claims, refused logins and sessions to it. Stopping acts on the same cancellation that the
 * Config carries.
 */
#include "quillmoss/freeipa/provider.h"

#include <memory>
#include <string>

#include "freeipa/idle_timeout.h"
#include "plugin/legacy/resource_data.h"
#include "quillmoss/freeipa/config.h"
#include "quillmoss/freeipa/membership.h"
#include "quillmoss/settings.h"

namespace quillmoss::legacyipa {

namespace {

// Describes one optional setting whose default comes from its environment variable. The fallback
// has to match the declared type: false for a flag, "" for a text.
legacy::Attribute SettingAttribute(const Setting& setting, const plugin::log::EnvLookup& env) {
  legacy::FieldValue fallback = setting.is_bool ? legacy::FieldValue(false) : legacy::FieldValue("");
  return {.type = setting.is_bool ? legacy::ValueType::kBool : legacy::ValueType::kString,
          .optional = true,
          .sensitive = setting.sensitive,
          .description = setting.description,
          .default_func = legacy::EnvDefault(setting.variable, std::move(fallback), env)};
}

}  // namespace

legacy::Provider Provider(plugin::log::EnvLookup env, std::shared_ptr<::freeipa::RefusedLogins> refused_logins,
                          std::shared_ptr<::freeipa::SharedSessions> sessions) {
  legacy::Provider p;
  for (const Setting& setting : kSettings) p.schema.emplace(setting.name, SettingAttribute(setting, env));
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
    // Copied out before the next statement moves `type`: function arguments are evaluated in no
    // fixed order, so reading the name in that same call could find it moved from.
    const std::string name(type.type);
    p.resources.emplace(name, MembershipResource(std::move(type)));
  }
  // Made here and not inside the configure closure, so that stop reaches the cancellation held by
  // a Config handed out earlier.
  auto cancellation = std::make_shared<::freeipa::Cancellation>();
  auto claims = std::make_shared<::freeipa::MemberClaims>();
  p.configure = [env, cancellation, claims, refused_logins, sessions](legacy::ResourceData& d) {
    auto config = providerConfigure(d, env, cancellation);
    if (config.ok()) {
      // The cast to a reference edits the Config inside the std::any in place. It throws if
      // providerConfigure ever stores another type there.
      std::any_cast<Config&>(*config).Claims = claims;
      std::any_cast<Config&>(*config).RefusedLogins = refused_logins;
      std::any_cast<Config&>(*config).Sessions = sessions;
    }
    return config;
  };
  p.stop = [cancellation] { cancellation->Stop(); };
  return p;
}

tf::Result<std::any> providerConfigure(legacy::ResourceData& d, const plugin::log::EnvLookup& env,
                                       std::shared_ptr<const ::freeipa::Cancellation> cancellation) {
  // Checked before any setting is read, so a bad idle limit fails the configure by itself. An
  // unset variable is parsed as the empty text.
  auto idle_timeout = ::freeipa::IdleTimeoutFromText(env(::freeipa::kIdleTimeoutVariable).value_or(""));
  if (!idle_timeout.ok()) return tf::Error(idle_timeout.status().ToString());
  Config config;
  config.Host = d.Get("host").as_string();
  config.Username = d.Get("username").as_string();
  config.Password = d.Get("password").as_string();
  config.InsecureSkipVerify = d.Get("insecure").as_bool();
  config.IdleTimeout = *idle_timeout;
  for (const Setting& setting : kSettings) {
    // A setting whose value is still unknown does not fail the configure; its name is noted in the
    // Config instead.
    if (!d.IsUnknown(setting.name)) continue;
    config.NotKnownYet.emplace_back(setting.name);
  }
  config.Cancellation = std::move(cancellation);
  return std::any(std::move(config));
}

}  // namespace quillmoss::legacyipa
