/*
 * Defines when two FreeIPA member names count as the same, which names are refused and which
 * attribute holds external members. MemberNameKey gives the key to compare by kind, and
 * SameMemberName compares two such keys. No server is asked, so a short host name does not match
 * its full form here.
 */
#include "freeipa/member_names.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace freeipa {

namespace {

std::string_view WithoutFinalDot(std::string_view host) {
  // Only one dot goes: "web1.." becomes "web1.".
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return host;
}

struct ExternalList {
  std::string_view relation, kind, attribute;
};

constexpr std::array<ExternalList, 7> kExternalLists{{
    {"memberuser", "user", "externaluser"},
    {"memberuser", "group", "externaluser"},
    {"memberhost", "host", "externalhost"},
    {"ipasudorunas", "user", "ipasudorunasextuser"},
    {"ipasudorunas", "group", "ipasudorunasextusergroup"},
    {"ipasudorunasgroup", "group", "ipasudorunasextgroup"},
    {"member", "group", "ipaexternalmember"},
}};

}  // namespace

bool MemberNameMayHoldSlash(std::string_view kind) {
  return kind != "user" && kind != "group" && kind != "host" && kind != "hostgroup";
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Taking the bytes as unsigned char matters: std::tolower is undefined for negative values other
  // than EOF, which a signed char above 127 would become.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

std::string HostNameKey(std::string_view name) {
  name = WithoutFinalDot(name);
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::string MemberNameKey(std::string_view kind, std::string_view name) {
  // Sudo commands are compared with case, so "/usr/bin/Less" and "/usr/bin/less" keep different
  // keys.
  if (kind == "sudocmd") return std::string(name);
  if (kind == "host") return HostNameKey(name);
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

bool SameMemberName(std::string_view kind, std::string_view given, std::string_view held) {
  return MemberNameKey(kind, given) == MemberNameKey(kind, held);
}

bool IsShortHostName(std::string_view kind, std::string_view name) {
  // The final dot is dropped before looking for another, so "web1." is short and
  // "web1.example.test." is not.
  name = WithoutFinalDot(name);
  return kind == "host" && !name.empty() && name.find('.') == std::string_view::npos;
}

std::string_view ExternalMemberAttribute(std::string_view relation, std::string_view kind) {
  for (const auto& e : kExternalLists) {
    if (e.relation == relation && e.kind == kind) return e.attribute;
  }
  return {};
}

std::string MemberNameRefusal(std::string_view kind, std::string_view name) {
  if (kind != "host" || !name.ends_with('.') || name.size() < 2) return "";
  // Every final dot goes: the advice must be a name that is not refused.
  const std::string_view bare = name.substr(0, name.find_last_not_of('.') + 1);
  // For "web1." the bare name has 4 characters and 4 + 1 == 5, so one dot; for "web1.." it is 5
  // against 6. For ".." nothing but dots is found, npos + 1 wraps to 0, and the empty bare name
  // means none is advised.
  const bool one = bare.size() + 1 == name.size();
  std::string why = "\"" + std::string(name) + "\" ends with " + (one ? "a dot" : "dots") +
                    ", which FreeIPA's member commands take as part of the host name";
  if (!bare.empty()) why += "; write \"" + std::string(bare) + "\"";
  return why;
}

}  // namespace freeipa
