// data.freeipa_host: one FreeIPA host looked up by its name (host_show).
#include <array>

#include "brackenfold/freeipa/host_lists.h"
#include "brackenfold/freeipa/host_types.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/provider_data.h"
#include "brackenfold/freeipa/refresh.h"

namespace brackenfold {

namespace {

struct HostDataSourceModel {
  fw::String Id;
  fw::String Name;
  fw::String Description;
  fw::String Locality;
  fw::String Location;
  fw::String Platform;
  fw::String OperatingSystem;
  fw::List UserCertificates;
  fw::List MacAddresses;
  fw::List IpaSshPubKeys;
  fw::List Userclass;
  fw::String AssignedIdView;
  fw::List KrbAuthIndicator;
  fw::Bool KrbPreAuth;
  fw::Bool TrustedForDelegation;
  fw::Bool TrustedToAuthAsDelegate;
  fw::List MemberOfHostGroup;
  fw::List MemberOfSudoRule;
  fw::List MemberOfHBACRule;
  fw::List MemberOfIndirectHostGroup;
  fw::List MemberOfIndirectSudoRule;
  fw::List MemberOfIndirectHBACRule;

  static constexpr auto Fields() {
    using F = fw::Field<HostDataSourceModel>;
    using M = HostDataSourceModel;
    return std::array{F{"id", &M::Id},
                      F{"name", &M::Name},
                      F{"description", &M::Description},
                      F{"locality", &M::Locality},
                      F{"location", &M::Location},
                      F{"platform", &M::Platform},
                      F{"operating_system", &M::OperatingSystem},
                      F{"user_certificates", &M::UserCertificates},
                      F{"mac_addresses", &M::MacAddresses},
                      F{"ipasshpubkeys", &M::IpaSshPubKeys},
                      F{"userclass", &M::Userclass},
                      F{"assigned_idview", &M::AssignedIdView},
                      F{"krb_auth_indicators", &M::KrbAuthIndicator},
                      F{"krb_preauth", &M::KrbPreAuth},
                      F{"trusted_for_delegation", &M::TrustedForDelegation},
                      F{"trusted_to_auth_as_delegate", &M::TrustedToAuthAsDelegate},
                      F{"memberof_hostgroup", &M::MemberOfHostGroup},
                      F{"memberof_sudorule", &M::MemberOfSudoRule},
                      F{"memberof_hbacrule", &M::MemberOfHBACRule},
                      F{"memberof_indirect_hostgroup", &M::MemberOfIndirectHostGroup},
                      F{"memberof_indirect_sudorule", &M::MemberOfIndirectSudoRule},
                      F{"memberof_indirect_hbacrule", &M::MemberOfIndirectHBACRule}};
  }
};

class HostDataSource final : public fw::DataSource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_host";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    using A = fw::Attribute;
    resp.schema.markdown_description = "FreeIPA Host data source";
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

  void Configure(const fw::Context&, const fw::ConfigureRequest& req, fw::ConfigureResponse& resp) override {
    ConfigureClient(req, resp, &client);
  }

  void Read(const fw::Context& ctx, const fw::ReadDataSourceRequest& req, fw::ReadDataSourceResponse& resp) override {
    HostDataSourceModel data;
    resp.diagnostics.append(req.config.Get(&data));
    if (resp.diagnostics.has_error() || !HaveClient(client, resp.diagnostics)) return;

    freeipa::HostShowArgs args{.Fqdn = data.Name.ValueString()};
    freeipa::HostShowOptionalArgs opt{.All = true};
    auto res = client->HostShow(&args, &opt);
    if (!res.ok()) {
      AddClientError(resp.diagnostics, res.status().ToString());
      return;
    }
    const freeipa::Host& host = res->Result;
    ctx.log().Debug("[DEBUG] Read freeipa host " + LogText(host));

    Take(data.Description, host.Description);
    Take(data.Locality, host.L);
    Take(data.Location, host.Nshostlocation);
    Take(data.Platform, host.Nshardwareplatform);
    Take(data.OperatingSystem, host.Nsosversion);
    Take(data.UserCertificates, CertificateTexts(host.Usercertificate));
    Take(data.MacAddresses, host.Macaddress);
    Take(data.IpaSshPubKeys, host.Ipasshpubkey);
    Take(data.Userclass, host.Userclass);
    Take(data.AssignedIdView, host.Ipaassignedidview);
    Take(data.KrbAuthIndicator, host.Krbprincipalauthind);
    Take(data.KrbPreAuth, host.Ipakrbrequirespreauth);
    Take(data.TrustedForDelegation, host.Ipakrbokasdelegate);
    Take(data.TrustedToAuthAsDelegate, host.Ipakrboktoauthasdelegate);
    Take(data.MemberOfHostGroup, host.MemberofHostgroup);
    Take(data.MemberOfHBACRule, host.MemberofHbacrule);
    Take(data.MemberOfSudoRule, host.MemberofSudorule);
    Take(data.MemberOfIndirectHostGroup, host.MemberofindirectHostgroup);
    Take(data.MemberOfIndirectHBACRule, host.MemberofindirectHbacrule);
    Take(data.MemberOfIndirectSudoRule, host.MemberofindirectSudorule);

    data.Id = fw::String::Known(data.Name.ValueString());
    ctx.log().Debug("[DEBUG] Read freeipa host " + host.Fqdn);
    resp.diagnostics.append(resp.state.Set(data));
  }

 private:
  ClientPtr client;
};

}  // namespace

std::unique_ptr<fw::DataSource> NewHostDataSource() { return std::make_unique<HostDataSource>(); }

}  // namespace brackenfold
