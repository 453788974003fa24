#include "quillmoss/internal/resources/certificate_key.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>

namespace quillmoss {

namespace {

template <class T, void (*Free)(T*)>
struct OpenSslFreer {
  void operator()(T* p) const { Free(p); }
};
using X509RequestPtr = std::unique_ptr<X509_REQ, OpenSslFreer<X509_REQ, X509_REQ_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslFreer<X509, X509_free>>;

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Python's base64.b64decode without validate (binascii.a2b_base64), which
// FreeIPA decodes a request with: characters outside the alphabet are
// skipped, a padding that completes a group ends the input, and an
// incomplete last group fails.
std::optional<std::string> PythonBase64(std::string_view text) {
  std::string out;
  int quad = 0, pads = 0;
  unsigned left = 0;
  for (char c : text) {
    if (c == '=') {
      if (quad >= 2 && quad + ++pads >= 4) return out;
      continue;
    }
    const size_t v = kBase64Alphabet.find(c);
    if (v == std::string_view::npos) continue;
    pads = 0;
    const auto b = static_cast<unsigned>(v);
    switch (quad) {
      case 0: left = b; break;
      case 1: out.push_back(static_cast<char>((left << 2) | (b >> 4))); left = b & 0x0f; break;
      case 2: out.push_back(static_cast<char>((left << 4) | (b >> 2))); left = b & 0x03; break;
      default: out.push_back(static_cast<char>((left << 6) | b)); break;
    }
    quad = (quad + 1) % 4;
  }
  if (quad != 0) return std::nullopt;
  return out;
}

// ipalib/util.py strip_csr_header, to the letter. Its header lengths, 40
// and 36, are one more than the headers': the character after the header
// (a PEM's line break) is dropped, whatever it is. The first "-----END" is
// searched from the text's start, so one before the header leaves nothing,
// and without one the end index is -1, which drops the last character.
// Without a header, nullopt: the whole text is decoded.
struct Stripped {
  std::string_view text;
  std::optional<char> dropped;  // the character after the header, if any
};
std::optional<Stripped> StripCsrHeader(std::string_view csr) {
  constexpr std::string_view kNewHeader = "-----BEGIN NEW CERTIFICATE REQUEST-----";
  constexpr std::string_view kHeader = "-----BEGIN CERTIFICATE REQUEST-----";
  size_t header = kNewHeader.size(), at = csr.find(kNewHeader);
  if (at == std::string_view::npos) header = kHeader.size(), at = csr.find(kHeader);
  if (at == std::string_view::npos) return std::nullopt;
  const size_t begin = at + header + 1, footer = csr.find("-----END");
  const size_t end = footer == std::string_view::npos ? csr.size() - 1 : footer;
  Stripped out;
  if (at + header < csr.size()) out.dropped = csr[at + header];
  if (end > begin) out.text = csr.substr(begin, end - begin);
  return out;
}

// The DER of a signing request as cert_request takes its csr
// (ipalib/parameters.py CertificateSigningRequest._convert_scalar): ASCII
// text, stripped of its header and footer, base64-decoded.
freeipa::Result<std::string> RequestDer(std::string_view csr) {
  if (csr.empty()) return freeipa::Status::FromText("it is empty");
  for (char c : csr) {
    if (static_cast<unsigned char>(c) > 0x7f) {
      return freeipa::Status::FromText("it holds a character that is not ASCII, which FreeIPA refuses");
    }
  }
  const auto armoured = StripCsrHeader(csr);
  if (armoured && armoured->text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return freeipa::Status::FromText(
        "nothing stands between its header and where FreeIPA stops reading: the text's first \"-----END\", else "
        "its last character");
  }
  auto der = PythonBase64(armoured ? armoured->text : csr);
  if (!der) return freeipa::Status::FromText("its base64 ends in an incomplete group of four characters");
  return *der;
}

// For a refusal of a request whose header is followed by a base64
// character: a PEM on one line loses its first one to FreeIPA's cut.
std::string DroppedAfterHeader(std::string_view csr) {
  const auto armoured = StripCsrHeader(csr);
  if (!armoured || !armoured->dropped) return "";
  const char c = *armoured->dropped;
  if (c != '=' && kBase64Alphabet.find(c) == std::string_view::npos) return "";
  return std::string("; FreeIPA drops the character that follows the header, here \"") + c +
         "\", not a line break: start the base64 on the next line";
}

freeipa::Result<PublicKey> PublicKeyIn(EVP_PKEY* key) {
  if (key == nullptr) return freeipa::Status::FromText("it holds no public key that can be read");
  return PublicKey::Of(key);
}

}  // namespace

PublicKey PublicKey::Of(EVP_PKEY* key) {
  EVP_PKEY_up_ref(key);
  return PublicKey(std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free));
}

// The key's type, parameters (an EC key's curve) and public value.
bool PublicKey::operator==(const PublicKey& other) const { return EVP_PKEY_eq(key_.get(), other.key_.get()) == 1; }

freeipa::Result<RequestedKey> ReadSigningRequest(std::string_view csr) {
  auto refused = [&](const std::string& why) {
    return freeipa::Status::FromText("the signing request cannot be read: " + why + DroppedAfterHeader(csr));
  };
  auto der = RequestDer(csr);
  if (!der.ok()) return refused(der.status().ToString());
  const auto* p = reinterpret_cast<const unsigned char*>(der->data());
  X509RequestPtr request(d2i_X509_REQ(nullptr, &p, static_cast<long>(der->size())));
  if (!request) return refused("it is not the DER of a signing request, in PEM or base64");
  // load_der_x509_csr refuses bytes after the request: base64 between an
  // unpadded body and "-----END" decodes into them.
  const auto after = der->size() - static_cast<size_t>(p - reinterpret_cast<const unsigned char*>(der->data()));
  if (after > 0) {
    return refused(std::to_string(after) + (after == 1 ? " byte follows" : " bytes follow") +
                   " the request's DER, which FreeIPA refuses (base64 after the request's own, before \"-----END\")");
  }
  X509_NAME* subject = X509_REQ_get_subject_name(request.get());
  // FreeIPA checks, and its CA issues for, the last ("most specific")
  // common name of several.
  int at = -1;
  for (int next = -1; subject && (next = X509_NAME_get_index_by_NID(subject, NID_commonName, next)) >= 0;) at = next;
  if (at < 0) return refused("its subject has no common name");
  unsigned char* cn = nullptr;
  const int n = ASN1_STRING_to_UTF8(&cn, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
  if (n < 0) return refused("its common name is not text");
  std::string common_name(reinterpret_cast<const char*>(cn), static_cast<size_t>(n));
  OPENSSL_free(cn);
  auto public_key = PublicKeyIn(X509_REQ_get0_pubkey(request.get()));
  if (!public_key.ok()) return refused(public_key.status().ToString());
  return RequestedKey{std::move(common_name), std::move(*public_key)};
}

freeipa::Result<PublicKey> CertificatePublicKey(std::string_view base64_der) {
  auto der = PythonBase64(base64_der);
  if (!der) return freeipa::Status::FromText("the certificate is not base64");
  const auto* p = reinterpret_cast<const unsigned char*>(der->data());
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der->size())));
  if (!cert) return freeipa::Status::FromText("the certificate is not DER");
  auto key = PublicKeyIn(X509_get0_pubkey(cert.get()));
  if (!key.ok()) return freeipa::Status::FromText("the certificate cannot be read: " + key.status().ToString());
  return key;
}

}  // namespace quillmoss
