// "freeipa_sudo_rule": one FreeIPA sudo rule without its members and
// options, which resources of their own manage.
#include "quillmoss/freeipa/policy_rule.h"
#include "quillmoss/freeipa/provider.h"

namespace quillmoss::legacyipa {

namespace {

struct SudoRule {
  using AddOpt = ::freeipa::SudoruleAddOptionalArgs;
  using ModOpt = ::freeipa::SudoruleModOptionalArgs;
  using Attribute = RuleAttribute<AddOpt, ModOpt>;
  static constexpr RuleWords kWords = {"sudo rule", "sudo rule", "[DEBUG] Sudo rule not found"};

  // In the order create and update send them.
  static const std::vector<Attribute>& Attributes() {
    using legacy::ValueType;
#define QM_BOTH(member) &PutInto<&AddOpt::member, AddOpt>, &PutInto<&ModOpt::member, ModOpt>
    static const std::vector<Attribute> attributes = {
        {"name", ValueType::kString, "Name of the sudo rule", nullptr, nullptr},
        {"description", ValueType::kString, "Sudo rule description", QM_BOTH(Description)},
        {"enabled", ValueType::kBool, "Enable this sudo rule", QM_BOTH(Ipaenabledflag), nullptr, true},
        {"usercategory", ValueType::kString, "User category the sudo rule is applied to (allowed value: all)",
         QM_BOTH(Usercategory)},
        {"hostcategory", ValueType::kString, "Host category the sudo rule is applied to (allowed value: all)",
         QM_BOTH(Hostcategory)},
        {"runasusercategory", ValueType::kString,
         "Run as user category the sudo rule is applied to (allowed value: all)",
         QM_BOTH(Ipasudorunasusercategory)},
        {"commandcategory", ValueType::kString, "Command category the sudo rule is applied to (allowed value: all)",
         QM_BOTH(Cmdcategory)},
        {"runasgroupcategory", ValueType::kString,
         "Run as group category the sudo rule is applied to (allowed value: all)",
         QM_BOTH(Ipasudorunasgroupcategory)},
        {"order", ValueType::kInt, "Sudo rule order (must be unique)", QM_BOTH(Sudoorder),
         &SendEmpty<&ModOpt::Sudoorder, ModOpt>},
    };
#undef QM_BOTH
    return attributes;
  }

  static ::freeipa::Status Add(::freeipa::Client& c, const std::string& name, AddOpt& opt) {
    ::freeipa::SudoruleAddArgs args{.Cn = name};
    return c.SudoruleAdd(&args, &opt).status();
  }
  static ::freeipa::Result<std::string> Show(::freeipa::Client& c, const std::string& name) {
    ::freeipa::SudoruleShowArgs args{.Cn = name};
    ::freeipa::SudoruleShowOptionalArgs opt{.All = true};
    auto shown = c.SudoruleShow(&args, &opt);
    if (!shown.ok()) return shown.status();
    return shown->Result.Cn;
  }
  static ::freeipa::Status Mod(::freeipa::Client& c, const std::string& name, ModOpt& opt) {
    ::freeipa::SudoruleModArgs args{.Cn = name};
    return c.SudoruleMod(&args, &opt).status();
  }
  static ::freeipa::Status Disable(::freeipa::Client& c, const std::string& name) {
    ::freeipa::SudoruleDisableArgs args{.Cn = name};
    return c.SudoruleDisable(&args).status();
  }
  static ::freeipa::Status Del(::freeipa::Client& c, const std::string& name) {
    ::freeipa::SudoruleDelArgs args{.Cn = {name}};
    ::freeipa::SudoruleDelOptionalArgs opt;
    return c.SudoruleDel(&args, &opt).status();
  }
};

using Rule = PolicyRule<SudoRule>;

}  // namespace

tf::Diagnostics resourceFreeIPASudoRuleCreate(const legacy::Context& ctx, legacy::ResourceData& d,
                                              const std::any& meta) {
  return Rule::Create(ctx, d, meta);
}
tf::Diagnostics resourceFreeIPASudoRuleRead(const legacy::Context& ctx, legacy::ResourceData& d,
                                            const std::any& meta) {
  return Rule::Read(ctx, d, meta);
}
tf::Diagnostics resourceFreeIPASudoRuleUpdate(const legacy::Context& ctx, legacy::ResourceData& d,
                                              const std::any& meta) {
  return Rule::Update(ctx, d, meta);
}
tf::Diagnostics resourceFreeIPASudoRuleDelete(const legacy::Context& ctx, legacy::ResourceData& d,
                                              const std::any& meta) {
  return Rule::Delete(ctx, d, meta);
}

legacy::Resource resourceFreeIPASudoRule() {
  return Rule::Resource(resourceFreeIPASudoRuleCreate, resourceFreeIPASudoRuleRead, resourceFreeIPASudoRuleUpdate,
                        resourceFreeIPASudoRuleDelete);
}

}  // namespace quillmoss::legacyipa
