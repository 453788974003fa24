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

}  // namespace brackenfold::membership_detail
