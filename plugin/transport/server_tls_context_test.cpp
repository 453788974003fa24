#include "plugin/transport/server_tls_context.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace plugin::transport {
namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

Certificate Generated() {
  Result<Certificate> generated = GenerateCertificate();
  EXPECT_TRUE(generated.ok());
  return generated.ok() ? generated.value() : Certificate{};
}

// Reads every certificate in `pem` the way gRPC does: one memory BIO, read
// until a read fails.
std::vector<X509Ptr> ReadAll(const std::string& pem) {
  std::vector<X509Ptr> read;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  while (X509* cert = PEM_read_bio_X509_AUX(bio, nullptr, nullptr, nullptr)) read.emplace_back(cert, X509_free);
  BIO_free(bio);
  return read;
}

TEST(DecodedCertificateScope, LendsExactlyTheTextsItWasGivenWhileItLives) {
  Certificate ours = Generated();
  Certificate host = Generated();
  Certificate other = Generated();
  std::shared_ptr<X509> host_decoded = DecodeSoleCertificate(host.cert_pem);
  ASSERT_TRUE(ours.cert && host_decoded);
  {
    DecodedCertificateScope scope(ours, host.cert_pem, host_decoded);

    std::vector<X509Ptr> chain = ReadAll(ours.cert_pem + other.cert_pem);
    ASSERT_EQ(chain.size(), 2u) << "the text after a lent certificate is still read";
    EXPECT_EQ(chain[0].get(), ours.cert.get());
    EXPECT_NE(chain[1].get(), other.cert.get());
    EXPECT_EQ(X509_cmp(chain[1].get(), other.cert.get()), 0);

    std::vector<X509Ptr> roots = ReadAll(host.cert_pem);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].get(), host_decoded.get());

    BIO* bio = BIO_new_mem_buf(ours.key_pem.data(), static_cast<int>(ours.key_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EXPECT_EQ(key, ours.key.get());
    EVP_PKEY_free(key);

    // A text that only starts like ours is decoded as it is.
    std::string altered = ours.cert_pem;
    altered[altered.size() / 2] ^= 1;
    for (const X509Ptr& cert : ReadAll(altered)) EXPECT_NE(cert.get(), ours.cert.get());
  }
  std::vector<X509Ptr> after = ReadAll(ours.cert_pem);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after[0].get(), ours.cert.get());
  EXPECT_EQ(X509_cmp(after[0].get(), ours.cert.get()), 0);
}

// A handshake in memory between a server context set up as gRPC sets it
// (P-256 alone for the key exchange) and a client that, like Go's, sends a
// key share for X25519 only. The group negotiated, and whether the server
// asked again for another share, tell which groups it offers.
TEST(ServerTlsContext, TakesAnX25519KeyShareAndSendsNoSessionTicket) {
  Certificate ours = Generated();
  ASSERT_TRUE(ours.cert && ours.key);
  SSL_CTX* server_context = SSL_CTX_new(TLS_method());
  SSL_CTX* client_context = SSL_CTX_new(TLS_method());
  ASSERT_TRUE(server_context && client_context);
  EXPECT_EQ(SSL_CTX_get_num_tickets(server_context), 0u);
  ASSERT_EQ(SSL_CTX_set1_groups_list(server_context, "P-256"), 1);
  ASSERT_EQ(SSL_CTX_use_certificate(server_context, ours.cert.get()), 1);
  ASSERT_EQ(SSL_CTX_use_PrivateKey(server_context, ours.key.get()), 1);
  SSL* server = SSL_new(server_context);
  SSL* client = SSL_new(client_context);
  ASSERT_TRUE(server && client);
  ASSERT_EQ(SSL_set1_groups_list(client, "X25519:P-256"), 1);
  BIO* server_end = nullptr;
  BIO* client_end = nullptr;
  ASSERT_EQ(BIO_new_bio_pair(&server_end, 0, &client_end, 0), 1);
  SSL_set_bio(server, server_end, server_end);
  SSL_set_bio(client, client_end, client_end);
  SSL_set_accept_state(server);
  SSL_set_connect_state(client);
  int done = 0;
  for (int round = 0; round < 20 && done != 2; ++round) {
    done = (SSL_do_handshake(client) == 1) + (SSL_do_handshake(server) == 1);
  }
  ASSERT_EQ(done, 2);
  EXPECT_EQ(SSL_get_negotiated_group(server), NID_X25519);
  EXPECT_EQ(SSL_get_negotiated_group(client), NID_X25519);
  // A ticket would reach the client with its first read.
  char byte = 0;
  EXPECT_LE(SSL_read(client, &byte, 1), 0);
  EXPECT_EQ(SSL_SESSION_has_ticket(SSL_get_session(client)), 0);
  SSL_free(client);
  SSL_free(server);
  SSL_CTX_free(client_context);
  SSL_CTX_free(server_context);
}

}  // namespace
}  // namespace plugin::transport
