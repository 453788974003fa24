// data.freeipa_sudo_cmdgroup: one sudo command group looked up by its name
// (sudocmdgroup_show).
#include <array>

#include "brackenfold/freeipa/attribute_binding.h"
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/sudo_cmd_types.h"

namespace brackenfold {

namespace {

// Filled in two steps: the configuration gives the name, then the reply gives the description and
// the members.
struct SudoCmdGroupDataSourceModel {
  fw::String Id;
  fw::String Name;
  fw::String Description;
  fw::List MemberSudocmd;

  // The two NoRecord arguments stand where a resource has its add and modify types; a data source
  // sends neither, so a row names only the reply's member. Id and name are plain rows with no such
  // member, and Read handles them itself.
  static constexpr auto Fields() {
    using M = SudoCmdGroupDataSourceModel;
    using E = freeipa::Sudocmdgroup;
    using B = Binding<M, NoRecord, NoRecord, E>;
    return std::array{B::Plain("id", &M::Id), B::Plain("name", &M::Name),
                      B::Text("description", &M::Description, &E::Description),
                      B::List("member_sudocmd", &M::MemberSudocmd, &E::MemberSudocmd)};
  }
};

// Looks the group up afresh on each read: the model starts from the configuration alone, and no
// prior state takes part.
class SudoCmdGroupDataSource final : public ClientDataSource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_sudo_cmdgroup";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    using A = fw::Attribute;
    resp.schema.markdown_description = "FreeIPA User sudo command group data source";
    resp.schema.attributes = {
        DataSourceIdAttribute(),
        A::String("name").Required().MarkdownDescription("Name of the sudo command group"),
        A::String("description").Computed().MarkdownDescription("Description of the sudo command group"),
        A::StringList("member_sudocmd")
            .Computed()
            .MarkdownDescription("List of sudo commands that are member of the sudo command group"),
    };
  }

  void Read(const fw::Context& ctx, const fw::ReadDataSourceRequest& req, fw::ReadDataSourceResponse& resp) override {
    // The same table serves loading the configuration, filling from the reply and writing the
    // state.
    const auto fields = SudoCmdGroupDataSourceModel::Fields();
    SudoCmdGroupDataSourceModel data;
    if (!Load(req.config, fields, &data, resp.diagnostics)) return;

    freeipa::SudocmdgroupShowArgs args{.Cn = data.Name.ValueString()};
    freeipa::SudocmdgroupShowOptionalArgs opt{.All = true};
    auto res = client().SudocmdgroupShow(&args, &opt);
    // Every failure is reported, a missing group included: unlike a resource, a data source has no
    // object to drop from state.
    if (!res.ok()) {
      AddClientError(resp.diagnostics, res.status().ToString());
      return;
    }
    const freeipa::Sudocmdgroup& group = res->Result;
    ctx.log().Debug("[DEBUG] Read freeipa sudo command group " + LogText(group));
    // Takes the reply without the refresh rule, which would leave the computed attributes null, as
    // they are at this point.
    FillFrom(fields, group, data, resp.diagnostics);
    // The id repeats the configured name, not the reply's Cn: a lookup of "Ops" answered with
    // "ops" still gets the id "Ops".
    data.Id = data.Name;
    ctx.log().Debug("[DEBUG] Read freeipa sudo command group " + group.Cn);
    resp.diagnostics.append(resp.state.Set(fields, data));
  }
};

}  // namespace

std::unique_ptr<fw::DataSource> NewSudoCmdGroupDataSource() { return std::make_unique<SudoCmdGroupDataSource>(); }

}  // namespace brackenfold
