// "freeipa_automemberadd_condition": one attribute's expressions on an
// automember rule. Every change replaces it. The description stays in
// Terraform: sent with the condition, FreeIPA would write it onto the rule.
#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "freeipa/automember_condition.h"
#include "freeipa/value_claims.h"
#include "freeipa/value_ownership.h"
#include "quillmoss/freeipa/automember_rule.h"
#include "plugin/legacy/resource_data.h"
#include "quillmoss/freeipa/callback.h"
#include "quillmoss/freeipa/config.h"
#include "quillmoss/freeipa/provider.h"
#include "quillmoss/freeipa/released_values.h"

namespace quillmoss::legacyipa {

namespace {

constexpr const char* kInclusive = "automemberinclusiveregex";
constexpr const char* kExclusive = "automemberexclusiveregex";

// The claim keys of the record's expressions.
std::vector<std::string> ClaimKeys(const legacy::ResourceData& d, const std::string& key) {
  std::vector<std::string> out;
  for (const auto& [attribute, list] :
       {std::pair{kInclusive, "inclusiveregex"}, std::pair{kExclusive, "exclusiveregex"}}) {
    for (const std::string& regex : NonEmptyList(d, list).value_or(std::vector<std::string>{})) {
      out.push_back(::freeipa::AutomemberClaimKey(attribute, key, regex));
    }
  }
  return out;
}

// The rule's expressions as values the conditions own apart (`sent`: the
// removal that went, which a value proved still held is sent again from).
::freeipa::ValueObject ConditionOf(const std::shared_ptr<::freeipa::Client>& client,
                                   const std::shared_ptr<::freeipa::MemberClaims>& claims,
                                   const ::freeipa::AutomemberRemoveConditionArgs& args,
                                   const ::freeipa::AutomemberRemoveConditionOptionalArgs& sent) {
  return ::freeipa::ValueObject{
      claims, ::freeipa::kAutomemberConditionRelation, ::freeipa::AutomemberClaimParent(args.Type, args.Cn),
      [client, args]() -> ::freeipa::Result<std::set<std::string>> {
        ::freeipa::AutomemberShowArgs show_args{.Cn = args.Cn, .Type = args.Type};
        ::freeipa::AutomemberShowOptionalArgs show_opt{.All = true};
        auto rule = client->AutomemberShow(&show_args, &show_opt);
        if (!rule.ok()) {
          if (IsNotFound(rule.status())) return std::set<std::string>{};
          return rule.status();
        }
        return ::freeipa::HeldExpressionKeys(rule->Result.Automemberinclusiveregex,
                                             rule->Result.Automemberexclusiveregex);
      },
      [client, args, sent](const std::vector<std::string>& again) {
        auto only = [&](const char* attribute, const ::freeipa::OptionalTexts& list) -> ::freeipa::OptionalTexts {
          std::vector<std::string> out;
          for (const auto& regex : list.value_or(std::vector<std::string>{})) {
            const std::string key = ::freeipa::AutomemberClaimKey(attribute, args.Key, regex);
            if (std::find(again.begin(), again.end(), key) != again.end()) out.push_back(regex);
          }
          if (out.empty()) return std::nullopt;
          return out;
        };
        ::freeipa::AutomemberRemoveConditionArgs retry_args = args;
        ::freeipa::AutomemberRemoveConditionOptionalArgs retry;
        retry.Automemberinclusiveregex = only(kInclusive, sent.Automemberinclusiveregex);
        retry.Automemberexclusiveregex = only(kExclusive, sent.Automemberexclusiveregex);
        return client->AutomemberRemoveCondition(&retry_args, &retry).status();
      }};
}

}  // namespace

tf::Diagnostics resourceFreeIPAAutomemberaddConditionRead(const legacy::Context& ctx, legacy::ResourceData& d,
                                                          const std::any& meta);

tf::Diagnostics resourceFreeIPAAutomemberaddConditionCreate(const legacy::Context& ctx, legacy::ResourceData& d,
                                                            const std::any& meta) {
  ctx.log.Print("[DEBUG] Creating freeipa membership condition");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  ::freeipa::AutomemberAddConditionArgs args{
      .Cn = d.Get("name").as_string(), .Key = d.Get("key").as_string(), .Type = d.Get("type").as_string()};
  // A sent list holding an expression the rule has already would replace
  // the rule's whole list of that kind: only what the rule lacks goes out,
  // read and sent while no other condition of the rule changes.
  auto locked = client->LockKey(::freeipa::AutomemberRuleLockKey(args.Type, args.Cn));
  if (!locked.ok()) return Failure("Error creating freeipa automember condition", locked.status());
  // Every expression of the condition is claimed, those the rule holds
  // already too: another condition giving one up in this apply leaves it.
  ::freeipa::ClaimForAdd claim(ClaimsOf(meta), ::freeipa::kAutomemberConditionRelation,
                               ::freeipa::AutomemberClaimParent(args.Type, args.Cn), ClaimKeys(d, args.Key));
  ::freeipa::AutomemberShowArgs showArgs{.Cn = args.Cn, .Type = args.Type};
  ::freeipa::AutomemberShowOptionalArgs showOpt{.All = true};
  auto rule = client->AutomemberShow(&showArgs, &showOpt);
  if (!rule.ok()) return Failure("Error creating freeipa automember condition", rule.status());
  // What the rule holds binds the condition from here on, whatever becomes
  // of the add: another condition may leave it to this claim.
  const std::set<std::string> heldKeys =
      ::freeipa::HeldExpressionKeys(rule->Result.Automemberinclusiveregex, rule->Result.Automemberexclusiveregex);
  std::vector<std::string> bound;
  for (const auto& key : ClaimKeys(d, args.Key)) {
    if (heldKeys.contains(key)) bound.push_back(key);
  }
  claim.Shown(bound);
  auto notHeld = [&](const char* key, const ::freeipa::OptionalTexts& stored) {
    std::optional<std::vector<std::string>> missing;
    if (auto regexes = NonEmptyList(d, key)) missing = ::freeipa::RegexesNotHeld(args.Key, *regexes, stored);
    if (missing && missing->empty()) missing.reset();
    return missing;
  };
  ::freeipa::AutomemberAddConditionOptionalArgs opt;
  opt.Automemberinclusiveregex = notHeld("inclusiveregex", rule->Result.Automemberinclusiveregex);
  opt.Automemberexclusiveregex = notHeld("exclusiveregex", rule->Result.Automemberexclusiveregex);
  if (opt.Automemberinclusiveregex || opt.Automemberexclusiveregex) {
    auto added = client->AutomemberAddCondition(&args, &opt);
    claim.Settle(added.status());
    if (!added.ok()) {
      // Tainted with what was sent, where it may have gone in, and what the
      // rule held before, which the claim made this condition's.
      const bool mayBeIn = ::freeipa::MayHaveRun(added.status());
      const std::vector<std::string> stillBound = claim.Bound();
      bool any = false;
      for (const auto& [attribute, list, sent] :
           {std::tuple{kInclusive, "inclusiveregex", &opt.Automemberinclusiveregex},
            std::tuple{kExclusive, "exclusiveregex", &opt.Automemberexclusiveregex}}) {
        std::vector<std::string> owned;
        for (const std::string& regex : NonEmptyList(d, list).value_or(std::vector<std::string>{})) {
          const bool wasSent = *sent && std::find((*sent)->begin(), (*sent)->end(), regex) != (*sent)->end();
          const std::string key = ::freeipa::AutomemberClaimKey(attribute, args.Key, regex);
          const bool isBound = std::find(stillBound.begin(), stillBound.end(), key) != stillBound.end();
          if (isBound || (mayBeIn && wasSent)) {
            owned.push_back(regex);
          }
        }
        any = any || !owned.empty();
        d.Set(list, owned);
      }
      if (any) d.SetId(args.Cn);
      return Failure("Error creating freeipa automember condition", added.status());
    }
  } else {
    ctx.log.Print("[DEBUG] Automember rule " + args.Cn + " holds every expression of the condition already");
    claim.Keep();
  }
  d.SetId(d.Get("name").as_string());
  locked->unlock();
  return resourceFreeIPAAutomemberaddConditionRead(ctx, d, meta);
}

tf::Diagnostics resourceFreeIPAAutomemberaddConditionRead(const legacy::Context& ctx, legacy::ResourceData& d,
                                                          const std::any& meta) {
  ctx.log.Print("[DEBUG] Read freeipa membership condition");
  // Only an import leaves "key" unset: the identifier names the rule, not
  // the condition, so the state could only be replaced (and its removal
  // would be sent without a key). Refuse it instead.
  if (!d.GetOkExists("key").ok) {
    return Failure("Error reading freeipa automember condition " + d.Id() +
                   ": a condition cannot be imported, its identifier names only the rule");
  }
  const std::string notFound = "[DEBUG] AutomemberaddCondition not found";
  // The condition is what of its expressions the rule still holds: one
  // deleted by hand leaves its list, and the plan puts it back; with none
  // left the condition is gone.
  // What a destroy that failed released is no longer the condition's.
  const std::set<std::string> released = ReleasedValues(d);
  auto refresh = [&](legacy::ResourceData& data, const ::freeipa::Automember& rule) {
    const std::string key = data.Get("key").as_string();
    bool hadAny = false, holdsAny = false;
    for (const auto& [attribute, stored] : {std::pair{"inclusiveregex", &rule.Automemberinclusiveregex},
                                            std::pair{"exclusiveregex", &rule.Automemberexclusiveregex}}) {
      auto regexes = NonEmptyList(data, attribute);
      if (!regexes) continue;
      hadAny = true;
      const std::vector<std::string> lacking = ::freeipa::RegexesNotHeld(key, *regexes, *stored);
      const char* stored_attribute = std::string_view(attribute) == "inclusiveregex" ? kInclusive : kExclusive;
      std::vector<std::string> held;
      for (const std::string& regex : *regexes) {
        if (released.contains(::freeipa::AutomemberClaimKey(stored_attribute, key, regex))) continue;
        if (std::find(lacking.begin(), lacking.end(), regex) == lacking.end()) held.push_back(regex);
      }
      holdsAny = holdsAny || !held.empty();
      data.Set(attribute, held);
    }
    if (!released.empty()) data.SetRecord("");
    if (hadAny && !holdsAny) {
      data.SetId("");
      ctx.log.Print(notFound);
    }
  };
  return ReadAutomemberRule(ctx, d, meta, notFound, refresh);
}

tf::Diagnostics resourceFreeIPAAutomemberaddConditionDelete(const legacy::Context& ctx, legacy::ResourceData& d,
                                                            const std::any& meta) {
  ctx.log.Print("[DEBUG] Delete freeipa automember condition");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  ::freeipa::AutomemberRemoveConditionArgs args{
      .Cn = d.Id(), .Key = d.Get("key").as_string(), .Type = d.Get("type").as_string()};
  auto claims = ClaimsOf(meta);
  const std::string parent = ::freeipa::AutomemberClaimParent(args.Type, args.Cn);
  // What a destroy that failed released is no longer the condition's.
  const std::set<std::string> released = ReleasedValues(d);
  std::vector<std::string> keys;
  for (const auto& key : ClaimKeys(d, args.Key)) {
    if (!released.contains(key)) keys.push_back(key);
  }
  // A destroy that fails says what the condition still owns, in its
  // record and in its lists, so that a plan without a refresh sees what
  // went: not what went for certain, nor what another condition of this
  // apply claimed, wherever this destroy stopped. An expression claimed
  // only by a condition that failed without recording it stays, and
  // fails the destroy.
  std::vector<std::string> stranded;
  auto settle = [&](const ::freeipa::Status& removal, const ::freeipa::AutomemberRemoveConditionOptionalArgs& sent,
                    tf::Diagnostics out) {
    std::vector<std::string> settled;
    for (const auto& key : keys) {
      if (std::find(stranded.begin(), stranded.end(), key) == stranded.end()) settled.push_back(key);
    }
    std::set<std::string> owned = ::freeipa::OwnedAfterRemoval(ConditionOf(client, claims, args, sent), settled, removal);
    owned.insert(stranded.begin(), stranded.end());
    std::set<std::string> now_released = released;
    for (const auto& key : keys) {
      if (!owned.contains(key)) now_released.insert(key);
    }
    if (now_released != released) KeepReleased(d, now_released);
    for (const auto& [attribute, list] :
         {std::pair{kInclusive, "inclusiveregex"}, std::pair{kExclusive, "exclusiveregex"}}) {
      std::vector<std::string> kept;
      for (const std::string& regex : NonEmptyList(d, list).value_or(std::vector<std::string>{})) {
        if (owned.contains(::freeipa::AutomemberClaimKey(attribute, args.Key, regex))) kept.push_back(regex);
      }
      d.Set(list, kept);
    }
    if (!stranded.empty()) {
      out.append(Failure("Error delete freeipa automember: " + ::freeipa::StrandedValues(args.Cn, stranded)));
    }
    return out;
  };
  // FreeIPA writes back the list it read less the removed expressions: a
  // condition added meanwhile would be lost.
  auto locked = client->LockKey(::freeipa::AutomemberRuleLockKey(args.Type, args.Cn));
  if (!locked.ok()) {
    return settle(locked.status().As(::freeipa::Status::Kind::kCancelled, ::freeipa::Status::Delivery::kNotSent), {},
                  Failure("Error delete freeipa automember", locked.status()));
  }
  if (keys.empty()) {
    d.SetId("");
    return {};
  }
  // Expressions another condition added (or found there) in this run stay.
  std::unique_lock<std::mutex> hold;
  if (claims) hold = claims->HoldParent(::freeipa::kAutomemberConditionRelation, parent);
  stranded = ::freeipa::StrandedAmong(claims.get(), ::freeipa::kAutomemberConditionRelation, parent, keys,
                                      [](const std::string& key) { return key; });
  ::freeipa::AutomemberRemoveConditionOptionalArgs opt;
  for (const auto& [attribute, list, sent] :
       {std::tuple{kInclusive, "inclusiveregex", &opt.Automemberinclusiveregex},
        std::tuple{kExclusive, "exclusiveregex", &opt.Automemberexclusiveregex}}) {
    std::vector<std::string> regexes;
    for (const std::string& regex : NonEmptyList(d, list).value_or(std::vector<std::string>{})) {
      if (!released.contains(::freeipa::AutomemberClaimKey(attribute, args.Key, regex))) regexes.push_back(regex);
    }
    if (!regexes.empty()) *sent = regexes;
    if (claims) *sent = ::freeipa::UnclaimedExpressions(*claims, parent, args.Key, attribute, *sent);
  }
  if (!opt.Automemberinclusiveregex && !opt.Automemberexclusiveregex) {
    ctx.log.Print("[DEBUG] Automember rule " + args.Cn +
                  " keeps the condition's expressions: another condition added them in this run");
    if (!stranded.empty()) return settle(::freeipa::Status(), opt, {});
    d.SetId("");
    return {};
  }
  auto removed = client->AutomemberRemoveCondition(&args, &opt);
  // A rule already gone took its conditions with it.
  if (!removed.ok() && !IsNotFound(removed.status())) {
    return settle(removed.status(), opt, Failure("Error delete freeipa automember", removed.status()));
  }
  if (!removed.ok()) ctx.log.Print("[DEBUG] AutomemberaddCondition not found");
  if (!stranded.empty()) return settle(::freeipa::Status(), opt, {});
  d.SetId("");
  return {};
}

legacy::Resource resourceFreeIPAAutomemberaddCondition() {
  using legacy::ValueType;
  auto replacing = [](ValueType type, bool required) {
    return legacy::Attribute{.type = type, .required = required, .optional = !required, .force_new = true};
  };
  legacy::Attribute rule_name = replacing(ValueType::kString, true);
  rule_name.same_object = SameNameIgnoringCase;
  legacy::Resource r;
  r.schema = {
      // The rule, whose name FreeIPA keeps in lower case: a respelling
      // names the same rule and changes nothing on it.
      {"name", rule_name},
      {"description", replacing(ValueType::kString, false)},
      {"type", replacing(ValueType::kString, true)},
      {"key", replacing(ValueType::kString, true)},
      {"inclusiveregex", replacing(ValueType::kStringList, false)},
      {"exclusiveregex", replacing(ValueType::kStringList, false)},
  };
  r.create = resourceFreeIPAAutomemberaddConditionCreate;
  r.read = resourceFreeIPAAutomemberaddConditionRead;
  r.destroy = resourceFreeIPAAutomemberaddConditionDelete;
  // The identifier names only the rule, so the state could only be
  // replaced: refused before anything is stored.
  r.importer = legacy::PassthroughImporter([](const std::string& id) -> std::optional<std::string> {
    return "Error importing freeipa automember condition " + id +
           ": a condition cannot be imported, its identifier names only the rule";
  });
  return r;
}

}  // namespace quillmoss::legacyipa
