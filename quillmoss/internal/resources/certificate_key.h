// What ties an issued certificate to the request it was issued for: the
// subject's common name, which FreeIPA's profiles copy from the request,
// and the public key, which the CA copies unchanged. A certificate whose
// request's reply was lost is found by these.
#pragma once

#include <string>
#include <string_view>

#include "freeipa/status.h"

namespace quillmoss {

struct RequestedKey {
  std::string common_name;
  std::string public_key;  // the SubjectPublicKeyInfo, DER
};

// A signing request read as cert_request reads it: its PEM anywhere in the
// text, or the base64 of its DER, blanks anywhere. A refusal says why.
freeipa::Result<RequestedKey> ReadSigningRequest(std::string_view csr);

// The public key (SubjectPublicKeyInfo, DER) of a certificate given as the
// base64 of its DER, as FreeIPA sends one.
freeipa::Result<std::string> CertificatePublicKey(std::string_view base64_der);

}  // namespace quillmoss
