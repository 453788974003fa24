// Data source freeipa_group: one user group looked up by name.
#include <array>

#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/identity_types.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/provider_data.h"
#include "brackenfold/freeipa/refresh.h"

namespace brackenfold {

namespace {

struct UserGroupDataSourceModel {
  fw::String Id;
  fw::String Name;
  fw::String Description;
  fw::Int64 GidNumber;
  fw::List Ipaexternalmember;
  fw::List MemberUser;
  fw::List MemberGroup;
  fw::List MemberOfGroup;
  fw::List MemberOfSudoRule;
  fw::List MemberOfHBACRule;
  fw::List MemberIndirectUser;
  fw::List MemberIndirectGroup;
  fw::List MemberOfIndirectGroup;
  fw::List MemberOfIndirectSudoRule;
  fw::List MemberOfIndirectHBACRule;

  static constexpr auto Fields() {
    using F = fw::Field<UserGroupDataSourceModel>;
    using M = UserGroupDataSourceModel;
    return std::array{F{"id", &M::Id},
                      F{"name", &M::Name},
                      F{"description", &M::Description},
                      F{"gid_number", &M::GidNumber},
                      F{"member_external", &M::Ipaexternalmember},
                      F{"member_user", &M::MemberUser},
                      F{"member_group", &M::MemberGroup},
                      F{"memberof_group", &M::MemberOfGroup},
                      F{"memberof_sudorule", &M::MemberOfSudoRule},
                      F{"memberof_hbacrule", &M::MemberOfHBACRule},
                      F{"member_indirect_user", &M::MemberIndirectUser},
                      F{"member_indirect_group", &M::MemberIndirectGroup},
                      F{"memberof_indirect_group", &M::MemberOfIndirectGroup},
                      F{"memberof_indirect_sudorule", &M::MemberOfIndirectSudoRule},
                      F{"memberof_indirect_hbacrule", &M::MemberOfIndirectHBACRule}};
  }
};

class UserGroupDataSource final : public fw::DataSource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_group";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    auto list = [](const char* key, const char* description) {
      return fw::Attribute::StringList(key).Computed().MarkdownDescription(description);
    };
    resp.schema.markdown_description = "FreeIPA User Group data source";
    resp.schema.attributes = {
        DataSourceIdAttribute(),
        fw::Attribute::String("name").Required().MarkdownDescription("Group name"),
        fw::Attribute::String("description").Computed().MarkdownDescription("Group Description"),
        fw::Attribute::Int64("gid_number").Computed().MarkdownDescription("GID (use this option to set it manually)"),
        list("member_external", "List of external users (from trusted domain) that are member of this group."),
        list("member_user", "List of users that are member of this group."),
        list("member_group", "List of groups that are member of this group."),
        list("memberof_group", "List of groups this group is member of."),
        list("memberof_sudorule", "List of SUDO rules this group is member of."),
        list("memberof_hbacrule", "List of HBAC rules this group is member of."),
        list("member_indirect_user", "List of users that are is indirectly member of this group."),
        list("member_indirect_group", "List of groups that are is indirectly member of this group."),
        list("memberof_indirect_group", "List of groups this group is is indirectly member of."),
        list("memberof_indirect_sudorule", "List of SUDO rules this group is is indirectly member of."),
        list("memberof_indirect_hbacrule", "List of HBAC rules this group is indirectly member of."),
    };
  }

  void Configure(const fw::Context&, const fw::ConfigureRequest& req, fw::ConfigureResponse& resp) override {
    ConfigureClient(req, resp, &client);
  }

  void Read(const fw::Context& ctx, const fw::ReadDataSourceRequest& req,
            fw::ReadDataSourceResponse& resp) override {
    UserGroupDataSourceModel m;
    resp.diagnostics.append(req.config.Get(&m));
    if (resp.diagnostics.has_error() || !HaveClient(client, resp.diagnostics)) return;

    freeipa::GroupShowArgs args{.Cn = m.Name.ValueString()};
    freeipa::GroupShowOptionalArgs opt{.All = true};
    ctx.log().Debug("[DEBUG] Read freeipa group " + m.Name.ValueString());
    auto res = client->GroupShow(&args, &opt);
    if (!res.ok()) {
      AddClientError(resp.diagnostics, res.status().ToString());
      return;
    }
    const freeipa::Group& g = res->Result;
    ctx.log().Debug("[DEBUG] Read freeipa group " + LogText(*res));
    ctx.log().Debug("[DEBUG] Read freeipa group " + LogText(g));
    m.Name = fw::String::Known(g.Cn);
    ctx.log().Debug("[DEBUG] Read freeipa group Cn " + g.Cn);
    if (g.Description) {
      m.Description = fw::String::Known(*g.Description);
      ctx.log().Debug("[DEBUG] Read freeipa group Description " + *g.Description);
    }
    if (g.Gidnumber) {
      m.GidNumber = fw::Int64::Known(*g.Gidnumber);
      ctx.log().Debug("[DEBUG] Read freeipa group GID " + std::to_string(*g.Gidnumber));
    }
    Take(m.Ipaexternalmember, g.Ipaexternalmember);
    Take(m.MemberUser, g.MemberUser);
    Take(m.MemberGroup, g.MemberGroup);
    Take(m.MemberOfGroup, g.MemberofGroup);
    Take(m.MemberOfSudoRule, g.MemberofSudorule);
    Take(m.MemberOfHBACRule, g.MemberofHbacrule);
    Take(m.MemberIndirectUser, g.MemberindirectUser);
    Take(m.MemberIndirectGroup, g.MemberindirectGroup);
    Take(m.MemberOfIndirectGroup, g.MemberofindirectGroup);
    Take(m.MemberOfIndirectSudoRule, g.MemberofindirectSudorule);
    Take(m.MemberOfIndirectHBACRule, g.MemberofindirectHbacrule);
    m.Id = fw::String::Known(m.Name.ValueString());
    resp.diagnostics.append(resp.state.Set(m));
  }

 private:
  ClientPtr client;
};

}  // namespace

std::unique_ptr<fw::DataSource> NewUserGroupDataSource() { return std::make_unique<UserGroupDataSource>(); }

}  // namespace brackenfold
