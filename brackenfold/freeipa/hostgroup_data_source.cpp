// data.freeipa_hostgroup: one FreeIPA host group looked up by its name
// (hostgroup_show).
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/host_types.h"
#include "brackenfold/freeipa/hostgroup_model.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"

namespace brackenfold {

namespace {

// Ten computed lists on top of the inherited id, name and description. A list exists in three
// places that must agree: the member here, its row in DataSourceFields and its attribute in
// Schema, the last two joined by the same key, such as "member_host".
struct HostGroupDataSourceModel : HostGroupModel {
  fw::List MemberHost;
  fw::List MemberHostgroup;
  fw::List MemberOfHostgroup;
  fw::List MemberOfSudoRule;
  fw::List MemberOfHBACRule;
  // From here on membership holds through nesting: with host h in group inner and inner in group
  // outer, a lookup of outer finds h among these and inner among the direct hostgroups.
  fw::List MemberIndirectHost;
  fw::List MemberIndirectHostgroup;
  fw::List MemberOfIndirectHostgroup;
  fw::List MemberOfIndirectSudoRule;
  fw::List MemberOfIndirectHBACRule;
};

// Rows that tie each model member to its schema key and its place in the server's entity. NoRecord
// fills the add and modify slots, since a data source sends neither command.
auto DataSourceFields() {
  using M = HostGroupDataSourceModel;
  using E = freeipa::Hostgroup;
  using B = Binding<M, NoRecord, NoRecord, E>;
  // The shared rows are written for HostGroupModel and its add and modify options, so they are
  // turned into rows of this model before the lists join them in one container.
  auto rows = ReadOnlyRows<M>(HostGroupModel::Fields());
  rows.insert(rows.end(), {
                              B::List("member_host", &M::MemberHost, &E::MemberHost),
                              B::List("member_hostgroup", &M::MemberHostgroup, &E::MemberHostgroup),
                              B::List("memberof_hostgroup", &M::MemberOfHostgroup, &E::MemberofHostgroup),
                              B::List("memberof_sudorule", &M::MemberOfSudoRule, &E::MemberofSudorule),
                              B::List("memberof_hbacrule", &M::MemberOfHBACRule, &E::MemberofHbacrule),
                              B::List("member_indirect_host", &M::MemberIndirectHost, &E::MemberindirectHost),
                              B::List("member_indirect_hostgroup", &M::MemberIndirectHostgroup,
                                      &E::MemberindirectHostgroup),
                              B::List("memberof_indirect_hostgroup", &M::MemberOfIndirectHostgroup,
                                      &E::MemberofindirectHostgroup),
                              B::List("memberof_indirect_sudorule", &M::MemberOfIndirectSudoRule,
                                      &E::MemberofindirectSudorule),
                              B::List("memberof_indirect_hbacrule", &M::MemberOfIndirectHBACRule,
                                      &E::MemberofindirectHbacrule),
                          });
  return rows;
}

class HostGroupDataSource final : public ClientDataSource {
 public:
  // The resource answers with the same type name, which is no clash because Terraform keeps data
  // sources and resources apart.
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_hostgroup";
  }

  // The name is the sole input; the rest is computed, so a configuration cannot set it.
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

  void Read(const fw::Context& ctx, const fw::ReadDataSourceRequest& req, fw::ReadDataSourceResponse& resp) override {
    const auto fields = DataSourceFields();
    HostGroupDataSourceModel data;
    if (!Load(req.config, fields, &data, resp.diagnostics)) return;

    freeipa::HostgroupShowArgs args{.Cn = data.Name.ValueString()};
    // Asks for the entry with all its attributes, as this one answer has to fill the description
    // and the ten lists.
    freeipa::HostgroupShowOptionalArgs opt{.All = true};
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup " + args.Cn);
    auto res = client().HostgroupShow(&args, &opt);
    // A missing group is an error here like any other failure, whereas the resource's Read drops
    // its state: a lookup has no earlier object to let go.
    if (!res.ok()) {
      AddClientError(resp.diagnostics, res.status().ToString());
      return;
    }
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup " + LogText(*res));
    const freeipa::Hostgroup& group = res->Result;
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup " + LogText(group));

    FillFrom(fields, group, data, resp.diagnostics);
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup Cn " + group.Cn);
    if (group.Description) ctx.log().Debug("[DEBUG] Read freeipa group Description " + *group.Description);
    // No server attribute feeds the id, whose row names only the model member, so it is copied
    // from the name by hand before the state is stored.
    data.Id = data.Name;
    resp.diagnostics.append(resp.state.Set(fields, data));
  }
};

}  // namespace

// Sits outside the unnamed namespace so that the linker can take it in place of the weak
// placeholder that returns null.
std::unique_ptr<fw::DataSource> NewHostGroupDataSource() { return std::make_unique<HostGroupDataSource>(); }

}  // namespace brackenfold
