/*
 * Looks up one automember rule for a resource read and turns the reply into a rule or nullopt. On
 * nullopt the outcome is already recorded in the response, so the caller just returns.
 */
#include "brackenfold/freeipa/automember_rule_show.h"

#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/ipa_errors.h"

namespace brackenfold {

std::optional<freeipa::Automember> ShowAutomemberRule(const fw::Context& ctx, const freeipa::Client& client,
                                                      const fw::String& id, const fw::String& name,
                                                      const fw::String& type, fw::ReadResponse& resp) {
  const std::string shownId = id.ValueString();
  ctx.log().Debug("[DEBUG] Read freeipa automember rule " + shownId);
  freeipa::AutomemberShowArgs args{.Cn = NameOrId(name, id), .Type = type.ValueString()};
  // Without All, a missing attribute would not prove that the entry lacks it, and a refresh with
  // kCleared relies on that.
  freeipa::AutomemberShowOptionalArgs opt{.All = true};
  auto res = client.AutomemberShow(&args, &opt);
  if (!res.ok()) {
    if (IsNotFound(res.status())) {
      ctx.log().Debug("[DEBUG] Automember rule " + shownId + " not found");
      resp.state.RemoveResource();
      return std::nullopt;
    }
    AddClientError(resp.diagnostics,
                   "Error reading freeipa automember rule " + args.Cn + ": " + res.status().ToString());
    return std::nullopt;
  }
  ctx.log().Debug("[DEBUG] Read freeipa Automember rule " + LogText(*res));
  ctx.log().Debug("[DEBUG] Read freeipa automember rule Cn " + res->Result.Cn);
  // Moves the rule out of the reply, so the log lines that read it must come first.
  return std::move(res->Result);
}

}  // namespace brackenfold
