// "freeipa_hbac_policy": one FreeIPA HBAC rule without its members, which
// the HBAC membership resources manage.
#include "quillmoss/freeipa/policy_rule.h"
#include "quillmoss/freeipa/provider.h"

namespace quillmoss::legacyipa {

namespace {

// Binds the generic rule code to the four HBAC rule commands at compile time.
// `PolicyRule<HbacRule>` gets the rest from the static members here, the wording and the attribute
// table, so no object of this type is needed.
struct HbacRule : RuleCommands<&::freeipa::Client::HbacruleAdd, &::freeipa::Client::HbacruleShow,
                               &::freeipa::Client::HbacruleMod, &::freeipa::Client::HbacruleDel> {
  static constexpr RuleWords kWords = {"HBAC policy", "HBAC policy", "[DEBUG] HBAC policy not found", "HBAC rule"};

  // In the order create and update send them.
  static const std::vector<Attribute>& Attributes() {
    using legacy::ValueType;
    // Built once, on the first call, and then shared, which is why a reference can be returned.
    // `name` has no option bound to it, unlike the other rows. `enabled` alone adds a `true`,
    // which has to agree with the default promised in its description.
    static const std::vector<Attribute> attributes = {
        {"name", ValueType::kString, "HBAC policy name", nullptr, nullptr},
        {"description", ValueType::kString, "HBAC policy description", QM_RULE_ALL(Description)},
        {"enabled", ValueType::kBool, "Enable this policy (Defaults to `true`)", QM_RULE_BOTH(Ipaenabledflag), nullptr,
         true, QM_RULE_TAKE(Ipaenabledflag)},
        {"usercategory", ValueType::kString, "User category the policy is applied to (allowed value: `all`)",
         QM_RULE_CATEGORY(Usercategory)},
        {"hostcategory", ValueType::kString, "Host category the policy is applied to (allowed value: `all`)",
         QM_RULE_CATEGORY(Hostcategory)},
        {"servicecategory", ValueType::kString, "Service category the policy is applied to (allowed value: `all`)",
         QM_RULE_CATEGORY(Servicecategory)},
    };
    return attributes;
  }
};

}  // namespace

// These are references to the template's own functions, not wrappers, so calling one runs the
// shared code directly with the HBAC commands.
constexpr auto& resourceFreeIPADNSHBACPolicyCreate = PolicyRule<HbacRule>::Create;
constexpr auto& resourceFreeIPADNSHBACPolicyRead = PolicyRule<HbacRule>::Read;
constexpr auto& resourceFreeIPADNSHBACPolicyUpdate = PolicyRule<HbacRule>::Update;
constexpr auto& resourceFreeIPADNSHBACPolicyDelete = PolicyRule<HbacRule>::Delete;

legacy::Resource resourceFreeIPAHBACPolicy() {
  // The callbacks go in as create, read, update, delete; keep that order when changing the list.
  return PolicyRule<HbacRule>::Resource(resourceFreeIPADNSHBACPolicyCreate, resourceFreeIPADNSHBACPolicyRead,
                                        resourceFreeIPADNSHBACPolicyUpdate, resourceFreeIPADNSHBACPolicyDelete);
}

}  // namespace quillmoss::legacyipa
