// freeipa_automemberadd_condition: one condition ("key=regex" expressions)
// of an automember rule (automember_add_condition, automember_show of the
// rule, automember_remove_condition). Every attribute forces a replacement,
// so there is nothing to update. The description stays in Terraform: sent
// with the condition, FreeIPA would write it onto the rule.
#include <algorithm>
#include <array>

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
#include "plugin/framework/plan_modifiers.h"
#include "plugin/value/json_codec.h"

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

bool Holds(const std::optional<Texts>& list, const std::string& value) {
  return list && std::find(list->begin(), list->end(), value) != list->end();
}

// The expressions of the condition that its rule held before the create
// (another condition's, or an administrator's): kept in the private state,
// so the delete leaves them.
constexpr const char* kHeldKey = "held_before_create";

struct HeldBefore {
  Texts inclusive, exclusive;
};

std::string EncodeHeld(const HeldBefore& held) {
  tf::Value object = tf::Value::ObjectVal(
      {{"inclusive", tf::Value::StringList(held.inclusive)}, {"exclusive", tf::Value::StringList(held.exclusive)}});
  auto json = tf::EncodeJson(object, object.type());
  return json.ok() ? *json : std::string();
}

// Nothing for a condition created before its rule's expressions were
// recorded: its delete removes all of them, as it always did.
std::optional<HeldBefore> DecodeHeld(const std::optional<std::string>& json) {
  if (!json) return std::nullopt;
  auto value = tf::DecodeJsonImplied(*json);
  if (!value.ok() || value->is_null() || !value->type().is_object()) return std::nullopt;
  auto texts = [&](const char* name) {
    Texts out;
    if (auto list = value->attribute(name)) {
      for (const tf::Value& v : list->elements()) out.push_back(v.as_string());
    }
    return out;
  };
  return HeldBefore{texts("inclusive"), texts("exclusive")};
}

// The configured expressions the rule holds already (each as "key=regex").
Texts AlreadyHeld(const std::string& key, const fw::List& list, const freeipa::OptionalTexts& stored) {
  Texts held;
  if (list.IsNull() || list.IsUnknown()) return held;
  for (const std::string& regex : list.ValueStrings()) {
    if (freeipa::RegexesNotHeld(key, Texts{regex}, stored).empty()) held.push_back(regex);
  }
  return held;
}

// What of `list` the delete takes off: the expressions not held before.
std::optional<Texts> Added(const fw::List& list, const Texts& held_before) {
  if (list.IsNull()) return std::nullopt;
  Texts added;
  for (const std::string& regex : list.ValueStrings()) {
    if (std::find(held_before.begin(), held_before.end(), regex) == held_before.end()) added.push_back(regex);
  }
  return added;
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
    freeipa::AutomemberShowArgs showArgs{.Cn = args.Cn, .Type = args.Type};
    freeipa::AutomemberShowOptionalArgs showOpt{.All = true};
    auto rule = client().AutomemberShow(&showArgs, &showOpt);
    if (!rule.ok()) {
      AddClientError(resp.diagnostics,
                     "Error creating freeipa automember rule condition : " + rule.status().ToString());
      return;
    }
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
    resp.diagnostics.append(resp.private_state.SetKey(
        kHeldKey, EncodeHeld({AlreadyHeld(args.Key, plan.InclusiveRegex, rule->Result.Automemberinclusiveregex),
                              AlreadyHeld(args.Key, plan.ExclusiveRegex, rule->Result.Automemberexclusiveregex)})));
    plan.Id = plan.Name;
    if (!opt.Automemberinclusiveregex && !opt.Automemberexclusiveregex) {
      ctx.log().Debug("[DEBUG] Automember rule " + args.Cn + " holds every expression of the condition already");
      resp.diagnostics.append(resp.state.Set(plan));
      return;
    }
    auto res = client().AutomemberAddCondition(&args, &opt);
    if (!res.ok()) {
      AddClientError(resp.diagnostics, "Error creating freeipa automember rule condition : " + res.status().ToString());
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
      plan.InclusiveRegex = Keep(plan.InclusiveRegex, refusedIn(kInclusive));
      plan.ExclusiveRegex = Keep(plan.ExclusiveRegex, refusedIn(kExclusive));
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
    auto locked = client().LockKey(freeipa::AutomemberRuleLockKey(args.Type, args.Cn));
    if (!locked.ok()) {
      AddClientError(resp.diagnostics, "[DEBUG] Automember rule " + state.Id.ValueString() +
                                           " deletion failed: " + locked.status().ToString());
      return;
    }
    freeipa::AutomemberRemoveConditionOptionalArgs opt;
    if (auto held = DecodeHeld(req.private_state.GetKey(kHeldKey))) {
      // Only what this condition added goes: what the rule held before
      // belongs to another condition or an administrator.
      auto inclusive = Added(state.InclusiveRegex, held->inclusive);
      auto exclusive = Added(state.ExclusiveRegex, held->exclusive);
      if (inclusive && !inclusive->empty()) opt.Automemberinclusiveregex = *inclusive;
      if (exclusive && !exclusive->empty()) opt.Automemberexclusiveregex = *exclusive;
      if (!opt.Automemberinclusiveregex && !opt.Automemberexclusiveregex) {
        ctx.log().Debug("[DEBUG] Automember rule " + state.Id.ValueString() +
                        " keeps the condition's expressions: it held them before the condition");
        return;
      }
    } else {
      if (!state.InclusiveRegex.IsNull()) opt.Automemberinclusiveregex = ListModArg(state.InclusiveRegex);
      if (!state.ExclusiveRegex.IsNull()) opt.Automemberexclusiveregex = ListModArg(state.ExclusiveRegex);
    }
    // Expressions already gone come back under "failed": deleted all the same.
    auto res = client().AutomemberRemoveCondition(&args, &opt);
    DeleteSucceeded(res.status(),
                    "[DEBUG] Automember rule " + state.Id.ValueString() + " deletion failed: " +
                        res.status().ToString(),
                    resp.diagnostics);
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
