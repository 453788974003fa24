// Certificate requests for the tests that ask FreeIPA for a certificate.
#pragma once

#include <sstream>
#include <string>

namespace testkit {

// Two requests for CN=web.example.test, each with its own key.
inline constexpr const char* kWebCsr1 = R"(-----BEGIN CERTIFICATE REQUEST-----
MIHuMIGUAgEAMDIxFTATBgNVBAoMDEVYQU1QTEUuVEVTVDEZMBcGA1UEAwwQd2Vi
LmV4YW1wbGUudGVzdDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABIk/VFht4t63
TkH23xvqzZwaQK7py2eZDiWSSB3mNfs1Xur06DkrgKreRDcyJcnot2HR7KKS5R7K
doAYlVzUou+gADAKBggqhkjOPQQDAgNJADBGAiEAm6opN8xcjAlH2l94SRFN3X6e
qbMsTTMkvrWKXz9T4tUCIQD+BYk5EhQ2d1/Rj0HPwRTf4xNKuKY63qnGXPxrYRRG
ug==
-----END CERTIFICATE REQUEST-----
)";
inline constexpr const char* kWebCsr2 = R"(-----BEGIN CERTIFICATE REQUEST-----
MIHuMIGUAgEAMDIxFTATBgNVBAoMDEVYQU1QTEUuVEVTVDEZMBcGA1UEAwwQd2Vi
LmV4YW1wbGUudGVzdDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABGTTVjVuX5Cq
hIL6qpRe8BfjKTkWftGcrcULcEKPKRXKkYWRQrTKv/BCLefe7usmnBl0Mf+JZy4H
MhCUuTm87mGgADAKBggqhkjOPQQDAgNJADBGAiEA2sIpBkQhkDzcS/UBbMBPwEG4
vNwVxo0cLbGJQnVp11ECIQDiFyCgShVFDtvdSj7sa8F+PrJPRF6Mfvhpo2AWXuxI
ew==
-----END CERTIFICATE REQUEST-----
)";

// Two requests for one key, for CN=web.example.test and
// CN=web2.example.test: a key reused under another name.
inline constexpr const char* kSharedKeyWebCsr = R"(-----BEGIN CERTIFICATE REQUEST-----
MIHsMIGUAgEAMDIxFTATBgNVBAoMDEVYQU1QTEUuVEVTVDEZMBcGA1UEAwwQd2Vi
LmV4YW1wbGUudGVzdDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABGjeFpW3xSf+
p581xVZIfuzz6ON/K2prGU1y7PAnxtKOh3FsDlYGSAvLtUDvnyjQI7y7l3DQ3KKr
lWfJ+FzewLKgADAKBggqhkjOPQQDAgNHADBEAiAV8+lvbjsygqEulojiPj5+562x
DpJ70OXFu/+cgrIKNgIgdvTEZl2/GDZsIqORbQOf1bELx/j27CglEX0A6yU3tRM=
-----END CERTIFICATE REQUEST-----
)";
inline constexpr const char* kSharedKeyWeb2Csr = R"(-----BEGIN CERTIFICATE REQUEST-----
MIHtMIGVAgEAMDMxFTATBgNVBAoMDEVYQU1QTEUuVEVTVDEaMBgGA1UEAwwRd2Vi
Mi5leGFtcGxlLnRlc3QwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAARo3haVt8Un
/qefNcVWSH7s8+jjfytqaxlNcuzwJ8bSjodxbA5WBkgLy7VA758o0CO8u5dw0Nyi
q5Vnyfhc3sCyoAAwCgYIKoZIzj0EAwIDRwAwRAIgEinYOQzpskJMfdr6hFM3Scdn
FULEzyWmTBCfUDXg9+ECIFd7irqPh+LebEOCIFkCTlCFNHEox9HA4+qH84XRa85H
-----END CERTIFICATE REQUEST-----
)";

// A request as base64 DER without the PEM armour, which FreeIPA takes too:
// another text for the same key.
inline std::string WithoutArmour(const std::string& pem) {
  std::string out;
  std::istringstream lines(pem);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("-----", 0) != 0) out += line + "\n";
  }
  return out;
}

// A request indented as a `<<EOT` heredoc inside a block keeps it: every
// line after `by`. FreeIPA takes this form too.
inline std::string Indented(const std::string& text, const std::string& by = "    ") {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) out += by + line + "\n";
  return out;
}

}  // namespace testkit
