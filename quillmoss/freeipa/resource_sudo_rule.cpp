// "freeipa_sudo_rule": one FreeIPA sudo rule without its members and
// options, which resources of their own manage.
#include "quillmoss/freeipa/policy_rule.h"
#include "quillmoss/freeipa/provider.h"

namespace quillmoss::legacyipa {

namespace {

struct SudoRule {
  using AddOpt = ::freeipa::SudoruleAddOptionalArgs;
  using ModOpt = ::freeipa::SudoruleModOptionalArgs;
  using Record = ::freeipa::Sudorule;
  using Attribute = RuleAttribute<AddOpt, ModOpt, Record>;
  static constexpr RuleWords kWords = {"sudo rule", "sudo rule", "[DEBUG] Sudo rule not found", "sudo rule"};

  // In the order create and update send them.
  static const std::vector<Attribute>& Attributes() {
    using legacy::ValueType;
#define QM_BOTH(member) &PutInto<&AddOpt::member, AddOpt>, &PutInto<&ModOpt::member, ModOpt>
#define QM_TAKE(member) &Take<&Record::member, Record>
// Sent by add and modify, cleared by a modify with the zero, taken after an import.
#define QM_ALL(member) QM_BOTH(member), nullptr, {}, QM_TAKE(member)
    static const std::vector<Attribute> attributes = {
        {"name", ValueType::kString, "Name of the sudo rule", nullptr, nullptr},
        {"description", ValueType::kString, "Sudo rule description", QM_ALL(Description)},
        {"enabled", ValueType::kBool, "Enable this sudo rule", QM_BOTH(Ipaenabledflag), nullptr, true,
         QM_TAKE(Ipaenabledflag)},
        {"usercategory", ValueType::kString, "User category the sudo rule is applied to (allowed value: all)",
         QM_ALL(Usercategory)},
        {"hostcategory", ValueType::kString, "Host category the sudo rule is applied to (allowed value: all)",
         QM_ALL(Hostcategory)},
        {"runasusercategory", ValueType::kString,
         "Run as user category the sudo rule is applied to (allowed value: all)",
         QM_ALL(Ipasudorunasusercategory)},
        {"commandcategory", ValueType::kString, "Command category the sudo rule is applied to (allowed value: all)",
         QM_ALL(Cmdcategory)},
        {"runasgroupcategory", ValueType::kString,
         "Run as group category the sudo rule is applied to (allowed value: all)",
         QM_ALL(Ipasudorunasgroupcategory)},
        {"order", ValueType::kInt, "Sudo rule order (must be unique)", QM_BOTH(Sudoorder),
         &SendEmpty<&ModOpt::Sudoorder, ModOpt>, {}, QM_TAKE(Sudoorder)},
    };
#undef QM_ALL
#undef QM_TAKE
#undef QM_BOTH
    return attributes;
  }

  static ::freeipa::Status Add(::freeipa::Client& c, const std::string& name, AddOpt& opt) {
    ::freeipa::SudoruleAddArgs args{.Cn = name};
    return c.SudoruleAdd(&args, &opt).status();
  }
  static ::freeipa::Result<Record> Show(::freeipa::Client& c, const std::string& name) {
    ::freeipa::SudoruleShowArgs args{.Cn = name};
    ::freeipa::SudoruleShowOptionalArgs opt{.All = true};
    auto shown = c.SudoruleShow(&args, &opt);
    if (!shown.ok()) return shown.status();
    return std::move(shown->Result);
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
