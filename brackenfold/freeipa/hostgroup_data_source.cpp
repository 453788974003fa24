// data.freeipa_hostgroup: one FreeIPA host group looked up by its name
// (hostgroup_show).
#include <array>

#include "brackenfold/freeipa/host_types.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/provider_data.h"
#include "brackenfold/freeipa/refresh.h"

namespace brackenfold {

namespace {

struct HostGroupDataSourceModel {
  fw::String Id;
  fw::String Name;
  fw::String Description;
  fw::List MemberHost;
  fw::List MemberHostgroup;
  fw::List MemberOfHostgroup;
  fw::List MemberOfSudoRule;
  fw::List MemberOfHBACRule;
  fw::List MemberIndirectHost;
  fw::List MemberIndirectHostgroup;
  fw::List MemberOfIndirectHostgroup;
  fw::List MemberOfIndirectSudoRule;
  fw::List MemberOfIndirectHBACRule;

  static constexpr auto Fields() {
    using F = fw::Field<HostGroupDataSourceModel>;
    using M = HostGroupDataSourceModel;
    return std::array{F{"id", &M::Id},
                      F{"name", &M::Name},
                      F{"description", &M::Description},
                      F{"member_host", &M::MemberHost},
                      F{"member_hostgroup", &M::MemberHostgroup},
                      F{"memberof_hostgroup", &M::MemberOfHostgroup},
                      F{"memberof_sudorule", &M::MemberOfSudoRule},
                      F{"memberof_hbacrule", &M::MemberOfHBACRule},
                      F{"member_indirect_host", &M::MemberIndirectHost},
                      F{"member_indirect_hostgroup", &M::MemberIndirectHostgroup},
                      F{"memberof_indirect_hostgroup", &M::MemberOfIndirectHostgroup},
                      F{"memberof_indirect_sudorule", &M::MemberOfIndirectSudoRule},
                      F{"memberof_indirect_hbacrule", &M::MemberOfIndirectHBACRule}};
  }
};

class HostGroupDataSource final : public fw::DataSource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_hostgroup";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    using A = fw::Attribute;
    auto list = [](const char* key, const char* text) {
      return A::StringList(key).Computed().MarkdownDescription(text);
    };
    resp.schema.markdown_description = "FreeIPA Hostgroup data source";
    resp.schema.attributes = {
        DataSourceIdAttribute(),
        A::String("name").Required().MarkdownDescription("Hostgroup name"),
        A::String("description").Computed().MarkdownDescription("Hostgroup Description"),
        list("member_host", "List of hosts that are member of this hostgroup."),
        list("member_hostgroup", "List of hostgroups that are member of this hostgroup."),
        list("memberof_hostgroup", "List of hostgroups this hostgroup is member of."),
        list("memberof_sudorule", "List of SUDO rules this hostgroup is member of."),
        list("memberof_hbacrule", "List of HBAC rules this hostgroup is member of."),
        list("member_indirect_host", "List of hosts that are is indirectly member of this hostgroup."),
        list("member_indirect_hostgroup", "List of hostgroups that are is indirectly member of this hostgroup."),
        list("memberof_indirect_hostgroup", "List of hostgroups this hostgroup is is indirectly member of."),
        list("memberof_indirect_sudorule", "List of SUDO rules this hostgroup is is indirectly member of."),
        list("memberof_indirect_hbacrule", "List of HBAC rules this hostgroup is indirectly member of."),
    };
  }

  void Configure(const fw::Context&, const fw::ConfigureRequest& req, fw::ConfigureResponse& resp) override {
    ConfigureClient(req, resp, &client);
  }

  void Read(const fw::Context& ctx, const fw::ReadDataSourceRequest& req, fw::ReadDataSourceResponse& resp) override {
    HostGroupDataSourceModel data;
    resp.diagnostics.append(req.config.Get(&data));
    if (resp.diagnostics.has_error() || !HaveClient(client, resp.diagnostics)) return;

    freeipa::HostgroupShowArgs args{.Cn = data.Name.ValueString()};
    freeipa::HostgroupShowOptionalArgs opt{.All = true};
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup " + args.Cn);
    auto res = client->HostgroupShow(&args, &opt);
    if (!res.ok()) {
      AddClientError(resp.diagnostics, res.status().ToString());
      return;
    }
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup " + LogText(*res));
    const freeipa::Hostgroup& group = res->Result;
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup " + LogText(group));

    data.Name = fw::String::Known(group.Cn);
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup Cn " + group.Cn);
    if (group.Description) {
      data.Description = fw::String::Known(*group.Description);
      ctx.log().Debug("[DEBUG] Read freeipa group Description " + *group.Description);
    }
    Take(data.MemberHost, group.MemberHost);
    Take(data.MemberHostgroup, group.MemberHostgroup);
    Take(data.MemberOfHostgroup, group.MemberofHostgroup);
    Take(data.MemberOfSudoRule, group.MemberofSudorule);
    Take(data.MemberOfHBACRule, group.MemberofHbacrule);
    Take(data.MemberIndirectHost, group.MemberindirectHost);
    Take(data.MemberIndirectHostgroup, group.MemberindirectHostgroup);
    Take(data.MemberOfIndirectHostgroup, group.MemberofindirectHostgroup);
    Take(data.MemberOfIndirectSudoRule, group.MemberofindirectSudorule);
    Take(data.MemberOfIndirectHBACRule, group.MemberofindirectHbacrule);
    data.Id = data.Name;
    resp.diagnostics.append(resp.state.Set(data));
  }

 private:
  ClientPtr client;
};

}  // namespace

std::unique_ptr<fw::DataSource> NewHostGroupDataSource() { return std::make_unique<HostGroupDataSource>(); }

}  // namespace brackenfold
