// Data source freeipa_group: one user group looked up by name.
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/group_model.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/identity_types.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"

namespace brackenfold {

namespace {

// Deriving from the resource's model lets the shared rows in UserGroupModel::Fields() address this
// type too. The added lists hold the group's members and the groups and rules it belongs to, with
// direct and indirect relations kept apart.
struct UserGroupDataSourceModel : UserGroupModel {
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
};

// Builds the table that Read uses three times: to load the configuration, to copy the server's
// group into the model and to write the state. Both record types for writing are NoRecord, since a
// data source sends no changes.
auto DataSourceFields() {
  using M = UserGroupDataSourceModel;
  using E = freeipa::Group;
  using B = Binding<M, NoRecord, NoRecord, E>;
  // The four named keys have no attribute in Schema below. The other four shared rows, id, name,
  // description and gid_number, do.
  auto rows = ReadOnlyRows<M>(UserGroupModel::Fields(), {"nonposix", "external", "addattr", "setattr"});
  // Each row ties an attribute key to a model list and the matching list of the Group entity. With
  // these 11 rows added to the four shared ones, the table has to agree with the 15 attributes in
  // Schema, so a new attribute needs a model field, a row and a schema entry.
  rows.insert(rows.end(),
              {
                  B::List("member_external", &M::Ipaexternalmember, &E::Ipaexternalmember),
                  B::List("member_user", &M::MemberUser, &E::MemberUser),
                  B::List("member_group", &M::MemberGroup, &E::MemberGroup),
                  B::List("memberof_group", &M::MemberOfGroup, &E::MemberofGroup),
                  B::List("memberof_sudorule", &M::MemberOfSudoRule, &E::MemberofSudorule),
                  B::List("memberof_hbacrule", &M::MemberOfHBACRule, &E::MemberofHbacrule),
                  B::List("member_indirect_user", &M::MemberIndirectUser, &E::MemberindirectUser),
                  B::List("member_indirect_group", &M::MemberIndirectGroup, &E::MemberindirectGroup),
                  B::List("memberof_indirect_group", &M::MemberOfIndirectGroup, &E::MemberofindirectGroup),
                  B::List("memberof_indirect_sudorule", &M::MemberOfIndirectSudoRule, &E::MemberofindirectSudorule),
                  B::List("memberof_indirect_hbacrule", &M::MemberOfIndirectHBACRule, &E::MemberofindirectHbacrule),
              });
  return rows;
}

// Only the name comes from the user; everything else is computed from a single group_show request
// made in Read.
class UserGroupDataSource final : public ClientDataSource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    // A provider type name of "freeipa" gives "freeipa_group", the same name the resource uses.
    resp.type_name = req.provider_type_name + "_group";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    // Computed without Optional means a configuration cannot set these lists; they are filled only
    // by Read.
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

  // Loads the configuration, asks the server for the group, fills the model from the answer and
  // writes it to the state. An early return leaves the state unset and relies on the diagnostics
  // to tell the user why.
  void Read(const fw::Context& ctx, const fw::ReadDataSourceRequest& req,
            fw::ReadDataSourceResponse& resp) override {
    const auto fields = DataSourceFields();
    UserGroupDataSourceModel m;
    if (!Load(req.config, fields, &m, resp.diagnostics)) return;

    freeipa::GroupShowArgs args{.Cn = m.Name.ValueString()};
    // All requests the full set of attributes, whereas the resource's existence check before
    // creation asks for no members.
    freeipa::GroupShowOptionalArgs opt{.All = true};
    ctx.log().Debug("[DEBUG] Read freeipa group " + m.Name.ValueString());
    auto res = client().GroupShow(&args, &opt);
    // A missing group is an error here like any other failure. The resource's Read instead drops a
    // missing group from the state, which makes sense only for something it manages.
    if (!res.ok()) {
      AddClientError(resp.diagnostics, res.status().ToString());
      return;
    }
    // A reference into res, so res has to outlive every use of g below.
    const freeipa::Group& g = res->Result;
    ctx.log().Debug("[DEBUG] Read freeipa group " + LogText(*res));
    ctx.log().Debug("[DEBUG] Read freeipa group " + LogText(g));
    FillFrom(fields, g, m, resp.diagnostics);
    ctx.log().Debug("[DEBUG] Read freeipa group Cn " + g.Cn);
    // Description and GID are optional in the entity, and a non-POSIX group has no GID, so each is
    // tested before it is dereferenced.
    if (g.Description) ctx.log().Debug("[DEBUG] Read freeipa group Description " + *g.Description);
    if (g.Gidnumber) ctx.log().Debug("[DEBUG] Read freeipa group GID " + std::to_string(*g.Gidnumber));
    // The id row is bound to no entity field, so FillFrom has no source for it. It is set by hand
    // from the name, and this must happen before the state is written.
    m.Id = fw::String::Known(m.Name.ValueString());
    resp.diagnostics.append(resp.state.Set(fields, m));
  }
};

}  // namespace

std::unique_ptr<fw::DataSource> NewUserGroupDataSource() { return std::make_unique<UserGroupDataSource>(); }

}  // namespace brackenfold
