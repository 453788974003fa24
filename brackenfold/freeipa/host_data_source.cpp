// data.freeipa_host: one FreeIPA host looked up by its name (host_show).
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/host_model.h"
#include "brackenfold/freeipa/host_types.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"

namespace brackenfold {

namespace {

// Adds what the server reports about the host's memberships to the fields shared with HostModel.
// The lists are filled from the host record alone and have no add or mod side.
struct HostDataSourceModel : HostModel {
  fw::List MemberOfHostGroup;
  fw::List MemberOfSudoRule;
  fw::List MemberOfHBACRule;
  // Indirect means reached through nesting: with web1 in web and web in all-servers, the direct
  // list holds web and this one holds all-servers.
  fw::List MemberOfIndirectHostGroup;
  fw::List MemberOfIndirectSudoRule;
  fw::List MemberOfIndirectHBACRule;
};

// Builds the one table that Read() uses for loading the configuration, filling the model and
// writing the state.
auto DataSourceFields() {
  using M = HostDataSourceModel;
  using H = freeipa::Host;
  using B = Binding<M, NoRecord, NoRecord, H>;
  // The five names are host fields that have no attribute in the schema below, so their rows are
  // left out. A field added to HostModel needs either an attribute in Schema() or an entry in this
  // list.
  auto rows = ReadOnlyRows<M>(HostModel::Fields(),
                              {"ip_address", "force", "userpassword", "random_password", "generated_password"});
  // Each name has to match an attribute in Schema(), since rows and schema are tied by that text
  // alone.
  rows.insert(rows.end(), {
                              B::List("memberof_hostgroup", &M::MemberOfHostGroup, &H::MemberofHostgroup),
                              B::List("memberof_sudorule", &M::MemberOfSudoRule, &H::MemberofSudorule),
                              B::List("memberof_hbacrule", &M::MemberOfHBACRule, &H::MemberofHbacrule),
                              B::List("memberof_indirect_hostgroup", &M::MemberOfIndirectHostGroup,
                                      &H::MemberofindirectHostgroup),
                              B::List("memberof_indirect_sudorule", &M::MemberOfIndirectSudoRule,
                                      &H::MemberofindirectSudorule),
                              B::List("memberof_indirect_hbacrule", &M::MemberOfIndirectHBACRule,
                                      &H::MemberofindirectHbacrule),
                          });
  return rows;
}

// Keeps no data of its own between calls: the rows, the model and the reply are locals of Read(),
// and the client comes from the base class.
class HostDataSource final : public ClientDataSource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    // A provider named freeipa gets freeipa_host.
    resp.type_name = req.provider_type_name + "_host";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    using A = fw::Attribute;
    resp.schema.markdown_description = "FreeIPA Host data source";
    // name is the only attribute a configuration must give, because it is the key of the lookup.
    // The attributes here and the rows of DataSourceFields() have to be changed together.
    resp.schema.attributes = {
        DataSourceIdAttribute(),
        A::String("name").Required().MarkdownDescription("Host name"),
        A::String("description").Computed().MarkdownDescription("A description of this host"),
        A::String("locality").Computed().MarkdownDescription("Host locality (e.g. 'Baltimore, MD')"),
        A::String("location").Computed().MarkdownDescription("Host location (e.g. 'Lab 2')"),
        A::String("platform").Computed().MarkdownDescription("Host hardware platform (e.g. 'Lenovo T61')"),
        A::String("operating_system")
            .Computed()
            .MarkdownDescription("Host operating system and version (e.g. 'Fedora 40')"),
        A::StringList("user_certificates").Computed().MarkdownDescription("Base-64 encoded host certificate"),
        A::StringList("mac_addresses").Computed().MarkdownDescription("Hardware MAC address(es) on this host"),
        A::StringList("ipasshpubkeys").Computed().MarkdownDescription("SSH public keys"),
        A::StringList("userclass")
            .Computed()
            .MarkdownDescription(
                "Host category (semantics placed on this attribute are for local interpretation)"),
        A::String("assigned_idview").Computed().MarkdownDescription("Assigned ID View"),
        A::StringList("krb_auth_indicators")
            .Computed()
            .MarkdownDescription(
                "Defines a whitelist for Authentication Indicators. Use 'otp' to allow OTP-based 2FA "
                "authentications. Use 'radius' to allow RADIUS-based 2FA authentications. Other values may "
                "be used for custom configurations."),
        A::Bool("krb_preauth").Computed().MarkdownDescription("Pre-authentication is required for the service"),
        A::Bool("trusted_for_delegation")
            .Optional()
            .MarkdownDescription("Client credentials may be delegated to the service"),
        A::Bool("trusted_to_auth_as_delegate")
            .Computed()
            .MarkdownDescription("The service is allowed to authenticate on behalf of a client"),
        A::StringList("memberof_hostgroup")
            .Computed()
            .MarkdownDescription("List of hostgroups this host is member of."),
        A::StringList("memberof_sudorule")
            .Computed()
            .MarkdownDescription("List of SUDO rules this host is member of."),
        A::StringList("memberof_hbacrule")
            .Computed()
            .MarkdownDescription("List of HBAC rules this host is member of."),
        A::StringList("memberof_indirect_hostgroup")
            .Computed()
            .MarkdownDescription("List of hostgroups this host is indirectly member of."),
        A::StringList("memberof_indirect_sudorule")
            .Computed()
            .MarkdownDescription("List of SUDO rules this host is indirectly member of."),
        A::StringList("memberof_indirect_hbacrule")
            .Computed()
            .MarkdownDescription("List of HBAC rules this host is indirectly member of."),
    };
  }

  // Takes the name from the configuration, asks the server for that host and copies the record
  // into the state. The state is set on the last line only, so either early return leaves it
  // untouched and reports through the diagnostics.
  void Read(const fw::Context& ctx, const fw::ReadDataSourceRequest& req, fw::ReadDataSourceResponse& resp) override {
    const auto fields = DataSourceFields();
    HostDataSourceModel data;
    // Load() has put its reasons into the diagnostics, and without a usable name there is nothing
    // to ask for.
    if (!Load(req.config, fields, &data, resp.diagnostics)) return;

    freeipa::HostShowArgs args{.Fqdn = data.Name.ValueString()};
    // Requests the full entry; FreeIPA otherwise returns just its default set of attributes.
    freeipa::HostShowOptionalArgs opt{.All = true};
    auto res = client().HostShow(&args, &opt);
    // A host that does not exist ends here as well: it is an error with the server's text, not an
    // empty result.
    if (!res.ok()) {
      AddClientError(resp.diagnostics, res.status().ToString());
      return;
    }
    // Refers into res, so res has to stay alive and unmoved until the last use of host.
    const freeipa::Host& host = res->Result;
    ctx.log().Debug("[DEBUG] Read freeipa host " + LogText(host));
    // Attributes the record lacks come out as null, not as empty lists: a host without
    // certificates has a null user_certificates.
    FillFrom(fields, host, data, resp.diagnostics);
    // Taken from the model's name and not from host.Fqdn, so that id and name agree. A lookup of
    // WEB1.example.test gives that spelling for both, even when the host was added as
    // web1.example.test.
    data.Id = fw::String::Known(data.Name.ValueString());
    ctx.log().Debug("[DEBUG] Read freeipa host " + host.Fqdn);
    resp.diagnostics.append(resp.state.Set(fields, data));
  }
};

}  // namespace

// The caller owns the new data source.
std::unique_ptr<fw::DataSource> NewHostDataSource() { return std::make_unique<HostDataSource>(); }

}  // namespace brackenfold
