/*
 * Converts between a membership ID's text, parent/code/member, and its three parts. Composing
 * escapes "%" and "/" in the parent only, so the first "/" in the text ends the parent and
 * whatever follows the second belongs to the member, slashes included. Parsing splits first,
 * undoes the escapes in the parent, then checks the parts against the form its caller passes in.
 */
#include "freeipa/membership_id.h"

namespace freeipa {

namespace {

std::string EscapeParent(std::string_view parent) {
  std::string out;
  out.reserve(parent.size());
  for (char c : parent) {
    // "%" needs its own escape, or a parent that literally holds "%2F" would read back with a
    // slash; "a%2Fb" is written "a%252Fb".
    if (c == '%') {
      out += "%25";
    } else if (c == '/') {
      out += "%2F";
    } else {
      out += c;
    }
  }
  return out;
}

// Only the two escapes written above are read back; any other "%" stays.
std::string UnescapeParent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Near the end of the text this is shorter than three characters, so a trailing "%" matches no
    // escape and is copied. Skipping past a matched escape keeps its result from being read again:
    // "%252F" gives "%2F", not "/".
    std::string_view rest = text.substr(i, 3);
    if (rest == "%2F" || rest == "%2f") {
      out += '/';
      i += 2;
    } else if (rest == "%25") {
      out += '%';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string ExpectedForm(const MembershipIdForm& form) {
  std::string codes;
  for (const auto& c : form.codes) codes += (codes.empty() ? "" : ", ") + std::string(c.code);
  return "expected <" + std::string(form.parent) + ">/<code>/<" + std::string(form.member) + ">, the code one of " +
         codes;
}

}  // namespace

// The kind goes in unescaped, so it must not contain "/", which would be read back as the end of
// the code.
std::string ComposeMembershipID(std::string_view parent, std::string_view kind, std::string_view member) {
  std::string out = EscapeParent(parent);
  out.append("/").append(kind).append("/").append(member);
  return out;
}

std::optional<MembershipIdParts> SplitMembershipID(std::string_view id) {
  size_t first = id.find('/');
  size_t second = first == std::string_view::npos ? first : id.find('/', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return MembershipIdParts{UnescapeParent(id.substr(0, first)), std::string(id.substr(first + 1, second - first - 1)),
                           std::string(id.substr(second + 1))};
}

Result<MembershipIdParts> ParseMembershipID(std::string_view id, const MembershipIdForm& form) {
  auto fail = [&](const std::string& why) {
    return Status::FromText(std::string(form.lead) + std::string(id) + ": " + why + "; " + ExpectedForm(form));
  };
  auto parts = SplitMembershipID(id);
  if (!parts) return fail("fewer than three parts");
  if (parts->parent.empty()) return fail("no " + std::string(form.parent));
  const MemberCode* code = nullptr;
  for (const auto& c : form.codes) {
    if (c.code == parts->kind) code = &c;
  }
  if (code == nullptr) return fail("unknown code \"" + parts->kind + "\"");
  // Only a list code may come without a member, as in "admins/m/" when "m" is one.
  if (parts->member.empty() && !code->list) return fail("no member");
  if (!code->slash_allowed && parts->member.find('/') != std::string::npos) {
    return fail("member \"" + parts->member + "\" holds \"/\"");
  }
  return *std::move(parts);
}

}  // namespace freeipa
