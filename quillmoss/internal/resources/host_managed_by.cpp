#include "quillmoss/internal/resources/host_managed_by.h"

#include "freeipa/client.h"
#include "quillmoss/internal/resources/command_call.h"
#include "quillmoss/internal/utils/set_diff.h"

namespace quillmoss {

tf::Diagnostics updateManagedByHosts(const fw::Context& ctx, const Provider& provider, const std::string& fqdn,
                                     std::vector<std::string>& current, std::vector<std::string>& desired) {
  auto [added, removed] = utils::SetDiff(current, desired);
  tf::Diagnostics diags;
  if (!added.empty()) diags.append(addManagedByHosts(ctx, provider, fqdn, added));
  if (!removed.empty()) diags.append(removeManagedByHosts(ctx, provider, fqdn, removed));
  return diags;
}

tf::Diagnostics addManagedByHosts(const fw::Context& ctx, const Provider& provider, const std::string& fqdn,
                                  const std::vector<std::string>& names) {
  freeipa::HostAddManagedbyArgs args{.Fqdn = fqdn};
  freeipa::HostAddManagedbyOptionalArgs opt{.All = true, .Host = names};
  auto res = CallCommand(ctx, provider, freeipa::gen::kCmdHostAddManagedby, &args, &opt,
                         [&](const freeipa::Client& c) { return c.HostAddManagedby(&args, &opt); });
  tf::Diagnostics diags;
  if (!res.ok()) AddFailure(diags, "Failed to add host managed by hosts", res.status());
  return diags;
}

tf::Diagnostics removeManagedByHosts(const fw::Context& ctx, const Provider& provider, const std::string& fqdn,
                                     const std::vector<std::string>& names) {
  freeipa::HostRemoveManagedbyArgs args{.Fqdn = fqdn};
  freeipa::HostRemoveManagedbyOptionalArgs opt{.All = true, .Host = names};
  auto res = CallCommand(ctx, provider, freeipa::gen::kCmdHostRemoveManagedby, &args, &opt,
                         [&](const freeipa::Client& c) { return c.HostRemoveManagedby(&args, &opt); });
  tf::Diagnostics diags;
  if (!res.ok()) AddFailure(diags, "Failed to remove host managed by hosts", res.status());
  return diags;
}

}  // namespace quillmoss
