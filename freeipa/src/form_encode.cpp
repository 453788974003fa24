/*
 * Escapes the login fields byte by byte, so a multi-byte UTF-8 character yields one %XX per byte,
 * and joins them into the body.
 */
#include "form_encode.h"

namespace freeipa::detail {

void AppendFormEscaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Unsigned, so that bytes from 0x80 up give a kHex index between 0 and 15.
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
}

std::string LoginForm(std::string_view user, std::string_view password) {
  std::string body = "password=";
  AppendFormEscaped(body, password);
  body += "&user=";
  AppendFormEscaped(body, user);
  return body;
}

}  // namespace freeipa::detail
