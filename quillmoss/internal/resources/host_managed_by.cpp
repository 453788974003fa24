#include "quillmoss/internal/resources/host_managed_by.h"

#include <algorithm>
#include <map>
#include <set>

#include "freeipa/client.h"
#include "freeipa/member_names.h"
#include "quillmoss/internal/resources/command_call.h"

namespace quillmoss {

namespace {

// Runs one managed-by command and turns both its failure and its refused
// names into `summary`.
template <class Result>
tf::Diagnostics ManagedByOutcome(const Result& res, std::string_view summary, bool removing) {
  tf::Diagnostics diags;
  if (!res.ok()) {
    AddFailure(diags, summary, res.status());
  } else if (auto refused = DescribeRefusals(res->Failed, removing); !refused.empty()) {
    diags.add_error(std::string(summary), "Reason: " + refused);
  }
  return diags;
}

}  // namespace

std::string DescribeRefusals(const freeipa::FailedOperations& failed, bool removing) {
  std::string out;
  for (const auto& member : freeipa::RefusedMembers(failed)) {
    if (removing && freeipa::NotAMember(member)) continue;
    out += (out.empty() ? "FreeIPA refused " : "; ") + member.Name;
    if (!member.Reason.empty()) out += ": " + member.Reason;
  }
  return out;
}

std::vector<std::string> HostsMissingFrom(const std::vector<std::string>& names,
                                          const std::vector<std::string>& others) {
  std::set<std::string> seen;
  for (const auto& other : others) seen.insert(freeipa::HostNameKey(other));
  std::vector<std::string> missing;
  for (const auto& name : names) {
    if (seen.insert(freeipa::HostNameKey(name)).second) missing.push_back(name);
  }
  std::sort(missing.begin(), missing.end());
  return missing;
}

std::vector<std::string> InKnownSpelling(std::vector<std::string> held, const std::vector<std::string>& known) {
  std::map<std::string, const std::string*> spelling;
  for (const auto& name : known) spelling.emplace(freeipa::HostNameKey(name), &name);
  for (auto& name : held) {
    if (auto it = spelling.find(freeipa::HostNameKey(name)); it != spelling.end()) name = *it->second;
  }
  return held;
}

tf::Diagnostics updateManagedByHosts(const fw::Context& ctx, const Provider& provider, const std::string& fqdn,
                                     const std::vector<std::string>& current, const std::vector<std::string>& desired) {
  const auto added = HostsMissingFrom(desired, current);
  const auto removed = HostsMissingFrom(current, desired);
  tf::Diagnostics diags;
  if (!added.empty()) diags.append(addManagedByHosts(ctx, provider, fqdn, added));
  if (!removed.empty()) diags.append(removeManagedByHosts(ctx, provider, fqdn, removed));
  return diags;
}

tf::Diagnostics addManagedByHosts(const fw::Context& ctx, const Provider& provider, const std::string& fqdn,
                                  const std::vector<std::string>& names) {
  freeipa::HostAddManagedbyArgs args{.Fqdn = fqdn};
  freeipa::HostAddManagedbyOptionalArgs opt{.All = true, .Host = names};
  auto res = CallCommand(ctx, provider, &args, &opt,
                         [&](const freeipa::Client& c) { return c.HostAddManagedby(&args, &opt); });
  return ManagedByOutcome(res, "Failed to add host managed by hosts", false);
}

tf::Diagnostics removeManagedByHosts(const fw::Context& ctx, const Provider& provider, const std::string& fqdn,
                                     const std::vector<std::string>& names) {
  freeipa::HostRemoveManagedbyArgs args{.Fqdn = fqdn};
  freeipa::HostRemoveManagedbyOptionalArgs opt{.All = true, .Host = names};
  auto res = CallCommand(ctx, provider, &args, &opt,
                         [&](const freeipa::Client& c) { return c.HostRemoveManagedby(&args, &opt); });
  return ManagedByOutcome(res, "Failed to remove host managed by hosts", true);
}

}  // namespace quillmoss
