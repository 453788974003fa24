#include "plugin/transport/certificate.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/objects.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

namespace plugin::transport {
namespace {

template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using BigNum = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

// The pending OpenSSL error, as the cause of `what`.
Error OpenSslError(std::string_view what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  char text[256] = "unknown OpenSSL error";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  return Error(what, Error(text));
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(length));
}

// A P-256 key's public point, uncompressed, and private scalar.
constexpr size_t kPointBytes = 65;
constexpr size_t kScalarBytes = 32;

// OpenSSL 3.0 sets a certificate's key, and writes a private key, through
// its encoder and decoder machinery, whose first use costs milliseconds at
// every start. For one known curve the DER forms are short and fixed, so
// they are written here instead.

// The subject public key: id-ecPublicKey on prime256v1, and the point.
bool SetPublicKey(X509* cert, const unsigned char (&point)[kPointBytes]) {
  unsigned char* encoded = static_cast<unsigned char*>(OPENSSL_memdup(point, kPointBytes));
  if (encoded == nullptr) return false;
  if (X509_PUBKEY_set0_param(X509_get_X509_PUBKEY(cert), OBJ_nid2obj(NID_X9_62_id_ecPublicKey), V_ASN1_OBJECT,
                             OBJ_nid2obj(NID_X9_62_prime256v1), encoded, static_cast<int>(kPointBytes)) != 1) {
    OPENSSL_free(encoded);
    return false;
  }
  return true;
}

// The key as an "EC PRIVATE KEY" block (SEC 1): version 1, the scalar, the
// curve and the public point.
bool WritePrivateKey(BIO* out, const unsigned char (&scalar)[kScalarBytes],
                     const unsigned char (&point)[kPointBytes]) {
  constexpr unsigned char kHead[] = {0x30, 0x77, 0x02, 0x01, 0x01, 0x04, 0x20};
  constexpr unsigned char kCurveAndPointHead[] = {0xa0, 0x0a, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d,
                                                  0x03, 0x01, 0x07, 0xa1, 0x44, 0x03, 0x42, 0x00};
  unsigned char der[sizeof kHead + kScalarBytes + sizeof kCurveAndPointHead + kPointBytes];
  unsigned char* at = std::copy(std::begin(kHead), std::end(kHead), der);
  at = std::copy(std::begin(scalar), std::end(scalar), at);
  at = std::copy(std::begin(kCurveAndPointHead), std::end(kCurveAndPointHead), at);
  std::copy(std::begin(point), std::end(point), at);
  bool written = PEM_write_bio(out, "EC PRIVATE KEY", "", der, sizeof der) > 0;
  OPENSSL_cleanse(der, sizeof der);
  return written;
}

bool KeyParts(EVP_PKEY* key, unsigned char (&scalar)[kScalarBytes], unsigned char (&point)[kPointBytes]) {
  size_t point_length = 0;
  BIGNUM* raw_scalar = nullptr;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, kPointBytes, &point_length) != 1 ||
      point_length != kPointBytes || point[0] != POINT_CONVERSION_UNCOMPRESSED ||
      EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &raw_scalar) != 1) {
    return false;
  }
  BigNum owned(raw_scalar);
  return BN_bn2binpad(owned.get(), scalar, kScalarBytes) == static_cast<int>(kScalarBytes);
}

bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  return extension != nullptr && X509_add_ext(cert, extension.get(), -1) == 1;
}

// The outer shape of a DER certificate: a sequence of exactly the
// to-be-signed part, the signature algorithm and the signature. Decoding the
// whole certificate, its key included, costs OpenSSL milliseconds, and the
// TLS stack decodes it again anyway when it loads it.
bool HasCertificateShape(const unsigned char* der, long length) {
  auto next = [&](const unsigned char*& at, long& left, int want_tag, bool constructed, long& content) {
    const unsigned char* start = at;
    int tag = 0;
    int tag_class = 0;
    int flags = ASN1_get_object(&at, &content, &tag, &tag_class, left);
    if ((flags & 0x80) != 0 || tag != want_tag || tag_class != V_ASN1_UNIVERSAL ||
        ((flags & V_ASN1_CONSTRUCTED) != 0) != constructed) {
      return false;
    }
    left -= (at - start);
    return content <= left;
  };
  const unsigned char* at = der;
  long left = length;
  long content = 0;
  if (!next(at, left, V_ASN1_SEQUENCE, true, content) || content != left) return false;
  for (auto [tag, constructed] : {std::pair{V_ASN1_SEQUENCE, true}, {V_ASN1_SEQUENCE, true}, {V_ASN1_BIT_STRING, false}}) {
    if (!next(at, left, tag, constructed, content)) return false;
    at += content;
    left -= content;
  }
  return left == 0;
}

}  // namespace

