/*
 * Supplies the sudo rule's data source with its schema and with the table that fills it from the
 * server's reply. Both are put together from common rule parts and the parts special to sudo
 * rules, and NewRuleDataSource takes them through SudoRule. An attribute needs the same name in
 * the schema and in the table, so a change to one calls for the same change to the other.
 */
#include "brackenfold/freeipa/sudo_rule.h"

namespace brackenfold {

fw::Schema SudoRule::DataSourceSchema() {
  using A = fw::Attribute;
  const std::string_view what = kTexts.what;
  fw::Schema s;
  s.markdown_description = "FreeIPA User sudo rule data source";
  // The categories come in through kCategories, so only the order and the lists are added by hand
  // below.
  s.attributes = RuleDataSourceAttributes(what, kCategories);
  s.attributes.push_back(A::Int32("order").Computed().MarkdownDescription("Sudo rule order (must be unique)"));
  s.attributes.push_back(A::StringList("option").Computed().MarkdownDescription("List of options defined for this sudo rule."));
  // The counterpart of RuleMemberRows in DataSourceFields; the two have to stay together.
  AppendAll(s.attributes, RuleMemberAttributes(what));
  AppendAll(s.attributes, {
                              RuleListAttribute("member_allow_sudo_cmd", "allowed sudo commands", what),
                              RuleListAttribute("member_allow_sudo_cmdgroup", "allowed sudo command groups", what),
                              RuleListAttribute("member_deny_sudo_cmd", "denied sudo commands", what),
                              RuleListAttribute("member_deny_sudo_cmdgroup", "denied sudo command groups", what),
                              A::StringList("runasuser").Computed().MarkdownDescription("List of users authorised to be run as."),
                              A::StringList("runasgroup").Computed().MarkdownDescription("List of groups authorised to be run as."),
                          });
  return s;
}

std::vector<Binding<SudoRuleDataModel, NoRecord, NoRecord, freeipa::Sudorule>> SudoRule::DataSourceFields() {
  using M = SudoRuleDataModel;
  using E = freeipa::Sudorule;
  using B = Binding<M, NoRecord, NoRecord, E>;
  // Turns the resource's rows into rows that only read. The order comes in this way, which is why
  // it has an attribute of its own above but no row below.
  auto rows = ReadOnlyRows<M>(SudoRuleModel::Fields());
  rows.push_back(B::List("option", &M::Option, &E::Ipasudoopt));
  AppendAll(rows, RuleMemberRows<M, E>());
  // Allowed and denied commands come from separate members of the reply. B::List accepts either,
  // so the compiler would not notice a swap, and denied commands would show as allowed.
  AppendAll(rows, {
                      B::List("member_allow_sudo_cmd", &M::MemberAllowSudoCmd, &E::MemberallowcmdSudocmd),
                      B::List("member_allow_sudo_cmdgroup", &M::MemberAllowSudoCmdGroup, &E::MemberallowcmdSudocmdgroup),
                      B::List("member_deny_sudo_cmd", &M::MemberDenySudoCmd, &E::MemberdenycmdSudocmd),
                      B::List("member_deny_sudo_cmdgroup", &M::MemberDenySudoCmdGroup, &E::MemberdenycmdSudocmdgroup),
                      B::List("runasuser", &M::RunAsUser, &E::IpasudorunasUser),
                      B::List("runasgroup", &M::RunAsGroup, &E::IpasudorunasgroupGroup),
                  });
  return rows;
}

std::unique_ptr<fw::DataSource> NewSudoRuleDataSource() { return NewRuleDataSource<SudoRule>(); }

}  // namespace brackenfold
