// Per-start certificates for AutoMTLS.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plugin/transport/result.h"

namespace plugin::transport {

struct Certificate {
  std::string key_pem;
  std::string cert_pem;
  std::vector<unsigned char> cert_der;
};

// A fresh ECDSA P-256 key and a self-signed certificate for "localhost",
// made the way the host makes its own (bar the curve): valid for both ends
// of the TLS connection and as the only trusted root.
Result<Certificate> GenerateCertificate();

// Whether `pem` holds a certificate: a PEM certificate block with the outer
// shape of one. The TLS stack reads the rest.
bool HoldsCertificate(std::string_view pem);

}  // namespace plugin::transport
