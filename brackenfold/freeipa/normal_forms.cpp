/*
 * Compares a held text with the server's under rules looser than equality, forgiving differences
 * in blanks, letter case or an "@" part missing from the held side. The principal and mail
 * comparisons share one helper, where argument order matters: "bob" matches "bob@x", but "bob@x"
 * does not match "bob".
 */
#include "brackenfold/freeipa/normal_forms.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "freeipa/member_names.h"

namespace brackenfold {

namespace {

// The cast is needed because std::isspace is undefined for negative char values.
bool IsBlankChar(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The views point into `text`, so it must outlive the result.
std::vector<std::string_view> BlankSeparatedFields(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlankChar(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !IsBlankChar(text[i])) ++i;
    // Trailing blanks leave `start` at the end, and no empty field is added.
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// `held` names `server` when equal, or when `held` has no "@" and `server`
// is it with one "@" part appended.
bool SameWithDefaultSuffix(std::string_view held, std::string_view server, bool name_case) {
  size_t at = server.rfind('@');
  std::string_view server_name = at == std::string_view::npos ? server : server.substr(0, at);
  size_t held_at = held.rfind('@');
  std::string_view held_name = held_at == std::string_view::npos ? held : held.substr(0, held_at);
  const bool names = name_case ? freeipa::SameIgnoringCase(held_name, server_name) : held_name == server_name;
  if (!names) return false;
  if (held_at == std::string_view::npos) return true;
  // The suffix comparison is case-sensitive even with `name_case`: "Bob@x" matches "bob@x", but
  // "bob@X" does not.
  return at != std::string_view::npos && held.substr(held_at) == server.substr(at);
}

}  // namespace

bool SameSshKey(std::string_view held, std::string_view server) {
  return BlankSeparatedFields(held) == BlankSeparatedFields(server);
}

bool SameUserPrincipal(std::string_view held, std::string_view server) {
  return SameWithDefaultSuffix(held, server, /*name_case=*/true);
}

bool SameMail(std::string_view held, std::string_view server) {
  return SameWithDefaultSuffix(held, server, /*name_case=*/false);
}

bool SameIgnoringCaseText(std::string_view held, std::string_view server) {
  return freeipa::SameIgnoringCase(held, server);
}

// Unlike SameSshKey, this ignores field boundaries too: "a b" equals "ab".
bool SameIgnoringBlanks(std::string_view held, std::string_view server) {
  std::string a, b;
  for (char c : held) {
    if (!IsBlankChar(c)) a += c;
  }
  for (char c : server) {
    if (!IsBlankChar(c)) b += c;
  }
  return a == b;
}

}  // namespace brackenfold
