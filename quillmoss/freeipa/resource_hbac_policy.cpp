// "freeipa_hbac_policy": one FreeIPA HBAC rule without its members, which
// the HBAC membership resources manage.
#include "quillmoss/freeipa/policy_rule.h"
#include "quillmoss/freeipa/provider.h"

namespace quillmoss::legacyipa {

namespace {

struct HbacRule {
  using AddOpt = ::freeipa::HbacruleAddOptionalArgs;
  using ModOpt = ::freeipa::HbacruleModOptionalArgs;
  using Record = ::freeipa::Hbacrule;
  using Attribute = RuleAttribute<AddOpt, ModOpt, Record>;
  static constexpr RuleWords kWords = {"the HBAC policy", "HBAC policy", "[DEBUG] HBAC policy not found", "HBAC rule"};

  // In the order create and update send them.
  static const std::vector<Attribute>& Attributes() {
    using legacy::ValueType;
#define QM_BOTH(member) &PutInto<&AddOpt::member, AddOpt>, &PutInto<&ModOpt::member, ModOpt>
#define QM_TAKE(member) &Take<&Record::member, Record>
// Sent by add and modify, cleared by a modify with the zero, taken after an import.
#define QM_ALL(member) QM_BOTH(member), nullptr, {}, QM_TAKE(member)
    static const std::vector<Attribute> attributes = {
        {"name", ValueType::kString, "HBAC policy name", nullptr, nullptr},
        {"description", ValueType::kString, "HBAC policy description", QM_ALL(Description)},
        {"enabled", ValueType::kBool, "Enable this policy (Defaults to `true`)", QM_BOTH(Ipaenabledflag), nullptr,
         true, QM_TAKE(Ipaenabledflag)},
        {"usercategory", ValueType::kString, "User category the policy is applied to (allowed value: `all`)",
         QM_ALL(Usercategory)},
        {"hostcategory", ValueType::kString, "Host category the policy is applied to (allowed value: `all`)",
         QM_ALL(Hostcategory)},
        {"servicecategory", ValueType::kString, "Service category the policy is applied to (allowed value: `all`)",
         QM_ALL(Servicecategory)},
    };
#undef QM_ALL
#undef QM_TAKE
#undef QM_BOTH
    return attributes;
  }

  static ::freeipa::Status Add(::freeipa::Client& c, const std::string& name, AddOpt& opt) {
    ::freeipa::HbacruleAddArgs args{.Cn = name};
    return c.HbacruleAdd(&args, &opt).status();
  }
  static ::freeipa::Result<Record> Show(::freeipa::Client& c, const std::string& name) {
    ::freeipa::HbacruleShowArgs args{.Cn = name};
    ::freeipa::HbacruleShowOptionalArgs opt{.All = true};
    auto shown = c.HbacruleShow(&args, &opt);
    if (!shown.ok()) return shown.status();
    return std::move(shown->Result);
  }
  static ::freeipa::Status Mod(::freeipa::Client& c, const std::string& name, ModOpt& opt) {
    ::freeipa::HbacruleModArgs args{.Cn = name};
    return c.HbacruleMod(&args, &opt).status();
  }
  static ::freeipa::Status Disable(::freeipa::Client& c, const std::string& name) {
    ::freeipa::HbacruleDisableArgs args{.Cn = name};
    return c.HbacruleDisable(&args).status();
  }
  static ::freeipa::Status Del(::freeipa::Client& c, const std::string& name) {
    ::freeipa::HbacruleDelArgs args{.Cn = {name}};
    ::freeipa::HbacruleDelOptionalArgs opt;
    return c.HbacruleDel(&args, &opt).status();
  }
};

using Rule = PolicyRule<HbacRule>;

}  // namespace

tf::Diagnostics resourceFreeIPADNSHBACPolicyCreate(const legacy::Context& ctx, legacy::ResourceData& d,
                                                   const std::any& meta) {
  return Rule::Create(ctx, d, meta);
}
tf::Diagnostics resourceFreeIPADNSHBACPolicyRead(const legacy::Context& ctx, legacy::ResourceData& d,
                                                 const std::any& meta) {
  return Rule::Read(ctx, d, meta);
}
tf::Diagnostics resourceFreeIPADNSHBACPolicyUpdate(const legacy::Context& ctx, legacy::ResourceData& d,
                                                   const std::any& meta) {
  return Rule::Update(ctx, d, meta);
}
tf::Diagnostics resourceFreeIPADNSHBACPolicyDelete(const legacy::Context& ctx, legacy::ResourceData& d,
                                                   const std::any& meta) {
  return Rule::Delete(ctx, d, meta);
}

legacy::Resource resourceFreeIPAHBACPolicy() {
  return Rule::Resource(resourceFreeIPADNSHBACPolicyCreate, resourceFreeIPADNSHBACPolicyRead,
                        resourceFreeIPADNSHBACPolicyUpdate, resourceFreeIPADNSHBACPolicyDelete);
}

}  // namespace quillmoss::legacyipa
