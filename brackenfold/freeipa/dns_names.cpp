#include "brackenfold/freeipa/dns_names.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "brackenfold/freeipa/ipa_errors.h"
#include "freeipa/dns_name.h"

namespace brackenfold {

namespace {

std::string Canonical(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

}  // namespace

std::optional<std::string> DnsName(const freeipa::Json& member, const std::string& member_name,
                                   tf::Diagnostics& diags) {
  auto name = freeipa::DnsNameText(member);
  if (!name.ok()) {
    AddClientError(diags, "Unexpected " + member_name + " in the server's reply: " + name.status().ToString());
    return std::nullopt;
  }
  return *name;
}

std::optional<std::string> ReverseZoneName(const std::string& network) {
  std::string address = network;
  std::optional<int> prefix;
  if (auto slash = network.find('/'); slash != std::string::npos) {
    address = network.substr(0, slash);
    int bits = -1;
    const char* first = network.data() + slash + 1;
    const char* last = network.data() + network.size();
    auto [end, ec] = std::from_chars(first, last, bits);
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    prefix = bits;
  }
  unsigned char bytes[16];
  std::vector<std::string> labels;
  if (inet_pton(AF_INET, address.c_str(), bytes) == 1) {
    int bits = prefix.value_or(24);
    if (bits < 0 || bits > 32) return std::nullopt;
    for (int i = bits / 8 - 1; i >= 0; --i) labels.push_back(std::to_string(bytes[i]));
    labels.insert(labels.end(), {"in-addr", "arpa"});
  } else if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
    int bits = prefix.value_or(64);
    if (bits < 0 || bits > 128) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = bits / 4 - 1; i >= 0; --i) {
      unsigned char b = bytes[i / 2];
      labels.emplace_back(1, kHex[i % 2 == 0 ? b >> 4 : b & 0x0f]);
    }
    labels.insert(labels.end(), {"ip6", "arpa"});
  } else {
    return std::nullopt;
  }
  std::string out;
  for (const auto& label : labels) out += label + ".";
  return out;
}

bool NamesZone(const std::string& configured, const std::string& server_name) {
  if (Canonical(configured) == Canonical(server_name)) return true;
  auto reverse = ReverseZoneName(configured);
  return reverse && Canonical(*reverse) == Canonical(server_name);
}

}  // namespace brackenfold
