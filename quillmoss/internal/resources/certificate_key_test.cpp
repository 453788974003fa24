// A lost request's certificate is found by the request's common name and
// public key: both must read the same from every form FreeIPA takes.
#include "quillmoss/internal/resources/certificate_key.h"

#include <gtest/gtest.h>

namespace quillmoss {
namespace {

// Two requests for CN=web.example.test, each with its own key.
constexpr const char* kBody1 =
    "MIHuMIGUAgEAMDIxFTATBgNVBAoMDEVYQU1QTEUuVEVTVDEZMBcGA1UEAwwQd2Vi\n"
    "LmV4YW1wbGUudGVzdDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABIk/VFht4t63\n"
    "TkH23xvqzZwaQK7py2eZDiWSSB3mNfs1Xur06DkrgKreRDcyJcnot2HR7KKS5R7K\n"
    "doAYlVzUou+gADAKBggqhkjOPQQDAgNJADBGAiEAm6opN8xcjAlH2l94SRFN3X6e\n"
    "qbMsTTMkvrWKXz9T4tUCIQD+BYk5EhQ2d1/Rj0HPwRTf4xNKuKY63qnGXPxrYRRG\n"
    "ug==\n";
constexpr const char* kBody2 =
    "MIHuMIGUAgEAMDIxFTATBgNVBAoMDEVYQU1QTEUuVEVTVDEZMBcGA1UEAwwQd2Vi\n"
    "LmV4YW1wbGUudGVzdDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABGTTVjVuX5Cq\n"
    "hIL6qpRe8BfjKTkWftGcrcULcEKPKRXKkYWRQrTKv/BCLefe7usmnBl0Mf+JZy4H\n"
    "MhCUuTm87mGgADAKBggqhkjOPQQDAgNJADBGAiEA2sIpBkQhkDzcS/UBbMBPwEG4\n"
    "vNwVxo0cLbGJQnVp11ECIQDiFyCgShVFDtvdSj7sa8F+PrJPRF6Mfvhpo2AWXuxI\n"
    "ew==\n";

// CN=example.test, then CN=web.example.test.
constexpr const char* kTwoNames =
    "MIIBBDCBqwIBADBJMRUwEwYDVQQKDAxFWEFNUExFLlRFU1QxFTATBgNVBAMMDGV4\n"
    "YW1wbGUudGVzdDEZMBcGA1UEAwwQd2ViLmV4YW1wbGUudGVzdDBZMBMGByqGSM49\n"
    "AgEGCCqGSM49AwEHA0IABOxTsDLaxjlNHdm5PwLkt3rs0DXaVLBA3zze4FlvmgQC\n"
    "tnhLeI7KVexjZfsm3vJnNxy+Pv2bs7hJzENROaHjnO2gADAKBggqhkjOPQQDAgNI\n"
    "ADBFAiEAmWhYn1OKfPDA9teC9rO9hFiDCY8pQZjdDAZDP4uYuhACIERFe/Vakz9m\n"
    "WUTtZNQB7W1KvCYDeCzsnkcD7K/I67zh\n";

std::string Pem(const std::string& body) {
  return "-----BEGIN CERTIFICATE REQUEST-----\n" + body + "-----END CERTIFICATE REQUEST-----\n";
}

TEST(CertificateKey, ARequestReadsAlikeAsPemOrBase64) {
  auto pem = ReadSigningRequest(Pem(kBody1));
  auto bare = ReadSigningRequest(kBody1);
  auto other = ReadSigningRequest(Pem(kBody2));
  ASSERT_TRUE(pem.ok()) << pem.status().ToString();
  ASSERT_TRUE(bare.ok()) << bare.status().ToString();
  ASSERT_TRUE(other.ok()) << other.status().ToString();
  EXPECT_EQ(pem->common_name, "web.example.test");
  EXPECT_EQ(bare->common_name, pem->common_name);
  EXPECT_EQ(bare->public_key, pem->public_key);
  EXPECT_FALSE(pem->public_key.empty());
  EXPECT_NE(other->public_key, pem->public_key);
}

// FreeIPA checks the principal against, and its CA names the certificate
// after, the last common name: the searches for a request's certificate
// must use that one.
TEST(CertificateKey, OfSeveralCommonNamesTheLastIsTheRequests) {
  auto key = ReadSigningRequest(Pem(kTwoNames));
  ASSERT_TRUE(key.ok()) << key.status().ToString();
  EXPECT_EQ(key->common_name, "web.example.test");
}

TEST(CertificateKey, WhatIsNotARequestOrCertificateIsRefused) {
  for (const char* text : {"", "not a request", "-----BEGIN CERTIFICATE REQUEST-----\nAAAA\n-----END CERTIFICATE REQUEST-----\n"}) {
    EXPECT_FALSE(ReadSigningRequest(text).ok()) << text;
  }
  for (const char* text : {"", "%%%%", "AAAA", kBody1}) {
    EXPECT_FALSE(CertificatePublicKey(text).ok()) << text;
  }
}

}  // namespace
}  // namespace quillmoss
