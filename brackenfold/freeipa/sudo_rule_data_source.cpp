#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/sudo_rule.h"

namespace brackenfold {

fw::Schema SudoRule::DataSourceSchema() {
  using A = fw::Attribute;
  auto text = [](const char* key, const char* description) {
    return A::String(key).Computed().MarkdownDescription(description);
  };
  auto list = [](const char* key, const char* description) {
    return A::StringList(key).Computed().MarkdownDescription(description);
  };
  fw::Schema s;
  s.markdown_description = "FreeIPA User sudo rule data source";
  s.attributes = {
      DataSourceIdAttribute(),
      A::String("name").Required().MarkdownDescription("Name of the sudo rule"),
      text("description", "Description of the sudo rule"),
      A::Bool("enabled").Computed().MarkdownDescription("Enable this sudo rule"),
      text("usercategory", "User category the sudo rule is applied to (allowed value: all)"),
      text("hostcategory", "Host category the sudo rule is applied to (allowed value: all)"),
      text("commandcategory", "Command category the sudo rule is applied to (allowed value: all)"),
      text("runasusercategory", "Run as user category the sudo rule is applied to (allowed value: all)"),
      text("runasgroupcategory", "Run as group category the sudo rule is applied to (allowed value: all)"),
      A::Int32("order").Computed().MarkdownDescription("Sudo rule order (must be unique)"),
      list("option", "List of options defined for this sudo rule."),
      list("member_user", "List of users member of this sudo rule."),
      list("member_group", "List of user groups member of this sudo rule."),
      list("member_host", "List of hosts member of this sudo rule."),
      list("member_hostgroup", "List of host groups member of this sudo rule."),
      list("member_allow_sudo_cmd", "List of allowed sudo commands member of this sudo rule."),
      list("member_allow_sudo_cmdgroup", "List of allowed sudo command groups member of this sudo rule."),
      list("member_deny_sudo_cmd", "List of denied sudo commands member of this sudo rule."),
      list("member_deny_sudo_cmdgroup", "List of denied sudo command groups member of this sudo rule."),
      list("runasuser", "List of users authorised to be run as."),
      list("runasgroup", "List of groups authorised to be run as."),
  };
  return s;
}

std::vector<Binding<SudoRuleDataModel, NoRecord, NoRecord, freeipa::Sudorule>> SudoRule::DataSourceFields() {
  using M = SudoRuleDataModel;
  using E = freeipa::Sudorule;
  using B = Binding<M, NoRecord, NoRecord, E>;
  auto rows = ReadOnlyRows<M>(SudoRuleModel::Fields());
  rows.insert(rows.end(),
              {
                  B::List("option", &M::Option, &E::Ipasudoopt),
                  B::List("member_user", &M::MemberUser, &E::MemberuserUser),
                  B::List("member_group", &M::MemberGroup, &E::MemberuserGroup),
                  B::List("member_host", &M::MemberHost, &E::MemberhostHost),
                  B::List("member_hostgroup", &M::MemberHostGroup, &E::MemberhostHostgroup),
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
