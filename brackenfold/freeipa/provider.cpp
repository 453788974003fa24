/*
 * Answers the framework's descriptive calls on the provider: its type name and version, the
 * attributes of its configuration block, and the factories for the types it serves. None of these
 * calls reads the configuration or needs a client, so they work before Configure has run. Stop
 * works through the cancellation object that NewFreeIPAClient gives to each transport. New binds a
 * version and the process environment to a factory of providers.
 */
#include "brackenfold/freeipa/provider.h"

#include "brackenfold/freeipa/automember_types.h"
#include "brackenfold/freeipa/dns_types.h"
#include "brackenfold/freeipa/hbac_policy.h"
#include "brackenfold/freeipa/host_types.h"
#include "brackenfold/freeipa/identity_types.h"
#include "brackenfold/freeipa/policy_membership_types.h"
#include "brackenfold/freeipa/sudo_cmd_types.h"
#include "brackenfold/freeipa/sudo_rule.h"
#include "brackenfold/freeipa/sudo_rule_option.h"

namespace brackenfold {

freeipaProvider::freeipaProvider(std::string version, plugin::log::EnvLookup env)
    : version(std::move(version)), env_(std::move(env)) {}

void freeipaProvider::Metadata(const fw::Context&, fw::ProviderMetadataResponse& resp) {
  resp.type_name = "freeipa";
  resp.version = version;
}

void freeipaProvider::Schema(const fw::Context&, fw::SchemaResponse& resp) {
  // All five are optional because Configure fills a null one from its environment variable and
  // itself reports a host, username or password still empty. The names pair with the keys in
  // freeipaProviderModel::Fields().
  resp.schema.attributes = {
      fw::Attribute::String("host").Optional().MarkdownDescription("The FreeIPA host"),
      fw::Attribute::String("username").Optional().MarkdownDescription("Username to use for connection"),
      fw::Attribute::String("password").Optional().Sensitive().MarkdownDescription(
          "Password to use for connection"),
      fw::Attribute::Bool("insecure").Optional().MarkdownDescription(
          "Whether to skip verification of the server's SSL certificate: true turns verification off"),
      fw::Attribute::String("ca_certificate").Optional().MarkdownDescription(
          "Path to the server's SSL CA certificate"),
  };
}

// The ProviderLists test compares the names in this order, so a new factory needs its name at the
// same position there.
std::vector<fw::ResourceFactory> freeipaProvider::Resources(const fw::Context&) {
  // Every resource type the program serves.
  return {
      NewUserGroupResource,
      NewUserResource,
      NewUserGroupMembershipResource,
      NewHostResource,
      NewHostGroupResource,
      NewHostGroupMembershipResource,
      NewDNSZoneResource,
      NewDNSRecordResource,
      NewSudoCmdResource,
      NewSudoCmdGroupResource,
      NewSudoCmdGroupMembershipResource,
      NewSudoRuleResource,
      NewSudoRuleAllowCmdMembershipResource,
      NewSudoRuleDenyCmdMembershipResource,
      NewSudoRuleHostMembershipResource,
      NewSudoRuleOptionResource,
      NewSudoRuleRunAsGroupMembershipResource,
      NewSudoRuleRunAsUserMembershipResource,
      NewSudoRuleUserMembershipResource,
      NewHbacPolicyResource,
      NewHbacPolicyHostMembershipResource,
      NewHbacPolicyUserMembershipResource,
      NewHbacPolicyServiceMembershipResource,
      NewAutomemberResource,
      NewAutomemberConditionResource,
  };
}

// Shorter than the resource list: the membership types, for instance, have no data source.
std::vector<fw::DataSourceFactory> freeipaProvider::DataSources(const fw::Context&) {
  return {
      NewUserGroupDataSource,
      NewUserDataSource,
      NewHostDataSource,
      NewHostGroupDataSource,
      NewDnsZoneDataSource,
      NewDnsRecordDataSource,
      NewSudoCmdGroupDataSource,
      NewSudoRuleDataSource,
      NewHbacPolicyDataSource,
  };
}

// The cancellation object is shared, so this reaches clients already handed out although the
// provider keeps no list of them.
void freeipaProvider::Stop(const fw::Context&) { cancellation_->Stop(); }

std::function<std::shared_ptr<fw::Provider>()> New(std::string version) {
  // `version` is captured by copy, so the factory stays valid after New returns.
  return [version] { return std::make_shared<freeipaProvider>(version, plugin::log::ProcessEnvironment()); };
}

}  // namespace brackenfold
