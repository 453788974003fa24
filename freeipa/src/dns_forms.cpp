/*
 * Compares DNS zone settings by meaning rather than by spelling, so that a configured value and
 * the form a server keeps can be told equal or different. The Same... functions rewrite both sides
 * to one form and then compare the texts: names through Canonical, SOA mailboxes through
 * SoaMailboxName, address lists through NormalizedAddressList, record names through
 * RelativeRecordName. NamesZone also tries a network's reverse zone when the plain names differ.
 * The functions share no state and need no order of calls.
 */
#include "freeipa/dns_forms.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>


namespace freeipa {

namespace {

std::string Canonical(std::string name) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for bytes from 0x80 up.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

// A record name relative to the zone (`zone` as Canonical gives it).
std::string RelativeRecordName(const std::string& name, const std::string& zone) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!lower.ends_with('.')) return lower;
  std::string absolute = lower.substr(0, lower.size() - 1);
  if (absolute == zone) return "@";
  if (absolute.ends_with("." + zone)) return absolute.substr(0, absolute.size() - zone.size() - 1);
  // A name outside the zone keeps its final dot, so it cannot equal a relative name.
  return lower;
}

}  // namespace

// Gives the reverse zone with its final dot, or nothing for text that is not an address or has an
// unusable prefix length. Without a slash, IPv4 counts as /24 and IPv6 as /64.
std::optional<std::string> ReverseZoneName(const std::string& network) {
  std::string address = network;
  std::optional<int> prefix;
  if (auto slash = network.find('/'); slash != std::string::npos) {
    address = network.substr(0, slash);
    int bits = -1;
    const char* first = network.data() + slash + 1;
    const char* last = network.data() + network.size();
    auto [end, ec] = std::from_chars(first, last, bits);
    // The number must fill the rest of the text: "/", "/24x" and a value too large for int are
    // refused here, while "/-1" parses and fails the range checks below.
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
    // One label for each whole hex digit, last digit first. An even index takes the high half of
    // its byte and an odd one the low half, so /32 starts with the low half of bytes[3].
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

bool IsReverseZoneName(const std::string& zone) {
  const std::string name = Canonical(zone);
  // The leading dot requires at least one label before the suffix.
  return name.ends_with(".in-addr.arpa") || name.ends_with(".ip6.arpa");
}

bool NamesZone(const std::string& configured, const std::string& server_name) {
  if (Canonical(configured) == Canonical(server_name)) return true;
  auto reverse = ReverseZoneName(configured);
  return reverse && Canonical(*reverse) == Canonical(server_name);
}

bool SameDnsName(const std::string& a, const std::string& b) { return Canonical(a) == Canonical(b); }

// Turns "user@domain" into a mail name, escaping dots before the "@" so that they are not read as
// label breaks. Text without "@" is taken as a name already and only gains its final dot; empty
// text stays empty.
std::string SoaMailboxName(const std::string& address) {
  std::string name = address;
  if (auto at = address.find('@'); at != std::string::npos) {
    name.clear();
    for (char c : address.substr(0, at)) name += c == '.' ? std::string("\\.") : std::string(1, c);
    name += "." + address.substr(at + 1);
  }
  if (!name.empty() && !name.ends_with('.')) name += '.';
  return name;
}

bool SameSoaMailbox(const std::string& a, const std::string& b) {
  return SameDnsName(SoaMailboxName(a), SoaMailboxName(b));
}

std::string DefaultSoaMailbox() { return "hostmaster"; }

bool IsDefaultSoaMailbox(const std::string& stored) {
  // The final dot has to be tested first, since Canonical would strip it and make "hostmaster."
  // look like the relative default.
  return !stored.ends_with('.') && Canonical(stored) == DefaultSoaMailbox();
}

namespace {

// An address or network in canonical form; other text as it is.
std::string CanonicalAddress(const std::string& text) {
  const auto slash = text.find('/');
  const std::string address = text.substr(0, slash);
  unsigned char bytes[16];
  char out[INET6_ADDRSTRLEN];
  for (int family : {AF_INET, AF_INET6}) {
    if (inet_pton(family, address.c_str(), bytes) == 1 && inet_ntop(family, bytes, out, sizeof out) != nullptr) {
      // Only the address is rewritten; the prefix length follows as written and host bits are not
      // masked.
      return out + (slash == std::string::npos ? "" : text.substr(slash));
    }
  }
  return text;
}

std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

}  // namespace

std::string NormalizedAddressList(const std::string& list) {
  if (list.empty()) return list;
  std::string out;
  size_t start = 0;
  // The bound is inclusive, and the last round sets start to size + 1, which ends the loop. "any;"
  // gives "any" and then an empty element, which is skipped, so it equals "any".
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string element = list.substr(start, end - start);
    start = end + 1;
    if (element.empty()) continue;
    std::string negation;
    if (element.front() == '!') {
      negation = "!";
      element.erase(0, 1);
    }
    out += negation + CanonicalAddress(TrimBlanks(element)) + ";";
  }
  return out;
}

bool SameAddressList(const std::string& a, const std::string& b) {
  return NormalizedAddressList(a) == NormalizedAddressList(b);
}

bool ClosedAddressList(const std::string& list) { return SameAddressList(list, kNoAddresses); }

bool IsDefaultUpdatePolicy(const std::string& policy, const std::string& zone) {
  static constexpr std::string_view kGrant = "grant ";
  if (!policy.starts_with(kGrant)) return false;
  // The realm is taken from the policy itself, as the text up to the next blank. The whole policy
  // is then rebuilt with it and compared, so a second grant for another realm fails.
  const std::string realm = policy.substr(kGrant.size(), policy.find(' ', kGrant.size()) - kGrant.size());
  if (realm.empty()) return false;
  if (IsReverseZoneName(zone)) {
    // The policy names the zone with its final dot, so one is added when `zone` comes without it.
    const std::string absolute = zone.ends_with('.') ? zone : zone + ".";
    return policy == "grant " + realm + " krb5-subdomain " + absolute + " PTR;";
  }
  std::string expected;
  for (const char* type : {"A", "AAAA", "SSHFP"}) {
    if (!expected.empty()) expected += " ";
    expected += "grant " + realm + " krb5-self * " + type + ";";
  }
  return policy == expected;
}

bool SameRecordName(const std::string& a, const std::string& b, const std::string& zone) {
  const std::string canonical_zone = Canonical(zone);
  return RelativeRecordName(a, canonical_zone) == RelativeRecordName(b, canonical_zone);
}

}  // namespace freeipa
