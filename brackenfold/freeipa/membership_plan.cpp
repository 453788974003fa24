#include <string>

#include "brackenfold/freeipa/membership_resource.h"

namespace brackenfold::membership_detail {

// After an import the state names a host by the full name the identifier
// holds; the short name configured in its place is the same member when
// FreeIPA finds that host for it (or found it, by the private state's
// record), as its member commands would. The update then records the
// configured spelling, and what it stands for, and sends nothing. A short
// name that finds several hosts is refused by every member command, so a
// replacement would take the host off and add nothing: the plan fails,
// with FreeIPA's answer.
void MembershipResource::ModifyPlan(const fw::Context&, const fw::ModifyPlanRequest& req,
                                    fw::ModifyPlanResponse& resp) {
  if (req.plan.IsNull() || req.state.IsNull()) return;
  MembershipModel plan, state;
  resp.diagnostics.append(req.plan.Get(fields_, &plan));
  resp.diagnostics.append(req.state.Get(fields_, &state));
  if (resp.diagnostics.has_error()) return;
  if (KeepsBesideConfiguredNames(req.private_state, state, plan)) {
    resp.diagnostics.append(resp.plan.Set(fields_, plan));
    if (resp.diagnostics.has_error()) return;
  }
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    const MemberKind& kind = type_.kinds[i];
    const fw::String& planned = plan.Single(i);
    const fw::String& prior = state.Single(i);
    if (planned.IsNull() || !planned.IsKnown() || prior.IsNull() || !prior.IsKnown()) continue;
    const std::string a = planned.ValueString(), b = prior.ValueString();
    const bool a_short = freeipa::IsShortHostName(kind.ipa_kind, a);
    const bool b_short = freeipa::IsShortHostName(kind.ipa_kind, b);
    if (freeipa::SameMemberName(kind.ipa_kind, a, b) || (!a_short && !b_short)) continue;
    // Both short: another name, which the schema replaces.
    const bool respelled = a_short != b_short;
    const tf::Path path = tf::Path::Root(std::string(kind.single));
    // Without a client nothing can be asked: the replacement shows.
    tf::Diagnostics no_client;
    if (!ClientReady(no_client)) {
      if (respelled) resp.requires_replace.push_back(path);
      continue;
    }
    NameKeys keys(client(), req.private_state);
    const std::string planned_key = keys(kind, a);
    const std::string prior_key = respelled ? keys(kind, b) : std::string();
    if (!keys.status().ok()) {
      AddClientError(resp.diagnostics, "looking up " + std::string(kind.single) + " \"" + a + "\": " +
                                           keys.status().ToString());
      return;
    }
    if (a_short) {
      if (auto host = keys.Host(a); !host.ok() && freeipa::FoundSeveralHosts(host.status())) {
        resp.diagnostics.add_attribute_error(path, "Invalid Attribute Value",
                                             freeipa::SeveralHostsRefusal(a, b, host.status()));
        return;
      }
    }
    if (!respelled) continue;
    if (planned_key != prior_key) {
      resp.requires_replace.push_back(path);
      continue;
    }
    // The host the short name stands for from now on, whatever is enrolled
    // under its label later: the update keeps it.
    keys.Keep(type_, plan, resp.private_state);
  }
}

bool MembershipResource::KeepsBesideConfiguredNames(const fw::PrivateState& private_state,
                                                    const MembershipModel& state, MembershipModel& plan) const {
  if (!type_.commands.keeps_external || !plan.Leftover.IsNull()) return false;
  const Texts left = state.Leftover.ValueStrings();
  if (left.empty()) return false;
  std::optional<NameKeys> keys;
  Texts kept;
  for (const auto& text : left) {
    const auto value = LeftoverValue(text);
    if (!value || !value->second.external) continue;
    const size_t i = value->first;
    bool beside = false;
    for (size_t j = 0; j < type_.kinds.size() && !beside; ++j) {
      if (ExternalAttribute(j).empty() || ExternalAttribute(j) != ExternalAttribute(i)) continue;
      Texts names = plan.List(j).IsKnown() ? plan.List(j).ValueStrings() : Texts{};
      if (plan.Single(j).IsKnown() && !plan.Single(j).IsNull()) names.push_back(plan.Single(j).ValueString());
      for (const auto& name : names) {
        if (freeipa::NameValue::External(type_.kinds[j].ipa_kind, name).key != value->second.key) continue;
        // What this resource stored for the name goes; an
        // administrator's value beside it stays.
        tf::Diagnostics no_client;
        if (!keys && !ClientReady(no_client)) return false;  // the record cannot be read: all goes
        if (!keys) keys.emplace(client(), private_state);
        const auto recorded = keys->Recorded(type_.kinds[j].list, ListOf(j), name);
        beside = !(recorded && *recorded == value->second);
        break;
      }
    }
    if (beside) kept.push_back(text);
  }
  if (kept.empty()) return false;
  plan.Leftover = ListValue(kept);
  return true;
}

}  // namespace brackenfold::membership_detail
