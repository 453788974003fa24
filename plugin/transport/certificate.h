// Per-start certificates for AutoMTLS.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/transport/result.h"

namespace plugin::transport {

struct Certificate {
  std::string key_pem;
  std::string cert_pem;
  std::vector<unsigned char> cert_der;
  // The same key and certificate, decoded: the TLS stack takes these
  // instead of decoding the texts again (server_tls_context.h).
  std::shared_ptr<EVP_PKEY> key;
  std::shared_ptr<X509> cert;
};

// A fresh ECDSA P-256 key and a self-signed certificate for "localhost",
// made the way the host makes its own (bar the curve): valid for both ends
// of the TLS connection and as the only trusted root.
Result<Certificate> GenerateCertificate();

// Whether `pem` holds a certificate: a PEM certificate block with the outer
// shape of one. The TLS stack reads the rest.
bool HoldsCertificate(std::string_view pem);

// The certificate `pem` holds, decoded, when it holds that one alone (and
// blank space); null otherwise.
std::shared_ptr<X509> DecodeSoleCertificate(std::string_view pem);

}  // namespace plugin::transport
