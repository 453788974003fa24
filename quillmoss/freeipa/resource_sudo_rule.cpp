// "freeipa_sudo_rule": one FreeIPA sudo rule without its members and
// options, which resources of their own manage.
#include "quillmoss/freeipa/policy_rule.h"
#include "quillmoss/freeipa/provider.h"

namespace quillmoss::legacyipa {

namespace {

// Defines the sudo rule for the shared `PolicyRule` template, which supplies the create, read,
// update and delete bound below. The base class takes the four client methods as template
// arguments, and the struct adds the wording and a table of attributes. Each row ties a schema
// attribute to the FreeIPA fields it is sent to or taken from, so a new plain attribute is usually
// a new row.
struct SudoRule : RuleCommands<&::freeipa::Client::SudoruleAdd, &::freeipa::Client::SudoruleShow,
                               &::freeipa::Client::SudoruleMod, &::freeipa::Client::SudoruleDel> {
  // These are filled by position, and the strings are alike in type, so a swap would go unnoticed
  // by the compiler.
  static constexpr RuleWords kWords = {"sudo rule", "sudo rule", "[DEBUG] Sudo rule not found", "sudo rule"};

  // In the order create and update send them.
  static const std::vector<Attribute>& Attributes() {
    using legacy::ValueType;
    // Built once, on the first call, and kept until the program ends, so the reference returned
    // stays valid. The name row has null pointers where the others have entries from the macros.
    // `enabled` defaults to true and `order` has no default, but `order` alone carries a
    // `SendEmpty` entry, tied to the field of the modify call.
    static const std::vector<Attribute> attributes = {
        {"name", ValueType::kString, "Name of the sudo rule", nullptr, nullptr},
        {"description", ValueType::kString, "Sudo rule description", QM_RULE_ALL(Description)},
        {"enabled", ValueType::kBool, "Enable this sudo rule", QM_RULE_BOTH(Ipaenabledflag), nullptr, true,
         QM_RULE_TAKE(Ipaenabledflag)},
        {"usercategory", ValueType::kString, "User category the sudo rule is applied to (allowed value: all)",
         QM_RULE_CATEGORY(Usercategory)},
        {"hostcategory", ValueType::kString, "Host category the sudo rule is applied to (allowed value: all)",
         QM_RULE_CATEGORY(Hostcategory)},
        {"runasusercategory", ValueType::kString,
         "Run as user category the sudo rule is applied to (allowed value: all)",
         QM_RULE_CATEGORY(Ipasudorunasusercategory)},
        {"commandcategory", ValueType::kString, "Command category the sudo rule is applied to (allowed value: all)",
         QM_RULE_CATEGORY(Cmdcategory)},
        {"runasgroupcategory", ValueType::kString,
         "Run as group category the sudo rule is applied to (allowed value: all)",
         QM_RULE_CATEGORY(Ipasudorunasgroupcategory)},
        {"order", ValueType::kInt, "Sudo rule order (must be unique)", QM_RULE_BOTH(Sudoorder),
         &SendEmpty<&ModOpt::Sudoorder, ModOpt>, {}, QM_RULE_TAKE(Sudoorder)},
    };
    return attributes;
  }
};

}  // namespace

// These are references to the template's own functions, not wrappers, so they can be passed on
// below like plain functions.
constexpr auto& resourceFreeIPASudoRuleCreate = PolicyRule<SudoRule>::Create;
constexpr auto& resourceFreeIPASudoRuleRead = PolicyRule<SudoRule>::Read;
constexpr auto& resourceFreeIPASudoRuleUpdate = PolicyRule<SudoRule>::Update;
constexpr auto& resourceFreeIPASudoRuleDelete = PolicyRule<SudoRule>::Delete;

legacy::Resource resourceFreeIPASudoRule() {
  return PolicyRule<SudoRule>::Resource(resourceFreeIPASudoRuleCreate, resourceFreeIPASudoRuleRead,
                                        resourceFreeIPASudoRuleUpdate, resourceFreeIPASudoRuleDelete);
}

}  // namespace quillmoss::legacyipa
