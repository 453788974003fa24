/*
 * Compares names without regard to case and reduces host names to one comparable key.
 */
#include "quillmoss/internal/utils/names.h"

#include <algorithm>
#include <cctype>

namespace quillmoss::utils {

namespace {

// std::tolower is undefined for negative values other than EOF, hence the unsigned char.
char LowerAscii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string HostKey(std::string_view name) {
  // Only one dot goes: "Web1.Example.Test." becomes "web1.example.test".
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(), LowerAscii);
  return key;
}

}  // namespace quillmoss::utils
