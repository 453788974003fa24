// freeipa_automemberadd_condition: one condition ("key=regex" expressions)
// of an automember rule (automember_add_condition, automember_show of the
// rule, automember_remove_condition). Every attribute forces a replacement,
// so there is nothing to update. The description stays in Terraform: sent
// with the condition, FreeIPA would write it onto the rule.
#include <algorithm>
#include <array>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "brackenfold/freeipa/attribute_binding.h"
#include "brackenfold/freeipa/automember_rule_show.h"
#include "brackenfold/freeipa/automember_types.h"
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/lower_cased_name.h"
#include "brackenfold/freeipa/refresh.h"
#include "freeipa/automember_condition.h"
#include "freeipa/value_claims.h"
#include "freeipa/value_ownership.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

constexpr const char* kInclusive = "automemberinclusiveregex";
constexpr const char* kExclusive = "automemberexclusiveregex";

struct AutomemberConditionResourceModel {
  fw::String Id;
  fw::String Name;
  fw::String Description;
  fw::String Type;
  fw::String Key;
  fw::List InclusiveRegex;
  fw::List ExclusiveRegex;

  // Every attribute names the condition or its expressions, which FreeIPA
  // keeps as "key=regex": the type sends and reads them itself.
  static constexpr auto Fields() {
    using M = AutomemberConditionResourceModel;
    using B = Binding<M>;
    return std::array{B::Plain("id", &M::Id),
                      B::Plain("name", &M::Name),
                      B::Plain("description", &M::Description),
                      B::Plain("type", &M::Type),
                      B::Plain("key", &M::Key),
                      B::Plain("inclusiveregex", &M::InclusiveRegex),
                      B::Plain("exclusiveregex", &M::ExclusiveRegex)};
  }

  // FreeIPA stores each expression as "key=regex".
  std::string Stored(const std::string& regex) const { return Key.ValueString() + "=" + regex; }
};

// The list less the expressions `drop` names; null stays null.
template <class Drop>
fw::List Keep(const fw::List& list, Drop drop) {
  if (list.IsNull() || list.IsUnknown()) return list;
  Texts kept;
  for (const std::string& regex : list.ValueStrings()) {
    if (!drop(regex)) kept.push_back(regex);
  }
  return ListValue(kept);
}

// The claim keys of the condition's expressions of `attribute` in `list`.
void AddClaimKeys(const std::string& key, const char* attribute, const fw::List& list,
                  std::vector<std::string>* out) {
  if (list.IsNull() || list.IsUnknown()) return;
  for (const std::string& regex : list.ValueStrings()) {
    out->push_back(freeipa::AutomemberClaimKey(attribute, key, regex));
  }
}

bool Holds(const std::optional<Texts>& list, const std::string& value) {
  return list && std::find(list->begin(), list->end(), value) != list->end();
}

