/*
 * Joins a record's parts into one "_"-separated text and splits such text again. Composing lowers
 * only the name, which lets parsing tell the upper-case type from the name's own parts.
 */
#include "brackenfold/freeipa/dns_record_id.h"

#include <cctype>
#include <clocale>
#include <cwctype>
#include <locale.h>

#include "freeipa/dns_record_type.h"

namespace brackenfold {

namespace {

// Lower case by Unicode's simple case mapping; text that is not UTF-8 is
// kept as it is.
std::string ToLowerUnicode(const std::string& text) {
  // Made once, on the first call, and kept. Where the locale cannot be had the handle is null, and
  // characters beyond ASCII stay as they are.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = text[i];
    // The lead byte's top bits give the sequence's length; 0 marks a byte that cannot start a
    // character.
    size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (len == 0 || i + len > text.size()) return text;
    // Drops the length bits. For "Ü" (0xc3 0x9c) the mask is 0x1f, leaving 3; the next byte makes
    // it (3 << 6) | 0x1c = 0xdc.
    char32_t cp = len == 1 ? lead : lead & (0x7f >> len);
    for (size_t k = 1; k < len; ++k) {
      unsigned char cont = text[i + k];
      if ((cont >> 6) != 0x2) return text;
      cp = (cp << 6) | (cont & 0x3f);
    }
    if (utf8 != static_cast<locale_t>(0) || cp < 0x80) {
      cp = cp < 0x80 ? std::tolower(static_cast<int>(cp)) : towlower_l(static_cast<wint_t>(cp), utf8);
    }
    // The length is chosen anew, as lowering can change it: the three-byte Kelvin sign becomes a
    // one-byte "k".
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xc0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xe0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
    i += len;
  }
  return out;
}

freeipa::Status BadId(const std::string& text) {
  return freeipa::Status::FromText("invalid DNS record identifier \"" + text +
                                   "\": expected <zone>_<name>_<type>[_<set identifier>] with type one of " +
                                   std::string(freeipa::kDnsRecordTypeNames));
}

}  // namespace

std::string ComposeDnsRecordId(const DnsRecordId& id) {
  std::string out = id.zone + "_" + ToLowerUnicode(id.name) + "_" + id.type;
  // Tests presence, not content, so an empty identifier still adds its "_".
  if (id.set_identifier) out += "_" + *id.set_identifier;
  return out;
}

freeipa::Result<DnsRecordId> ParseDnsRecordId(const std::string& text) {
  auto zone_end = text.find('_');
  if (zone_end == std::string::npos || zone_end == 0) return BadId(text);
  // The first "_<TYPE>" that ends the text or is followed by "_" ends the name.
  for (auto at = text.find('_', zone_end + 1); at != std::string::npos; at = text.find('_', at + 1)) {
    auto type_end = text.find('_', at + 1);
    std::string type = text.substr(at + 1, type_end == std::string::npos ? std::string::npos : type_end - at - 1);
    // The second test refuses an empty name. In "example.test.__ldap._tcp_SRV" the candidates
    // "ldap." and "tcp" are no types, so "SRV" ends the name "_ldap._tcp".
    if (!freeipa::ParseDnsRecordType(type) || at == zone_end + 1) continue;
    DnsRecordId id{.zone = text.substr(0, zone_end), .name = text.substr(zone_end + 1, at - zone_end - 1), .type = type};
    // Takes all the rest, so the identifier may hold "_" itself: "MX_eu_west" gives "eu_west".
    if (type_end != std::string::npos) id.set_identifier = text.substr(type_end + 1);
    return id;
  }
  return BadId(text);
}

}  // namespace brackenfold
