// What the link changes in the TLS that gRPC sets up for the server (see
// server_tls_context.cpp), and the one part of it the transport drives.
#pragma once

#include <memory>
#include <string_view>

#include "plugin/transport/certificate.h"

namespace plugin::transport {

// While one lives, gRPC's reads of the PEM texts it is given as it makes
// the server's TLS context (our certificate twice, our key, the host's
// certificate) return the objects already decoded: OpenSSL 3.0 spends about
// half a millisecond setting up its decoders for each read, on the way to
// the handshake line. `host` is `host_pem` decoded, or null.
class DecodedCertificateScope {
 public:
  DecodedCertificateScope(const Certificate& ours, std::string_view host_pem, std::shared_ptr<X509> host);
  ~DecodedCertificateScope();
  DecodedCertificateScope(const DecodedCertificateScope&) = delete;
  DecodedCertificateScope& operator=(const DecodedCertificateScope&) = delete;
};

// Makes and drops one TLS context: OpenSSL's first costs several times the
// next one, and the main thread has this time to spare while our
// certificate is still being made.
void WarmTlsContext();

}  // namespace plugin::transport
