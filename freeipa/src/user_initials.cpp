#include "freeipa/user_initials.h"

#include <algorithm>

namespace freeipa {

namespace {

// The first character of a UTF-8 text; a lead byte that promises more bytes
// than the text has gives what there is.
std::string_view FirstCharacter(std::string_view text) {
  if (text.empty()) return text;
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length = 1;
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  return text.substr(0, std::min(length, text.size()));
}

}  // namespace

std::string DefaultInitials(std::string_view given, std::string_view sn) {
  return std::string(FirstCharacter(given)) + std::string(FirstCharacter(sn));
}

}  // namespace freeipa
