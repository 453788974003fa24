// gRPC makes the server's TLS context and connections itself, with two
// settings that cost the host's first call a good part of its wait. The
// link routes gRPC's SSL_CTX_new and SSL_new here (--wrap, see
// CMakeLists.txt) to change just those.
//
// Session tickets: the host never resumes a session (each start has a new
// certificate, and go-plugin keeps no session cache), yet OpenSSL would make
// and send two after every handshake, decoding the host's certificate once
// more for each, before the first call is read.
//
// Key exchange: gRPC allows P-256 alone, while Go's client offers a key
// share for X25519 first; the handshake then takes a HelloRetryRequest and
// one more round trip. X25519 is offered ahead of P-256, which stays for
// clients that want it.
#include <openssl/ssl.h>

extern "C" {

SSL_CTX* __real_SSL_CTX_new(const SSL_METHOD* method);
SSL* __real_SSL_new(SSL_CTX* context);

SSL_CTX* __wrap_SSL_CTX_new(const SSL_METHOD* method) {
  SSL_CTX* context = __real_SSL_CTX_new(method);
  if (context != nullptr) {
    SSL_CTX_set_num_tickets(context, 0);
    SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
  }
  return context;
}

// After gRPC has set the context's groups, which each connection copies.
// Should OpenSSL refuse the list, gRPC's stays.
SSL* __wrap_SSL_new(SSL_CTX* context) {
  SSL* ssl = __real_SSL_new(context);
  if (ssl != nullptr) SSL_set1_groups_list(ssl, "X25519:P-256");
  return ssl;
}

}  // extern "C"