Result<Certificate> GenerateCertificate() {
  // P-256 rather than the host's P-521: the host accepts any curve its TLS
  // knows, and OpenSSL's P-256 is far quicker, on every start and every
  // handshake.
  Key key(EVP_EC_gen("P-256"));
  if (!key) return OpenSslError("generating the key");
  unsigned char scalar[kScalarBytes];
  unsigned char point[kPointBytes];
  if (!KeyParts(key.get(), scalar, point)) return OpenSslError("reading the key");

  Cert cert(X509_new());
  BigNum serial(BN_new());
  if (!cert || !serial || X509_set_version(cert.get(), 2) != 1 ||
      BN_rand(serial.get(), 128, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr) {
    return OpenSslError("making the certificate");
  }
  // Thirty seconds back allows for clocks that differ a little.
  constexpr long kThirtyYears = 262980L * 3600;
  X509_NAME* name = X509_get_subject_name(cert.get());
  if (X509_gmtime_adj(X509_getm_notBefore(cert.get()), -30) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), kThirtyYears) == nullptr ||
      X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>("HashiCorp"), -1, -1, 0) != 1 ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0) != 1 ||
      X509_set_issuer_name(cert.get(), name) != 1 || !SetPublicKey(cert.get(), point)) {
    return OpenSslError("making the certificate");
  }
  // The host checks the name in the subject alternative name and the server
  // usage, and trusts the certificate as a root: it must be a CA.
  if (!AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(cert.get(), NID_key_usage,
                    "critical,digitalSignature,keyEncipherment,keyAgreement,keyCertSign") ||
      !AddExtension(cert.get(), NID_ext_key_usage, "clientAuth,serverAuth") ||
      !AddExtension(cert.get(), NID_subject_alt_name, "DNS:localhost") ||
      !AddExtension(cert.get(), NID_subject_key_identifier, "hash")) {
    return OpenSslError("adding the certificate's extensions");
  }
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return OpenSslError("signing the certificate");

  Certificate result;
  Bio key_bio(BIO_new(BIO_s_mem()));
  Bio cert_bio(BIO_new(BIO_s_mem()));
  if (!key_bio || !cert_bio ||
      !WritePrivateKey(key_bio.get(), scalar, point) ||
      PEM_write_bio_X509(cert_bio.get(), cert.get()) != 1) {
    return OpenSslError("writing the certificate");
  }
  OPENSSL_cleanse(scalar, sizeof scalar);
  result.key_pem = BioText(key_bio.get());
  result.cert_pem = BioText(cert_bio.get());
  int der_length = i2d_X509(cert.get(), nullptr);
  if (der_length <= 0) return OpenSslError("writing the certificate");
  result.cert_der.resize(static_cast<size_t>(der_length));
  unsigned char* out = result.cert_der.data();
  i2d_X509(cert.get(), &out);
  // The certificate as the TLS stack needs it, its key decoded: this one
  // only holds the key's bytes.
  const unsigned char* in = result.cert_der.data();
  Cert decoded(d2i_X509(nullptr, &in, der_length));
  if (!decoded) return OpenSslError("reading the certificate back");
  result.key = std::shared_ptr<EVP_PKEY>(key.release(), EVP_PKEY_free);
  result.cert = std::shared_ptr<X509>(decoded.release(), X509_free);
  return result;
}

bool HoldsCertificate(std::string_view pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return false;
  char* name = nullptr;
  unsigned char* der = nullptr;
  long length = 0;
  bool holds = PEM_bytes_read_bio(&der, &length, &name, PEM_STRING_X509, bio.get(), nullptr, nullptr) == 1 &&
               HasCertificateShape(der, length);
  OPENSSL_free(name);
  OPENSSL_free(der);
  ERR_clear_error();
  return holds;
}

std::shared_ptr<X509> DecodeSoleCertificate(std::string_view pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  ERR_clear_error();
  char* rest = nullptr;
  long left = BIO_get_mem_data(bio.get(), &rest);
  if (!cert || left < 0 ||
      !std::all_of(rest, rest + left, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; })) {
    return nullptr;
  }
  return std::shared_ptr<X509>(cert.release(), X509_free);
}

}  // namespace plugin::transport
