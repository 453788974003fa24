#include "freeipa/member_names.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace freeipa {

namespace {

std::string_view WithoutFinalDot(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return host;
}

// A short name names the host whose first label it is.
bool ShortNameOf(std::string_view name, std::string_view host) {
  return name.find('.') == std::string_view::npos && host.size() > name.size() && host[name.size()] == '.' &&
         SameIgnoringCase(name, host.substr(0, name.size()));
}

struct ExternalList {
  std::string_view relation, kind, attribute;
};

constexpr std::array<ExternalList, 6> kExternalLists{{
    {"memberuser", "user", "externaluser"},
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

bool SameMemberName(std::string_view kind, std::string_view given, std::string_view held) {
  if (kind == "sudocmd") return given == held;
  if (kind != "host") return SameIgnoringCase(given, held);
  given = WithoutFinalDot(given);
  held = WithoutFinalDot(held);
  return SameIgnoringCase(given, held) || ShortNameOf(given, held) || ShortNameOf(held, given);
}

std::string_view ExternalMemberAttribute(std::string_view relation, std::string_view kind) {
  for (const auto& e : kExternalLists) {
    if (e.relation == relation && e.kind == kind) return e.attribute;
  }
  return {};
}

}  // namespace freeipa
