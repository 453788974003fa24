// What the plug-in and the host agree on before any RPC: the magic cookie,
// the protocol version, and the lines the plug-in prints on stdout.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/transport/listener.h"

namespace plugin::transport {

inline constexpr std::string_view kMagicCookieKey = "TF_PLUGIN_MAGIC_COOKIE";
inline constexpr std::string_view kMagicCookieValue =
    "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2";
inline constexpr std::string_view kNotStartedByHostMessage =
    "This binary is a plugin. These are not meant to be executed directly.\n"
    "Please execute the program that consumes these plugins, which will\n"
    "load any plugins automatically\n";

struct Negotiation {
  int version = 0;
  // Entries of the host's list that are not numbers; they are skipped.
  std::vector<std::string> invalid_entries;
};

// Picks the highest of `offered` that the host's comma-separated list
// (PLUGIN_PROTOCOL_VERSIONS) names. Without a match the lowest offered
// version is announced anyway, so the host reports the mismatch itself.
// `offered` must not be empty.
Negotiation NegotiateVersion(std::optional<std::string_view> host_versions, std::span<const int> offered);

// Standard base64 without "=" padding, as the host decodes the certificate.
std::string EncodeBase64Raw(std::span<const unsigned char> bytes);

// "1|<version>|<network>|<address>|grpc|<certificate>\n".
std::string HandshakeLine(int version, const ListenAddress& address, std::string_view certificate_base64);

// The text debug mode prints so an operator can point Terraform at the
// running plug-in through TF_REATTACH_PROVIDERS.
std::string ReattachMessage(std::string_view provider_address, int version, long pid,
                            const ListenAddress& address);

}  // namespace plugin::transport
