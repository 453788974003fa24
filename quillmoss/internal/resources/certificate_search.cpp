/*
 * Asks FreeIPA's CA about certificates with cert_show and cert_find, each sent through
 * CallCommand, and reduces the searches to serials or a yes or no. The searches by key or name go
 * through Find, which lifts the size limit and asks for whole certificates; those by name pass
 * through FindFor first, which turns a truncated reply into an error. A lost request is resolved
 * in two steps: ValidSerials gives the list from before it went out, and Requested later subtracts
 * that list. Nothing is cached between calls: the object holds only references to its context and
 * provider, which must outlive it.
 */
#include "quillmoss/internal/resources/certificate_search.h"

#include <algorithm>

#include "freeipa/json.h"
#include "quillmoss/internal/resources/command_call.h"

namespace quillmoss {

freeipa::Result<PublicKey> PublicKeyOf(const freeipa::Cert& cert) {
  if (!cert.Certificate || cert.Certificate->kind() != freeipa::Json::Kind::kString) {
    return freeipa::Status::FromText("the reply holds no certificate");
  }
  return CertificatePublicKey(cert.Certificate->as_string());
}

freeipa::Result<freeipa::CertShowResult> CertificateSearch::Show(const SerialDigits& serial) const {
  freeipa::CertShowArgs args{.SerialNumber = serial};
  freeipa::CertShowOptionalArgs opt{.All = true};
  return CallCommand(ctx_, provider_, &args, &opt, [&](const freeipa::Client& c) { return c.CertShow(&args, &opt); });
}

bool CertificateSearch::Gone(const SerialDigits& serial, const freeipa::Status& shown) const {
  if (HasErrorCode(shown, kNotFoundCode)) return true;
  // The CA's code covers refusals of many kinds, so it proves nothing alone. A search whose lowest
  // and highest serial are both this one then decides.
  if (!HasErrorCode(shown, kCertificateOperationCode)) return false;
  freeipa::CertFindArgs args;
  freeipa::CertFindOptionalArgs opt{.MinSerialNumber = serial, .MaxSerialNumber = serial};
  auto found = CallCommand(ctx_, provider_, &args, &opt,
                           [&](const freeipa::Client& c) { return c.CertFind("", &args, &opt); });
  // A failed search gives false, so the certificate counts as still there unless an answered
  // search came back empty.
  return found.ok() && found->Count == 0 && found->Result.empty();
}

freeipa::Result<std::optional<SerialDigits>> CertificateSearch::CompromisedSerial(
    const PublicKey& public_key) const {
  auto found = Find({.RevocationReason = kKeyCompromise});
  if (!found.ok()) return found.status();
  for (const auto& cert : found->Result) {
    auto key = PublicKeyOf(cert);
    // A match returns before the truncation check below: a hit in a partial list is proof, while a
    // miss in one is not.
    if (key.ok() && *key == public_key) return std::optional<SerialDigits>(cert.SerialNumber);
  }
  if (found->Truncated) {
    return freeipa::Status::FromText(
        "the search for the certificates revoked for key compromise was cut short, so it cannot tell that the "
        "request's key is not among them");
  }
  return std::optional<SerialDigits>();
}

freeipa::Result<std::vector<SerialDigits>> CertificateSearch::ValidSerials(const std::string& name) const {
  auto found = FindFor(name, {.Status = "VALID"});
  if (!found.ok()) return found.status();
  std::vector<SerialDigits> out;
  for (const auto& cert : found->Result) out.push_back(cert.SerialNumber);
  return out;
}

freeipa::Result<std::vector<SerialDigits>> CertificateSearch::Requested(
    const RequestedKey& key, const std::vector<SerialDigits>& before) const {
  auto found = FindFor(key.common_name, {.Status = "VALID"});
  if (!found.ok()) return found.status();
  std::vector<SerialDigits> out;
  for (const auto& cert : found->Result) {
    // With 5 and 7 in `before` and 5, 7 and 9 found, only 9 goes on to the key comparison.
    if (std::find(before.begin(), before.end(), cert.SerialNumber) != before.end()) continue;
    auto public_key = PublicKeyOf(cert);
    if (public_key.ok() && *public_key == key.public_key) out.push_back(cert.SerialNumber);
  }
  return out;
}

// Every certificate `opt` selects, with no limit but the server's own. With
// "all" FreeIPA fetches each certificate, so its key can be compared (and
// adds the CA's chain); without it the dates are texts too
// (convert_pkidatetime), but no certificate comes.
freeipa::Result<freeipa::CertFindResult> CertificateSearch::Find(freeipa::CertFindOptionalArgs opt) const {
  freeipa::CertFindArgs args;
  opt.Sizelimit = 0;
  opt.All = true;
  return CallCommand(ctx_, provider_, &args, &opt,
                     [&](const freeipa::Client& c) { return c.CertFind("", &args, &opt); });
}

// The certificates whose subject's common name is `name` that `opt` also
// selects, all of them: a search cut short is an error.
freeipa::Result<freeipa::CertFindResult> CertificateSearch::FindFor(const std::string& name,
                                                                    freeipa::CertFindOptionalArgs opt) const {
  opt.Subject = name;
  opt.Exactly = true;
  auto found = Find(opt);
  if (found.ok() && found->Truncated) {
    return freeipa::Status::FromText("the search for the certificates of " + name + " was cut short");
  }
  return found;
}

}  // namespace quillmoss
