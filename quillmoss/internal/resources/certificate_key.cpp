#include "quillmoss/internal/resources/certificate_key.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace quillmoss {

namespace {

template <class T, void (*Free)(T*)>
struct OpenSslFreer {
  void operator()(T* p) const { Free(p); }
};
using X509RequestPtr = std::unique_ptr<X509_REQ, OpenSslFreer<X509_REQ, X509_REQ_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslFreer<X509, X509_free>>;

std::string WithoutWhitespace(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

std::optional<std::string> DerFromBase64(std::string_view text) {
  const std::string packed = WithoutWhitespace(text);
  if (packed.empty() || packed.size() % 4 != 0) return std::nullopt;
  std::string out(3 * (packed.size() / 4), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(packed.data()), static_cast<int>(packed.size()));
  if (n < 0) return std::nullopt;
  // The block decoder counts the padding as bytes.
  size_t padding = 0;
  for (size_t i = packed.size(); i > 0 && packed[i - 1] == '='; --i) ++padding;
  out.resize(static_cast<size_t>(n) - std::min<size_t>(padding, static_cast<size_t>(n)));
  return out;
}

freeipa::Result<std::string> SubjectPublicKeyDer(EVP_PKEY* key) {
  if (key == nullptr) return freeipa::Status::FromText("it holds no public key that can be read");
  unsigned char* der = nullptr;
  const int n = i2d_PUBKEY(key, &der);
  if (n <= 0) return freeipa::Status::FromText("its public key cannot be encoded");
  std::string out(reinterpret_cast<const char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  return out;
}

}  // namespace

freeipa::Result<RequestedKey> ReadSigningRequest(std::string_view csr) {
  auto refused = [](const std::string& why) {
    return freeipa::Status::FromText("the signing request cannot be read: " + why);
  };
  X509RequestPtr request;
  if (csr.find("-----BEGIN") != std::string_view::npos) {
    std::unique_ptr<BIO, OpenSslFreer<BIO, BIO_free_all>> bio(BIO_new_mem_buf(csr.data(), static_cast<int>(csr.size())));
    request.reset(PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr));
  } else if (auto der = DerFromBase64(csr)) {
    const auto* p = reinterpret_cast<const unsigned char*>(der->data());
    request.reset(d2i_X509_REQ(nullptr, &p, static_cast<long>(der->size())));
  }
  if (!request) return refused("neither PEM nor the base64 of a request");
  RequestedKey key;
  X509_NAME* subject = X509_REQ_get_subject_name(request.get());
  // FreeIPA checks, and its CA issues for, the last ("most specific")
  // common name of several.
  int at = -1;
  for (int next = -1; subject && (next = X509_NAME_get_index_by_NID(subject, NID_commonName, next)) >= 0;) at = next;
  if (at < 0) return refused("its subject has no common name");
  unsigned char* cn = nullptr;
  const int n = ASN1_STRING_to_UTF8(&cn, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
  if (n < 0) return refused("its common name is not text");
  key.common_name.assign(reinterpret_cast<const char*>(cn), static_cast<size_t>(n));
  OPENSSL_free(cn);
  auto public_key = SubjectPublicKeyDer(X509_REQ_get0_pubkey(request.get()));
  if (!public_key.ok()) return refused(public_key.status().ToString());
  key.public_key = std::move(*public_key);
  return key;
}

freeipa::Result<std::string> CertificatePublicKey(std::string_view base64_der) {
  auto der = DerFromBase64(base64_der);
  if (!der) return freeipa::Status::FromText("the certificate is not base64");
  const auto* p = reinterpret_cast<const unsigned char*>(der->data());
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der->size())));
  if (!cert) return freeipa::Status::FromText("the certificate is not DER");
  auto key = SubjectPublicKeyDer(X509_get0_pubkey(cert.get()));
  if (!key.ok()) return freeipa::Status::FromText("the certificate cannot be read: " + key.status().ToString());
  return key;
}

}  // namespace quillmoss
