// What freeipa_certificate asks FreeIPA's CA besides its own request and
// revocation: a certificate by serial, and the searches that tell a lost
// request's certificate apart and find a key revoked for compromise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "freeipa/client.h"
#include "freeipa/status.h"
#include "plugin/framework/context.h"
#include "quillmoss/internal/provider/provider.h"
#include "quillmoss/internal/resources/certificate_key.h"
#include "quillmoss/internal/resources/certificate_serial.h"

namespace quillmoss {

// FreeIPA's code for whatever its CA refuses, a second revocation included.
inline constexpr int64_t kCertificateOperationCode = 4301;

// The revocation reason that says the certificate's key is compromised.
inline constexpr int64_t kKeyCompromise = 1;

// The public key of a certificate as a show or a search with "all" sends it.
freeipa::Result<PublicKey> PublicKeyOf(const freeipa::Cert& cert);

// The calls of one operation, each between its trace entries.
class CertificateSearch {
 public:
  CertificateSearch(const fw::Context& ctx, const Provider& provider) : ctx_(ctx), provider_(provider) {}

  // cert_show, formatted, not raw: FreeIPA's raw reply is the CA's record
  // alone, without the subject, issuer and validity a certificate record
  // holds.
  freeipa::Result<freeipa::CertShowResult> Show(const SerialDigits& serial) const;

  // Whether a failed show means the certificate is gone: FreeIPA's NotFound
  // (another CA issued it), or the CA's refusal, which carries only the
  // code of every certificate operation, for a serial its CA finds nothing
  // under. Any other answer, or a failed search, is no proof.
  bool Gone(const SerialDigits& serial, const freeipa::Status& shown) const;

  // The serial of a certificate the CA revoked for key compromise that has
  // `public_key`, if any: every such certificate, whatever its name, since
  // a compromised key must not be certified under another name either. A
  // search cut short that finds none is an error, not "none".
  freeipa::Result<std::optional<SerialDigits>> CompromisedSerial(const PublicKey& public_key) const;

  // The serials of the certificates valid now whose subject's common name is
  // `name`.
  freeipa::Result<std::vector<SerialDigits>> ValidSerials(const std::string& name) const;

  // The certificates a request whose reply was lost may have made: valid
  // now, for its name and public key, and not valid before it went out.
  freeipa::Result<std::vector<SerialDigits>> Requested(const RequestedKey& key,
                                                       const std::vector<SerialDigits>& before) const;

 private:
  freeipa::Result<freeipa::CertFindResult> Find(freeipa::CertFindOptionalArgs opt) const;
  freeipa::Result<freeipa::CertFindResult> FindFor(const std::string& name, freeipa::CertFindOptionalArgs opt) const;

  const fw::Context& ctx_;
  const Provider& provider_;
};

}  // namespace quillmoss
