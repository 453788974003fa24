// Data source freeipa_user: one user looked up by name with user_show.
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/identity_types.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/user_model.h"
#include "brackenfold/freeipa/user_schema.h"

namespace brackenfold {

namespace {

// Extends the user model with what only a lookup reports, so the rows of UserModel::Fields() work
// on it unchanged. The indirect lists hold what the user reaches through nested groups.
struct UserDataSourceModel : UserModel {
  fw::List MemberOfGroup;
  fw::List MemberOfSudoRule;
  fw::List MemberOfHBACRule;
  fw::List MemberOfIndirectGroup;
  fw::List MemberOfIndirectSudoRule;
  fw::List MemberOfIndirectHBACRule;
};

auto DataSourceFields() {
  using M = UserDataSourceModel;
  using U = freeipa::User;
  using B = Binding<M, NoRecord, NoRecord, U>;
  // FreeIPA does not give a password back, so "userpassword" is singled out here. The bindings
  // name NoRecord twice because a data source sends no changes and has only the read record.
  auto rows = ReadOnlyRows<M>(UserModel::Fields(), {"userpassword"});
  rows.insert(rows.end(), {
                              B::List("memberof_group", &M::MemberOfGroup, &U::MemberofGroup),
                              B::List("memberof_sudorule", &M::MemberOfSudoRule, &U::MemberofSudorule),
                              B::List("memberof_hbacrule", &M::MemberOfHBACRule, &U::MemberofHbacrule),
                              B::List("memberof_indirect_group", &M::MemberOfIndirectGroup, &U::MemberofindirectGroup),
                              B::List("memberof_indirect_sudorule", &M::MemberOfIndirectSudoRule,
                                      &U::MemberofindirectSudorule),
                              B::List("memberof_indirect_hbacrule", &M::MemberOfIndirectHBACRule,
                                      &U::MemberofindirectHbacrule),
                          });
  return rows;
}

class UserDataSource final : public ClientDataSource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_user";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    resp.schema.markdown_description = "FreeIPA User data source";
    resp.schema.attributes = UserDataSourceAttributes();
  }

  void Read(const fw::Context&, const fw::ReadDataSourceRequest& req, fw::ReadDataSourceResponse& resp) override {
    // One table serves loading the configuration, filling from the answer and writing the state,
    // so a row added to DataSourceFields takes part in all three.
    const auto fields = DataSourceFields();
    UserDataSourceModel m;
    if (!Load(req.config, fields, &m, resp.diagnostics)) return;

    freeipa::UserShowArgs args;
    freeipa::UserShowOptionalArgs opt{.UID = m.UID.ValueString(), .All = true};
    auto res = client().UserShow(&args, &opt);
    // A missing user is an error here, not an empty result, and no state is written.
    if (!res.ok()) {
      AddClientError(resp.diagnostics, res.status().ToString());
      return;
    }
    // An answer without this flag counts as an active user. The check comes before FillFrom so
    // that nothing of a deleted entry reaches the state.
    if (res->Result.Preserved.value_or(false)) {
      // user_show reaches users deleted with "preserve" too; no longer active.
      AddClientError(resp.diagnostics, m.UID.ValueString() +
                                           ": user not found: it was deleted with \"preserve\"; user_undel "
                                           "(ipa user-undel) restores it");
      return;
    }
    FillFrom(fields, res->Result, m, resp.diagnostics);
    if (resp.diagnostics.has_error()) return;
    // The login doubles as the id. It is set last, so only an active user whose values all
    // converted gets one.
    m.Id = fw::String::Known(m.UID.ValueString());
    resp.diagnostics.append(resp.state.Set(fields, m));
  }
};

}  // namespace

std::unique_ptr<fw::DataSource> NewUserDataSource() { return std::make_unique<UserDataSource>(); }

}  // namespace brackenfold
