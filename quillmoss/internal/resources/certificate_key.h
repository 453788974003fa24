// What ties an issued certificate to the request it was issued for: the
// subject's common name, which FreeIPA's profiles copy from the request,
// and the public key, which the CA copies. A certificate whose
// request's reply was lost is found by these.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "freeipa/status.h"

namespace quillmoss {

// A public key, equal to another when both are one key, whatever their
// encodings: an EC point compressed in one and not in the other, say. The
// CA may copy a request's encoding or make its own, and a key must not
// slip past the search for a compromised one by being spelled anew.
class PublicKey {
 public:
  // Shares `key`, which must not be null.
  static PublicKey Of(EVP_PKEY* key);
  bool operator==(const PublicKey& other) const;

 private:
  explicit PublicKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
  std::shared_ptr<EVP_PKEY> key_;
};

struct RequestedKey {
  std::string common_name;
  PublicKey public_key;
};

// A signing request read as cert_request reads it: its PEM anywhere in the
// text, or the base64 of its DER, blanks anywhere, decoding to one request
// and nothing after it. A refusal says why.
freeipa::Result<RequestedKey> ReadSigningRequest(std::string_view csr);

// The public key of a certificate given as the base64 of its DER, as
// FreeIPA sends one.
freeipa::Result<PublicKey> CertificatePublicKey(std::string_view base64_der);

}  // namespace quillmoss
