/*
 * Checks by syntax alone, with no lookup, that a text is a host with an optional port. CheckHost
 * takes a leading bracket as the sign of an IPv6 literal and gives that to inet_pton; it splits
 * other texts at the last colon, for IsDnsName and IsPort. IPv4 addresses pass as names made of
 * digit labels.
 */
#include "host_check.h"

#include <arpa/inet.h>

#include <string>

namespace freeipa::detail {
namespace {

bool IsDnsName(std::string_view s) {
  if (!s.empty() && s.back() == '.') s.remove_suffix(1);
  if (s.empty() || s.size() > 253) return false;
  size_t start = 0;
  // `<=` gives an empty last label its turn: "a.." loses one dot, and the label after the other is
  // empty and refused.
  while (start <= s.size()) {
    size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) dot = s.size();
    std::string_view label = s.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
      return false;
    }
    for (char c : label) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_';
      if (!ok) return false;
    }
    start = dot + 1;
  }
  return true;
}

bool IsPort(std::string_view s) {
  // At most five digits keep v at 99999 or less, so it can't overflow.
  if (s.empty() || s.size() > 5) return false;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return v >= 1 && v <= 65535;
}

}  // namespace

Status CheckHost(std::string_view host) {
  std::string_view name = host;
  std::string_view port;
  bool ok;
  if (!name.empty() && name.front() == '[') {
    size_t close = name.find(']');
    ok = close != std::string_view::npos;
    if (ok) {
      std::string addr(name.substr(1, close - 1));
      in6_addr buf;
      ok = inet_pton(AF_INET6, addr.c_str(), &buf) == 1;
      std::string_view rest = name.substr(close + 1);
      if (ok && !rest.empty()) ok = rest.front() == ':' && IsPort(rest.substr(1));
    }
  } else {
    size_t colon = name.rfind(':');
    if (colon != std::string_view::npos) {
      port = name.substr(colon + 1);
      name = name.substr(0, colon);
    }
    // A colon with nothing after it gives an empty port, which is refused; no colon at all skips
    // the port check.
    ok = IsDnsName(name) && (colon == std::string_view::npos || IsPort(port));
  }
  if (ok) return Status();
  return Status::FromText("invalid host \"" + std::string(host) +
                          "\": want a DNS name or an IP address (IPv6 in brackets), optionally "
                          "followed by \":\" and a port");
}

}  // namespace freeipa::detail
