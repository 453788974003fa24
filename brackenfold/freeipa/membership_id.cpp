#include "brackenfold/freeipa/membership_id.h"

namespace brackenfold {

namespace {

std::string EscapeParent(std::string_view parent) {
  std::string out;
  out.reserve(parent.size());
  for (char c : parent) {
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

std::string ComposeMembershipID(std::string_view parent, std::string_view kind, std::string_view member) {
  std::string out = EscapeParent(parent);
  out.append("/").append(kind).append("/").append(member);
  return out;
}

std::optional<MembershipID> SplitMembershipID(std::string_view id) {
  size_t first = id.find('/');
  size_t second = first == std::string_view::npos ? first : id.find('/', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return MembershipID{UnescapeParent(id.substr(0, first)), std::string(id.substr(first + 1, second - first - 1)),
                      std::string(id.substr(second + 1))};
}

freeipa::Result<MembershipID> ParseMembershipID(std::string_view id, const MembershipIdForm& form) {
  auto fail = [&](const std::string& why) {
    return freeipa::Status::FromText("unable to determine " + std::string(form.what) + " ID " + std::string(id) +
                                     ": " + why + "; " + ExpectedForm(form));
  };
  std::optional<MembershipID> split = SplitMembershipID(id);
  if (!split) return fail("fewer than three parts");
  MembershipID out = std::move(*split);
  if (out.parent.empty()) return fail("no " + std::string(form.parent));
  const MemberCode* code = nullptr;
  for (const auto& c : form.codes) {
    if (c.code == out.kind) code = &c;
  }
  if (code == nullptr) return fail("unknown code \"" + out.kind + "\"");
  if (out.member.empty() && !code->list) return fail("no member");
  if (!code->slash_allowed && out.member.find('/') != std::string::npos) {
    return fail("member \"" + out.member + "\" holds \"/\"");
  }
  return out;
}

}  // namespace brackenfold