class AutomemberConditionResource final : public ClientResource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_automemberadd_condition";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    using A = fw::Attribute;
    auto text = [](const char* key, const char* description) {
      return A::String(key).Required().MarkdownDescription(description).PlanModifiers({fw::RequiresReplace()});
    };
    // FreeIPA keeps rule names in lower case: a respelling names the same
    // rule and changes nothing on it.
    auto rule_name = [](const char* key, const char* description) {
      return A::String(key).Required().MarkdownDescription(description).PlanModifiers(
          {RequiresReplaceUnlessSameIgnoringCase()});
    };
    auto list = [](const char* key, const char* description) {
      return A::StringList(key).Optional().MarkdownDescription(description).PlanModifiers({fw::RequiresReplace()});
    };
    resp.schema.markdown_description = "FreeIPA Automember conditionresource";
    resp.schema.attributes = {
        ResourceIdAttribute(),
        rule_name("name", "Automember rule condition name"),
        text("description", "Automember rule condition description"),
        text("type", "Automember rule condition type"),
        text("key", "Automember rule condition key"),
        list("inclusiveregex", "Regex expression for values that should be included."),
        list("exclusiveregex", "Regex expression for values that should be excluded."),
    };
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    AutomemberConditionResourceModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    freeipa::AutomemberAddConditionArgs args{
        .Cn = plan.Name.ValueString(), .Key = plan.Key.ValueString(), .Type = plan.Type.ValueString()};
    // A sent list holding an expression the rule has already would replace
    // the rule's whole list of that kind: only what the rule lacks goes
    // out, read and sent while no other condition of the rule changes.
    auto locked = client().LockKey(freeipa::AutomemberRuleLockKey(args.Type, args.Cn));
    if (!locked.ok()) {
      AddClientError(resp.diagnostics,
                     "Error creating freeipa automember rule condition : " + locked.status().ToString());
      return;
    }
    // Every expression of the condition is claimed, those the rule holds
    // already too: they are the condition's, as a member found on a group is
    // its membership's, and its delete takes them off; another condition
    // giving one up in this apply leaves it.
    const std::string claimParent = freeipa::AutomemberClaimParent(args.Type, args.Cn);
    std::vector<std::string> claimKeys;
    AddClaimKeys(args.Key, kInclusive, plan.InclusiveRegex, &claimKeys);
    AddClaimKeys(args.Key, kExclusive, plan.ExclusiveRegex, &claimKeys);
    freeipa::ClaimForAdd claim(claims(), freeipa::kAutomemberConditionRelation, claimParent, claimKeys);
    freeipa::AutomemberShowArgs showArgs{.Cn = args.Cn, .Type = args.Type};
    freeipa::AutomemberShowOptionalArgs showOpt{.All = true};
    auto rule = client().AutomemberShow(&showArgs, &showOpt);
    if (!rule.ok()) {
      AddClientError(resp.diagnostics,
                     "Error creating freeipa automember rule condition : " + rule.status().ToString());
      return;
    }
    // What the rule holds binds the condition from here on, whatever
    // becomes of the add: another condition may leave it to this claim.
    auto heldBefore = [&](const char* attribute, const std::string& regex) {
      return Holds(attribute == kInclusive ? rule->Result.Automemberinclusiveregex
                                           : rule->Result.Automemberexclusiveregex,
                   plan.Stored(regex));
    };
    std::vector<std::string> heldKeys;
    for (const auto& [attribute, list] : {std::pair{kInclusive, &plan.InclusiveRegex},
                                          std::pair{kExclusive, &plan.ExclusiveRegex}}) {
      for (const std::string& regex : list->ValueStrings()) {
        if (heldBefore(attribute, regex)) heldKeys.push_back(freeipa::AutomemberClaimKey(attribute, args.Key, regex));
      }
    }
    claim.Shown(heldKeys);
    auto notHeld = [&](const fw::List& list, const freeipa::OptionalTexts& stored) -> std::optional<Texts> {
      auto regexes = ListArg(list);
      if (!regexes) return std::nullopt;
      Texts missing = freeipa::RegexesNotHeld(args.Key, *regexes, stored);
      if (missing.empty()) return std::nullopt;
      return missing;
    };
    freeipa::AutomemberAddConditionOptionalArgs opt;
    opt.Automemberinclusiveregex = notHeld(plan.InclusiveRegex, rule->Result.Automemberinclusiveregex);
    opt.Automemberexclusiveregex = notHeld(plan.ExclusiveRegex, rule->Result.Automemberexclusiveregex);
    plan.Id = plan.Name;
    // An expression the rule holds already is the condition's all the same,
    // as a member found on a group is its membership's: FreeIPA records no
    // owner, and after a lost reply or a `state rm` the expression found is
    // most likely this condition's own. Its delete takes it off.
    if (!opt.Automemberinclusiveregex && !opt.Automemberexclusiveregex) {
      ctx.log().Debug("[DEBUG] Automember rule " + args.Cn + " holds every expression of the condition already");
      claim.Keep();
      resp.diagnostics.append(resp.state.Set(plan));
      return;
    }
    auto res = client().AutomemberAddCondition(&args, &opt);
    claim.Settle(res.status());
    if (!res.ok()) {
      AddClientError(resp.diagnostics, "Error creating freeipa automember rule condition : " + res.status().ToString());
      // Tainted with what was sent, where it may have gone in, and what the
      // rule held before, which the claim made this condition's.
      const bool mayBeIn = freeipa::MayHaveRun(res.status());
      const std::vector<std::string> bound = claim.Bound();
      auto owned = [&](const char* attribute, const freeipa::OptionalTexts& sent) {
        return [&, attribute](const std::string& regex) {
          const std::string key = freeipa::AutomemberClaimKey(attribute, args.Key, regex);
          const bool isBound = std::find(bound.begin(), bound.end(), key) != bound.end();
          return !(isBound || (mayBeIn && Holds(sent, regex)));
        };
      };
      plan.InclusiveRegex = Keep(plan.InclusiveRegex, owned(kInclusive, opt.Automemberinclusiveregex));
      plan.ExclusiveRegex = Keep(plan.ExclusiveRegex, owned(kExclusive, opt.Automemberexclusiveregex));
      if (!plan.InclusiveRegex.ValueStrings().empty() || !plan.ExclusiveRegex.ValueStrings().empty()) {
        resp.diagnostics.append(resp.state.Set(plan));
      }
      return;
    }
    ctx.log().Trace("created a automember rule condition resource");

    // FreeIPA reports refused expressions under "failed" ({"failed":
    // {attribute: [...]}}) and still succeeds: the create fails naming
    // them, and the state holds only what went in.
    std::vector<freeipa::RefusedMember> refused = freeipa::RefusedMembers(res->Failed);
    if (!refused.empty()) {
      std::string named;
      for (const auto& r : refused) {
        named += (named.empty() ? "" : "; ") + r.Name + (r.Reason.empty() ? "" : ": " + r.Reason);
      }
      AddClientError(resp.diagnostics, "Error creating freeipa automember rule condition : FreeIPA refused " + named);
      auto refusedIn = [&](const char* attribute) {
        return [&, attribute](const std::string& regex) {
          return std::any_of(refused.begin(), refused.end(), [&](const freeipa::RefusedMember& r) {
            return r.Kind == attribute && (r.Name == plan.Stored(regex) || r.Name == regex);
          });
        };
      };
      // What the rule held stays the condition's only where another
      // condition relied on its claim.
      const std::vector<std::string> bound = claim.Bound();
      auto dropped = [&](const char* attribute) {
        return [&, attribute](const std::string& regex) {
          const std::string key = freeipa::AutomemberClaimKey(attribute, args.Key, regex);
          const bool unbound = heldBefore(attribute, regex) && std::find(bound.begin(), bound.end(), key) == bound.end();
          return refusedIn(attribute)(regex) || unbound;
        };
      };
      plan.InclusiveRegex = Keep(plan.InclusiveRegex, dropped(kInclusive));
      plan.ExclusiveRegex = Keep(plan.ExclusiveRegex, dropped(kExclusive));
      if (claims()) {
        std::vector<std::string> refusedKeys;
        for (const auto& [attribute, list] : {std::pair{kInclusive, &opt.Automemberinclusiveregex},
                                              std::pair{kExclusive, &opt.Automemberexclusiveregex}}) {
          if (!*list) continue;
          for (const std::string& regex : **list) {
            if (!refusedIn(attribute)(regex)) continue;
            refusedKeys.push_back(freeipa::AutomemberClaimKey(attribute, args.Key, regex));
          }
        }
        claims()->Unclaim(freeipa::kAutomemberConditionRelation, claimParent, refusedKeys);
      }
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  // Reads the rule: the condition is what of its expressions the rule still
  // holds. The rule's description is the rule's own, not the condition's.
  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    AutomemberConditionResourceModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    std::optional<freeipa::Automember> shown =
        ShowAutomemberRule(ctx, client(), state.Id, state.Name, state.Type, resp);
    if (!shown) return;
    const freeipa::Automember& rule = *shown;
    RefreshName(state.Name, rule.Cn);

    const bool hadAny = !state.InclusiveRegex.ValueStrings().empty() || !state.ExclusiveRegex.ValueStrings().empty();
    state.InclusiveRegex = Keep(state.InclusiveRegex, [&](const std::string& regex) {
      return !Holds(rule.Automemberinclusiveregex, state.Stored(regex));
    });
    state.ExclusiveRegex = Keep(state.ExclusiveRegex, [&](const std::string& regex) {
      return !Holds(rule.Automemberexclusiveregex, state.Stored(regex));
    });
    if (hadAny && state.InclusiveRegex.ValueStrings().empty() && state.ExclusiveRegex.ValueStrings().empty()) {
      ctx.log().Debug("[DEBUG] Automember rule " + state.Id.ValueString() + " condition " + state.Key.ValueString() + " not found");
      resp.state.RemoveResource();
      return;
    }
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context&, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    AutomemberConditionResourceModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    AutomemberConditionResourceModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    ctx.log().Debug("[DEBUG] Delete freeipa automember rule condition Id " + state.Id.ValueString());
    ctx.log().Debug("[DEBUG] Delete freeipa automember rule condition Name " + state.Name.ValueString());
    freeipa::AutomemberRemoveConditionArgs args{
        .Cn = state.Name.ValueString(), .Key = state.Key.ValueString(), .Type = state.Type.ValueString()};
    // FreeIPA writes back the list it read less the removed expressions: a
    // condition added meanwhile would be lost.
    const std::string claimParent = freeipa::AutomemberClaimParent(args.Type, args.Cn);
    // The object stays with the expressions it still owns, so that the
    // destroy tried again never takes off what went for certain, or what
    // another condition of this apply claimed since, wherever it stopped.
    std::vector<std::string> keys;
    AddClaimKeys(args.Key, kInclusive, state.InclusiveRegex, &keys);
    AddClaimKeys(args.Key, kExclusive, state.ExclusiveRegex, &keys);
    freeipa::ValueObject object{
        claims(), freeipa::kAutomemberConditionRelation, claimParent,
        [&]() -> freeipa::Result<std::set<std::string>> {
          freeipa::AutomemberShowArgs show_args{.Cn = args.Cn, .Type = args.Type};
          freeipa::AutomemberShowOptionalArgs show_opt{.All = true};
          auto rule = client().AutomemberShow(&show_args, &show_opt);
          if (!rule.ok()) {
            if (IsNotFound(rule.status())) return std::set<std::string>{};
            return rule.status();
          }
          return freeipa::HeldExpressionKeys(rule->Result.Automemberinclusiveregex,
                                             rule->Result.Automemberexclusiveregex);
        },
        [&](const std::vector<std::string>& again) {
          auto only = [&](const char* attribute, const fw::List& list) -> freeipa::OptionalTexts {
            Texts out;
            for (const std::string& regex : list.ValueStrings()) {
              const std::string key = freeipa::AutomemberClaimKey(attribute, args.Key, regex);
              if (std::find(again.begin(), again.end(), key) != again.end()) out.push_back(regex);
            }
            if (out.empty()) return std::nullopt;
            return out;
          };
          freeipa::AutomemberRemoveConditionOptionalArgs retry;
          retry.Automemberinclusiveregex = only(kInclusive, state.InclusiveRegex);
          retry.Automemberexclusiveregex = only(kExclusive, state.ExclusiveRegex);
          return client().AutomemberRemoveCondition(&args, &retry).status();
        }};
    const size_t before = keys.size();
    // Expressions claimed only by conditions that failed without recording
    // them stay on the rule and this condition's: its destroy fails.
    const std::vector<std::string> stranded =
        freeipa::StrandedAmong(claims().get(), freeipa::kAutomemberConditionRelation, claimParent, keys,
                               [](const std::string& key) { return key; });
    auto keepOwned = [&](const freeipa::Status& removal) {
      if (!stranded.empty()) {
        AddClientError(resp.diagnostics, "[DEBUG] Automember rule " + state.Id.ValueString() + " deletion failed: " +
                                             freeipa::StrandedValues(args.Cn, stranded));
      }
      std::vector<std::string> sent;
      for (const auto& key : keys) {
        if (std::find(stranded.begin(), stranded.end(), key) == stranded.end()) sent.push_back(key);
      }
      std::set<std::string> owned = freeipa::OwnedAfterRemoval(object, sent, removal);
      owned.insert(stranded.begin(), stranded.end());
      state.InclusiveRegex = Keep(state.InclusiveRegex, [&](const std::string& regex) {
        return !owned.contains(freeipa::AutomemberClaimKey(kInclusive, args.Key, regex));
      });
      state.ExclusiveRegex = Keep(state.ExclusiveRegex, [&](const std::string& regex) {
        return !owned.contains(freeipa::AutomemberClaimKey(kExclusive, args.Key, regex));
      });
      if (owned.size() != before) resp.diagnostics.append(resp.state.Set(state));
    };
    auto locked = client().LockKey(freeipa::AutomemberRuleLockKey(args.Type, args.Cn));
    if (!locked.ok()) {
      AddClientError(resp.diagnostics, "[DEBUG] Automember rule " + state.Id.ValueString() +
                                           " deletion failed: " + locked.status().ToString());
      keepOwned(locked.status().As(freeipa::Status::Kind::kCancelled, freeipa::Status::Delivery::kNotSent));
      return;
    }
    std::unique_lock<std::mutex> hold;
    if (claims()) hold = claims()->HoldParent(freeipa::kAutomemberConditionRelation, claimParent);
    freeipa::AutomemberRemoveConditionOptionalArgs opt;
    if (!state.InclusiveRegex.IsNull()) opt.Automemberinclusiveregex = ListModArg(state.InclusiveRegex);
    if (!state.ExclusiveRegex.IsNull()) opt.Automemberexclusiveregex = ListModArg(state.ExclusiveRegex);
    // Expressions another condition added (or found there) in this run stay.
    if (claims() && (opt.Automemberinclusiveregex || opt.Automemberexclusiveregex)) {
      opt.Automemberinclusiveregex =
          freeipa::UnclaimedExpressions(*claims(), claimParent, args.Key, kInclusive, opt.Automemberinclusiveregex);
      opt.Automemberexclusiveregex =
          freeipa::UnclaimedExpressions(*claims(), claimParent, args.Key, kExclusive, opt.Automemberexclusiveregex);
      if (!opt.Automemberinclusiveregex && !opt.Automemberexclusiveregex) {
        ctx.log().Debug("[DEBUG] Automember rule " + state.Id.ValueString() +
                        " keeps the condition's expressions: another condition added them in this run");
        if (!stranded.empty()) keepOwned(freeipa::Status());
        return;
      }
    }
    // Expressions already gone come back under "failed": deleted all the same.
    auto res = client().AutomemberRemoveCondition(&args, &opt);
    if (DeleteSucceeded(res.status(),
                        "[DEBUG] Automember rule " + state.Id.ValueString() + " deletion failed: " +
                            res.status().ToString(),
                        resp.diagnostics)) {
      if (!stranded.empty()) keepOwned(res.status());
      return;
    }
    keepOwned(res.status());
  }

  // The id names only the rule, which may hold many conditions.
  void ImportState(const fw::Context&, const fw::ImportStateRequest& req, fw::ImportStateResponse& resp) override {
    resp.diagnostics.add_error("Import Not Supported",
                               "an automember condition cannot be imported: its id " + req.id +
                                   " names only the rule, not the condition. To manage expressions the rule "
                                   "already holds, declare the condition in the configuration: applying it "
                                   "sends only the expressions the rule does not hold yet.");
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewAutomemberConditionResource() {
  return std::make_unique<AutomemberConditionResource>();
}

}  // namespace brackenfold
