// The host's side of the connection, for tests and benchmarks: reading the
// handshake line and dialling the plug-in as go-plugin does.
#pragma once

#include <grpcpp/channel.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/transport/certificate.h"

namespace plugin::transport::testing {

struct HandshakeFields {
  int core = 0;
  int version = 0;
  std::string network;
  std::string address;
  std::string protocol;
  std::string certificate;  // base64 without padding, or empty
};

// nullopt unless the line has exactly the six fields, numbers where numbers go.
std::optional<HandshakeFields> ParseHandshakeLine(std::string_view line);

// nullopt when the text is not unpadded standard base64.
std::optional<std::vector<unsigned char>> DecodeBase64Raw(std::string_view text);

// The DER certificate in PEM form; empty when it does not parse.
std::string DerToPem(const std::vector<unsigned char>& der);

// A channel to the plug-in: TLS trusting only the announced certificate,
// presenting `client` when given, when the handshake carries a certificate;
// plaintext otherwise.
std::shared_ptr<grpc::Channel> Dial(const HandshakeFields& handshake, const Certificate* client);

// One call with serialized bytes, for services we hold no stubs for.
// Returns the status code and fills `response`.
int CallRaw(grpc::Channel& channel, const std::string& method, const std::string& request,
            std::string* response, std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace plugin::transport::testing
