/*
 * Builds the start-up texts and picks the protocol version, as plain functions that do no input or
 * output. NegotiateVersion parses the host's list and compares it with the offered versions. The
 * handshake line carries a version and a certificate encoded by EncodeBase64Raw; the reattach
 * message carries JSON inside shell quotes instead.
 */
#include "plugin/transport/handshake.h"

#include <algorithm>
#include <charconv>

#include "plugin/log/json_text.h"

namespace plugin::transport {
namespace {

// Go's strconv.Atoi: an optional sign, then decimal digits, nothing else.
std::optional<int> Atoi(std::string_view text) {
  // from_chars accepts a minus but no plus, so the plus is stripped here; without the second check
  // "+-5" would then read as -5.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text[0] == '-') return std::nullopt;
  }
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "6.0" stops at the dot and an empty entry has no digits; a number too big for int is refused
  // as well.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string JsonString(std::string_view text) {
  std::string out;
  log::AppendJsonString(out, text);
  return out;
}

}  // namespace

Negotiation NegotiateVersion(std::optional<std::string_view> host_versions, std::span<const int> offered) {
  Negotiation result;
  std::vector<int> host;
  // An empty list would otherwise be recorded as one invalid empty entry.
  if (host_versions && !host_versions->empty()) {
    std::string_view rest = *host_versions;
    while (true) {
      size_t comma = rest.find(',');
      std::string_view entry = rest.substr(0, comma);
      if (std::optional<int> version = Atoi(entry)) {
        host.push_back(*version);
      } else {
        result.invalid_entries.emplace_back(entry);
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  std::vector<int> ours(offered.begin(), offered.end());
  // Reverse iterators sort in descending order, so the first match is the highest and back() the
  // lowest.
  std::sort(ours.rbegin(), ours.rend());
  for (int version : ours) {
    if (std::find(host.begin(), host.end(), version) != host.end()) {
      result.version = version;
      return result;
    }
  }
  result.version = ours.back();
  return result;
}

std::string EncodeBase64Raw(std::span<const unsigned char> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds 4/3 of the size up: 4 bytes need (16 + 2) / 3 = 6 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes become four 6-bit indexes: "foo" is 0x666F6F, giving 25, 38, 61, 47 and so
    // "Zm9v".
    unsigned triple = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(triple >> 18) & 63]);
    out.push_back(kAlphabet[(triple >> 12) & 63]);
    out.push_back(kAlphabet[(triple >> 6) & 63]);
    out.push_back(kAlphabet[triple & 63]);
  }
  size_t left = bytes.size() - i;
  if (left > 0) {
    // One byte left gives two characters and two give three, with the missing low bits zero: "f"
    // gives 25 and 32, "Zg".
    unsigned triple = bytes[i] << 16;
    if (left == 2) triple |= bytes[i + 1] << 8;
    out.push_back(kAlphabet[(triple >> 18) & 63]);
    out.push_back(kAlphabet[(triple >> 12) & 63]);
    if (left == 2) out.push_back(kAlphabet[(triple >> 6) & 63]);
  }
  return out;
}

std::string HandshakeLine(int version, const ListenAddress& address, std::string_view certificate_base64) {
  return "1|" + std::to_string(version) + "|" + std::string(NetworkName(address.network)) + "|" +
         address.address + "|grpc|" + std::string(certificate_base64) + "\n";
}

std::string ReattachMessage(std::string_view provider_address, int version, long pid,
                            const ListenAddress& address) {
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) of
  // a literal + std::string that inserts at the front.
  std::string json = "{";
  json += JsonString(provider_address);
  json += ":{\"Protocol\":\"grpc\",\"ProtocolVersion\":";
  json += std::to_string(version);
  json += ",\"Pid\":";
  json += std::to_string(pid);
  json += ",\"Test\":true,\"Addr\":{\"Network\":";
  json += JsonString(NetworkName(address.network));
  json += ",\"String\":";
  json += JsonString(address.address);
  json += "}}}";
  // The value sits in single quotes for a POSIX shell.
  std::string quoted;
  for (char c : json) {
    if (c == '\'') {
      // Closes the single quotes, adds a double-quoted ', and opens them again, since nothing can
      // be escaped inside single quotes.
      quoted += "'\"'\"'";
    } else {
      quoted.push_back(c);
    }
  }
  return "Provider started. To attach Terraform CLI, set the TF_REATTACH_PROVIDERS environment variable "
         "with the following:\n\n\tTF_REATTACH_PROVIDERS='" +
         quoted + "'\n\n";
}

}  // namespace plugin::transport
