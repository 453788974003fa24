// gRPC makes the server's TLS context and connections itself, with settings
// that cost the host's first call a good part of its wait. The link routes
// some of gRPC's OpenSSL calls here (--wrap, see CMakeLists.txt) to change
// just those.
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
//
// Our key and certificate: see DecodedCertificateScope.
#include "plugin/transport/server_tls_context.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstring>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace plugin::transport {
namespace {

// The certificate a scope lends to gRPC's reads; one process serves once.
struct Lent {
  std::mutex mutex;
  std::optional<Certificate> certificate;
  std::string host_pem;
  std::shared_ptr<X509> host;
};

Lent& Registered() {
  static Lent* lent = new Lent;
  return *lent;
}

// Consumes `pem` from `bio` if its unread data starts with it: gRPC reads
// each text from a memory BIO of its own.
bool ConsumePrefix(BIO* bio, const std::string& pem) {
  if (bio == nullptr || pem.empty() || BIO_method_type(bio) != BIO_TYPE_MEM) return false;
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  if (length < 0 || static_cast<size_t>(length) < pem.size() || std::memcmp(data, pem.data(), pem.size()) != 0) {
    return false;
  }
  std::string skipped(pem.size(), '\0');
  return BIO_read(bio, skipped.data(), static_cast<int>(skipped.size())) == static_cast<int>(skipped.size());
}

}  // namespace

DecodedCertificateScope::DecodedCertificateScope(const Certificate& ours, std::string_view host_pem,
                                                 std::shared_ptr<X509> host) {
  Lent& lent = Registered();
  std::lock_guard lock(lent.mutex);
  lent.certificate = ours;
  if (host) {
    lent.host_pem = std::string(host_pem);
    lent.host = std::move(host);
  }
}

DecodedCertificateScope::~DecodedCertificateScope() {
  Lent& lent = Registered();
  std::lock_guard lock(lent.mutex);
  lent.certificate.reset();
  lent.host_pem.clear();
  lent.host.reset();
}

void WarmTlsContext() { SSL_CTX_free(SSL_CTX_new(TLS_method())); }

namespace {

X509* TakeCertificate(BIO* bio) {
  Lent& lent = Registered();
  std::lock_guard lock(lent.mutex);
  X509* taken = nullptr;
  if (lent.certificate && lent.certificate->cert && ConsumePrefix(bio, lent.certificate->cert_pem)) {
    taken = lent.certificate->cert.get();
  } else if (lent.host && ConsumePrefix(bio, lent.host_pem)) {
    taken = lent.host.get();
  }
  if (taken != nullptr) X509_up_ref(taken);
  return taken;
}

EVP_PKEY* TakeKey(BIO* bio) {
  Lent& lent = Registered();
  std::lock_guard lock(lent.mutex);
  if (!lent.certificate || !lent.certificate->key || !ConsumePrefix(bio, lent.certificate->key_pem)) return nullptr;
  EVP_PKEY_up_ref(lent.certificate->key.get());
  return lent.certificate->key.get();
}

}  // namespace
}  // namespace plugin::transport

extern "C" {

SSL_CTX* __real_SSL_CTX_new(const SSL_METHOD* method);
SSL* __real_SSL_new(SSL_CTX* context);
X509* __real_PEM_read_bio_X509(BIO* bio, X509** out, pem_password_cb* password, void* data);
X509* __real_PEM_read_bio_X509_AUX(BIO* bio, X509** out, pem_password_cb* password, void* data);
EVP_PKEY* __real_PEM_read_bio_PrivateKey(BIO* bio, EVP_PKEY** out, pem_password_cb* password, void* data);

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

X509* __wrap_PEM_read_bio_X509(BIO* bio, X509** out, pem_password_cb* password, void* data) {
  if (out == nullptr) {
    if (X509* decoded = plugin::transport::TakeCertificate(bio)) return decoded;
  }
  return __real_PEM_read_bio_X509(bio, out, password, data);
}

X509* __wrap_PEM_read_bio_X509_AUX(BIO* bio, X509** out, pem_password_cb* password, void* data) {
  if (out == nullptr) {
    if (X509* decoded = plugin::transport::TakeCertificate(bio)) return decoded;
  }
  return __real_PEM_read_bio_X509_AUX(bio, out, password, data);
}

EVP_PKEY* __wrap_PEM_read_bio_PrivateKey(BIO* bio, EVP_PKEY** out, pem_password_cb* password, void* data) {
  if (out == nullptr) {
    if (EVP_PKEY* decoded = plugin::transport::TakeKey(bio)) return decoded;
  }
  return __real_PEM_read_bio_PrivateKey(bio, out, password, data);
}

}  // extern "C"
