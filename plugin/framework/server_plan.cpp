// PlanResourceChange: defaults, unknown marking, attribute plan modifiers,
// the resource's ModifyPlan, replace paths.
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "plugin/framework/internal/server_state.h"
#include "plugin/framework/plan_modifiers.h"

namespace fw {

namespace {

// Carries one plan from decoded input to encoded answer in stages that all rewrite the same plan
// object. A stage collects its changes and writes them together through SetAttributes. The order
// matters: defaults are filled in before the plan is compared with the prior state, and unknowns
// are marked before the attribute modifiers run, so a modifier can still put a stored value back.
// A null plan, meaning destroy, skips the attribute stages but still reaches the resource's
// ModifyPlan. A failing attribute modifier ends the run before that call.
tf::Value AttributeOf(const Data& data, const std::string& name) { return *data.Raw().attribute(name); }

using AttributeChanges = std::vector<std::pair<std::string, tf::Value>>;

// The plan with several attributes replaced: one copy of the object rather
// than one per attribute.
void SetAttributes(Data& plan, AttributeChanges changes) {
  if (changes.empty()) return;
  const tf::Value& v = plan.Raw();
  // entries() is read only from a known, non-null object; any other value takes its changes one by
  // one through with_attribute.
  if (!v.is_known() || v.is_null()) {
    tf::Value out = v;
    for (auto& [name, value] : changes) out = out.with_attribute(name, std::move(value));
    plan.SetRaw(std::move(out));
    return;
  }
  std::map<std::string, tf::Value> attrs = v.entries();
  // insert_or_assign overwrites the entry already present, where emplace would silently keep the
  // old value.
  for (auto& [name, value] : changes) attrs.insert_or_assign(std::move(name), std::move(value));
  plan.SetRaw(tf::Value::ObjectValOfType(v.type(), std::move(attrs)));
}

void ApplyDefaults(const Schema& schema, const Data& config, Data& plan) {
  AttributeChanges changes;
  for (const auto& a : schema.attributes) {
    // The test is on the configuration, not on the plan: a proposed "x;" carried over from state
    // still gives way to the default. An unknown configured value is not null and stays.
    if (a.default_value && AttributeOf(config, a.name).is_null())
      changes.emplace_back(a.name, a.default_value->value);
  }
  SetAttributes(plan, std::move(changes));
}

// On any change, computed attributes the configuration leaves null (and
// that have no default) become unknown: the provider may set them anew.
void MarkComputedUnknown(const Schema& schema, const Data& config, Data& plan) {
  AttributeChanges changes;
  for (const auto& a : schema.attributes) {
    // An attribute with a default is skipped because ApplyDefaults has already settled its value.
    if (a.computed && !a.default_value && AttributeOf(config, a.name).is_null()) {
      changes.emplace_back(a.name, tf::Value::Unknown(a.type()));
    }
  }
  SetAttributes(plan, std::move(changes));
}

// Runs each attribute's modifiers in declaration order, each on the value
// the previous one planned; false when one reported an error. Modifiers see
// the whole plan as it was before any of them ran, and an attribute's
// replace request counts only once its chain finished without error.
bool ModifyAttributes(const Schema& schema, const Data& config, const Data& state,
                      const PrivateState& private_state, Data& plan, std::vector<tf::Path>& replace,
                      tf::Diagnostics& diags) {
  const Data before = plan;
  AttributeChanges changes;
  for (const auto& a : schema.attributes) {
    if (a.plan_modifiers.empty()) continue;
    tf::Path path = tf::Path::Root(a.name);
    tf::Value planned = AttributeOf(before, a.name);
    bool replaces = false;
    for (const auto& modifier : a.plan_modifiers) {
      PlanModifierRequest req{
          path, AttributeOf(config, a.name), AttributeOf(state, a.name), planned, config, before, state,
          private_state};
      // The response starts with the value planned so far, so a modifier that leaves it alone
      // changes nothing.
      PlanModifierResponse resp{planned, false, {}};
      modifier->PlanModify(req, resp);
      diags.append(resp.diagnostics);
      if (resp.diagnostics.has_error()) {
        // Attributes whose chains already finished keep their new values and replace paths; the
        // failing one keeps the value it had before its chain.
        SetAttributes(plan, std::move(changes));
        return false;
      }
      if (resp.plan_value.type() != a.type()) {
        diags.add_attribute_error(
            path, "Invalid Plan Modification",
            "A plan modifier of this attribute planned a " + resp.plan_value.type().friendly_name() +
                " where the schema has a " + a.type().friendly_name() +
                ". This is always an issue with the provider and should be reported to the "
                "provider developers.");
        SetAttributes(plan, std::move(changes));
        return false;
      }
      planned = std::move(resp.plan_value);
      // Once set, the request sticks: each response starts at false, so a later modifier in the
      // chain cannot withdraw it.
      replaces = replaces || resp.requires_replace;
    }
    changes.emplace_back(a.name, std::move(planned));
    if (replaces) replace.push_back(path);
  }
  SetAttributes(plan, std::move(changes));
  return true;
}

void SortReplacePaths(std::vector<tf::Path>& paths) {
  std::stable_sort(paths.begin(), paths.end(),
                   [](const tf::Path& a, const tf::Path& b) { return a.to_string() < b.to_string(); });
  // std::unique drops only neighbouring duplicates, hence the sort first: note, name, name becomes
  // name, note.
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

}  // namespace

PlanResourceChangeResult Server::PlanResourceChange(const PlanResourceChangeCall& call) {
  PlanResourceChangeResult out;
  tf::Diagnostics& diags = out.diagnostics;
  const ResourceType* type = state_->LookupResource(call.type_name, diags);
  if (type == nullptr) return out;
  Data config = DecodeValue(call.config, type->type, Data::Kind::kConfiguration, diags);
  Data prior = DecodeValue(call.prior_state, type->type, Data::Kind::kState, diags);
  Data proposed = DecodeValue(call.proposed_new_state, type->type, Data::Kind::kPlan, diags);
  // Checked after all three values are decoded, so one call reports the errors of each.
  if (diags.has_error()) return out;
  Context ctx = state_->Ctx("PlanResourceChange", call.type_name);
  auto resource = state_->NewResource(*type, ctx, diags);
  if (!resource) return out;

  out.planned_private = call.prior_private;
  PrivateState prior_private = PrivateState::Decode(call.prior_private, diags);
  if (diags.has_error()) return out;
  // A copy, because proposed is needed unchanged for the destroy check at the end.
  Data plan = proposed;
  if (!plan.IsNull()) {
    ApplyDefaults(type->schema, config, plan);
    // Compared after the defaults: a prior null that a default turns into false counts as a change
    // and makes other computed attributes unknown.
    if (plan.Raw() != prior.Raw()) MarkComputedUnknown(type->schema, config, plan);
    if (!ModifyAttributes(type->schema, config, prior, prior_private, plan, out.requires_replace, diags)) {
      out.planned_state = EncodeValue(plan.Raw(), type->type, Data::Kind::kPlan, diags);
      return out;
    }
  }

  // Seeded with the current plan and private state, so a ModifyPlan that does nothing passes both
  // through.
  ModifyPlanResponse resp{plan, {}, {}, prior_private};
  resource->ModifyPlan(ctx, ModifyPlanRequest{config, plan, prior, prior_private}, resp);
  diags.append(resp.diagnostics);
  plan = std::move(resp.plan);
  out.planned_private = resp.private_state.Encode();
  out.requires_replace.insert(out.requires_replace.end(), resp.requires_replace.begin(),
                              resp.requires_replace.end());
  SortReplacePaths(out.requires_replace);

  // Looks at proposed because plan now holds ModifyPlan's answer. The plan is still encoded after
  // this error.
  if (proposed.IsNull() && !plan.IsNull()) {
    diags.add_error(
        "Unexpected Planned Resource State on Destroy",
        "The Terraform Provider unexpectedly returned resource state data when the resource was planned "
        "for destruction. This is always an issue in the Terraform Provider and should be reported to "
        "the provider developers.\n\nEnsure all resource plan modifiers do not attempt to change "
        "resource plan data from being a null value if the request plan is a null value.");
  }
  out.planned_state = EncodeValue(plan.Raw(), type->type, Data::Kind::kPlan, diags);
  return out;
}

}  // namespace fw
