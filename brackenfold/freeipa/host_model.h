// The host's attributes, as the resource holds them and the data source
// extends them, bound to host_add, host_mod and the Host entity.
#pragma once

#include <array>

#include "brackenfold/freeipa/attribute_binding.h"
#include "brackenfold/freeipa/host_lists.h"
#include "brackenfold/freeipa/normal_forms.h"
#include "freeipa/client.h"

namespace brackenfold {

// FreeIPA sends certificates as objects; they are compared as texts.
inline std::optional<Texts> HostCertificates(const freeipa::Host& host, tf::Diagnostics&) {
  return CertificateTexts(host.Usercertificate);
}

struct HostModel {
  fw::String Id;
  fw::String Name;
  fw::String IpAddresses;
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
  fw::Bool Force;
  fw::String UserPassword;
  fw::Bool RandomPassword;
  fw::String GeneratedPassword;

  static constexpr auto Fields() {
    using M = HostModel;
    using A = freeipa::HostAddOptionalArgs;
    using O = freeipa::HostModOptionalArgs;
    using H = freeipa::Host;
    using B = Binding<M, A, O, H>;
    // Lists go out as configured, even empty, and a read keeps only the
    // configured values the server still holds. Enrolment and
    // administrators write them too: an update adds and deletes only what
    // the plan changed.
    constexpr unsigned kList = kSendEmptyList | kKeepPresent;
    return std::array{
        B::Plain("id", &M::Id),
        B::Text("name", &M::Name, nullptr, nullptr, &H::Fqdn).Refreshed(RefreshRule::kWhenNull),
        B::Text("ip_address", &M::IpAddresses, &A::IPAddress, nullptr, nullptr),
        B::Text("description", &M::Description, &A::Description, &O::Description, &H::Description),
        B::Text("locality", &M::Locality, &A::L, &O::L, &H::L),
        B::Text("location", &M::Location, &A::Nshostlocation, &O::Nshostlocation, &H::Nshostlocation),
        B::Text("platform", &M::Platform, &A::Nshardwareplatform, &O::Nshardwareplatform, &H::Nshardwareplatform),
        B::Text("operating_system", &M::OperatingSystem, &A::Nsosversion, &O::Nsosversion, &H::Nsosversion),
        // Sent as untyped values by the resource itself, an update through
        // host_add_cert and host_remove_cert.
        B::List("user_certificates", &M::UserCertificates, nullptr, nullptr, HostCertificates)
            .With(kKeepPresent)
            .SameWhen(SameIgnoringBlanks),
        B::List("mac_addresses", &M::MacAddresses, &A::Macaddress, &O::Macaddress, &H::Macaddress)
            .With(kList)
            .EditedInPlace("macaddress")
            .SameWhen(SameIgnoringCaseText),
        B::List("ipasshpubkeys", &M::IpaSshPubKeys, &A::Ipasshpubkey, &O::Ipasshpubkey, &H::Ipasshpubkey)
            .With(kList)
            .EditedInPlace("ipasshpubkey")
            .SameWhen(SameSshKey),
        B::List("userclass", &M::Userclass, &A::Userclass, &O::Userclass, &H::Userclass)
            .With(kList)
            .EditedInPlace("userclass"),
        // FreeIPA assigns views with idview_apply; the attribute only shows
        // the view's name.
        B::Text("assigned_idview", &M::AssignedIdView, nullptr, nullptr, &H::Ipaassignedidview)
            .Refreshed(RefreshRule::kAlways),
        B::List("krb_auth_indicators", &M::KrbAuthIndicator, &A::Krbprincipalauthind, &O::Krbprincipalauthind,
                &H::Krbprincipalauthind)
            .With(kList)
            .EditedInPlace("krbprincipalauthind"),
        // The ticket flags: pre-authentication is on unless turned off, the
        // two delegation flags off unless turned on. FreeIPA shows
        // pre-authentication for every host: left out of the configuration,
        // it stays as the host holds it, so no plan changes it unasked.
        B::Bool("krb_preauth", &M::KrbPreAuth, &A::Ipakrbrequirespreauth, &O::Ipakrbrequirespreauth,
                &H::Ipakrbrequirespreauth)
            .ServerValueKept(),
        B::Bool("trusted_for_delegation", &M::TrustedForDelegation, &A::Ipakrbokasdelegate, &O::Ipakrbokasdelegate,
                &H::Ipakrbokasdelegate),
        B::Bool("trusted_to_auth_as_delegate", &M::TrustedToAuthAsDelegate, &A::Ipakrboktoauthasdelegate,
                &O::Ipakrboktoauthasdelegate, &H::Ipakrboktoauthasdelegate),
        B::Bool("force", &M::Force, &A::Force, nullptr, nullptr),
        B::Text("userpassword", &M::UserPassword, &A::Userpassword, &O::Userpassword, nullptr).With(kSetOnly),
        B::Bool("random_password", &M::RandomPassword, &A::Random, &O::Random, nullptr).With(kSetOnly),
        B::Plain("generated_password", &M::GeneratedPassword),
    };
  }
};

}  // namespace brackenfold
