// A membership's delete; from a parent that keeps external values, in
// every form the parent holds the name.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "freeipa/member_names.h"
#include "freeipa/server_answered.h"
#include "freeipa/value_claims.h"
#include "quillmoss/freeipa/config.h"
#include "quillmoss/freeipa/membership_detail.h"

namespace quillmoss::legacyipa::membership_detail {

namespace {

// The delete of a member of a parent that keeps external values: what this
// membership stored, every value the parent shows for the identifier's and
// the state's spelling of the name, and what a refresh found left.
tf::Diagnostics DeleteFromRule(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                               const ::freeipa::Client& client, const std::any& meta,
                               const ::freeipa::MembershipIdParts& id, size_t kind) {
  auto shown = ShowHeld(type, client, id, kind);
  if (!shown.ok()) {
    if (!IsNotFound(shown.status())) return Failure(Prefixed(type.texts.delete_error, shown.status().ToString()));
    Log(ctx, type.texts.delete_gone_log);
    d.SetId("");
    return {};
  }
  const std::string_view ipa_kind = IpaKindOf(type.kinds[kind]);
  const std::string spelt = d.Get(std::string(type.kinds[kind].attribute)).as_string();
  std::vector<std::string> names{id.member};
  if (!spelt.empty() && !::freeipa::SameMemberName(ipa_kind, spelt, id.member)) names.push_back(spelt);
  auto going = FormsToTakeOff(d, client, id, ipa_kind, *shown, names, std::nullopt);
  if (!going.ok()) return Failure(Prefixed(type.texts.delete_error, going.status().ToString()));
  for (const auto& value : LeftoverValues(d.Get(kLeftoverFormsKey).as_list(), shown->lists.front(), shown->held.front())) {
    if (std::none_of(going->begin(), going->end(), [&](const Going& g) { return g.value == value; })) {
      going->push_back(Going{value, value.key});
    }
  }
  MemberRecord record = MemberRecord::Of(d);
  std::set<std::string> left;
  tf::Diagnostics diags = TakeOff(type, ctx, client, meta, id, kind, *shown, *going, names, going->empty(),
                                  type.texts.delete_error, {}, record.left, &left);
  if (!diags.has_error()) {
    d.SetId("");
  } else if (!left.empty()) {
    // Tried again in a later apply, the destroy leaves what it left now.
    record.left.insert(left.begin(), left.end());
    record.Keep(d);
  }
  return diags;
}

}  // namespace

tf::Diagnostics Delete(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                       const std::any& meta) {
  const MembershipTexts& t = type.texts;
  Log(ctx, t.delete_log);
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;
  auto id = IdOf(type, d, t.delete_parse_error, diags);
  if (!id) return diags;

  const std::optional<size_t> kind = KindOf(type, id->kind);
  const std::string_view ipa_kind = kind ? IpaKindOf(type.kinds[*kind]) : std::string_view();
  if (kind && type.commands.keeps_external) return DeleteFromRule(type, ctx, d, *client, meta, *id, *kind);

  // A short host name that finds several hosts goes as the host the
  // parent holds under it: FreeIPA's remove would refuse the name.
  auto keys = KeysOf(*client);
  std::string member = id->member;
  if (kind) {
    auto name = RemovalName(type, *client, keys, id->parent, *kind, id->member);
    if (!name.ok() && IsNotFound(name.status())) {
      Log(ctx, t.delete_gone_log);
      d.SetId("");
      return {};
    }
    if (!name.ok()) return Failure(Prefixed(t.delete_error, name.status().ToString()));
    member = *name;
  }
  // A member another membership of the parent added in this process stays
  // on the parent: it moved there.
  auto claims = ClaimsOf(meta);
  ::freeipa::MemberClaims::MembersHold hold;
  if (claims && kind) {
    auto key = keys.Key(ipa_kind, id->member);
    if (!key.ok()) return Failure(Prefixed(t.delete_error, key.status().ToString()));
    const std::string claim_key = std::string(ipa_kind) + ":" + *key;
    hold = claims->HoldMembers(type.type, id->parent, {claim_key});
    if (claims->Claimed(type.type, id->parent, claim_key)) {
      Log(ctx, "[DEBUG] " + std::string(type.type) + " member " + id->member + " was added to " + id->parent +
                   " by another membership in this run: left on it");
      d.SetId("");
      return {};
    }
  }
  // A member FreeIPA reports as not there is where the delete wants it;
  // one the parent still lists after the removal is not.
  auto removed = type.commands.remove(*client, id->parent, kind, member);
  if (!removed.ok()) {
    if (!IsNotFound(removed.status())) return Failure(Prefixed(t.delete_error, removed.status().ToString()));
    Log(ctx, t.delete_gone_log);
  } else if (kind && ::freeipa::StillListed(removed->failed, removed->parent, std::string(ipa_kind), member, {})) {
    return Failure(Prefixed(t.delete_error, StillOn(type.kinds[*kind], id->member, id->parent)));
  }
  d.SetId("");
  return {};
}

}  // namespace quillmoss::legacyipa::membership_detail
