// What the link changes in the TLS that gRPC sets up for the server (see
// server_tls_context.cpp), and the one part of it the transport drives.
#pragma once

#include "plugin/transport/certificate.h"

namespace plugin::transport {

// While one lives, gRPC's reads of the certificate's PEM texts (three, as
// it makes the server's TLS context) return its decoded key and
// certificate: OpenSSL 3.0 spends about half a millisecond setting up its
// decoders for each read, on the way to the handshake line.
class DecodedCertificateScope {
 public:
  explicit DecodedCertificateScope(const Certificate& certificate);
  ~DecodedCertificateScope();
  DecodedCertificateScope(const DecodedCertificateScope&) = delete;
  DecodedCertificateScope& operator=(const DecodedCertificateScope&) = delete;
};

}  // namespace plugin::transport
