#include "brackenfold/freeipa/membership_id.h"

#include "freeipa/membership_id.h"

namespace brackenfold {

namespace {

std::string ExpectedForm(const MembershipIdForm& form) {
  std::string codes;
  for (const auto& c : form.codes) codes += (codes.empty() ? "" : ", ") + std::string(c.code);
  return "expected <" + std::string(form.parent) + ">/<code>/<" + std::string(form.member) + ">, the code one of " +
         codes;
}

}  // namespace

std::string ComposeMembershipID(std::string_view parent, std::string_view kind, std::string_view member) {
  return freeipa::ComposeMembershipID(parent, kind, member);
}

freeipa::Result<MembershipID> ParseMembershipID(std::string_view id, const MembershipIdForm& form) {
  auto fail = [&](const std::string& why) {
    return freeipa::Status::FromText("unable to determine " + std::string(form.what) + " ID " + std::string(id) +
                                     ": " + why + "; " + ExpectedForm(form));
  };
  auto parts = freeipa::SplitMembershipID(id);
  if (!parts) return fail("fewer than three parts");
  MembershipID out{std::move(parts->parent), std::move(parts->kind), std::move(parts->member)};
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
