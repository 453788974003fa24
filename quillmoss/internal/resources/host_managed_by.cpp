#include "quillmoss/internal/resources/host_managed_by.h"

#include <algorithm>
#include <set>

#include "freeipa/client.h"
#include "freeipa/error_codes.h"
#include "freeipa/member_names.h"
#include "freeipa/text.h"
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

freeipa::MemberKeys ManagerKeys(const fw::Context& ctx, const Provider& provider,
                                const fw::PrivateState& private_state) {
  freeipa::MemberKeys keys([&ctx, &provider](const std::string& name) -> freeipa::Result<std::string> {
    freeipa::HostShowArgs args{.Fqdn = name};
    freeipa::HostShowOptionalArgs opt;
    auto res = CallCommand(ctx, provider, &args, &opt,
                           [&](const freeipa::Client& c) { return c.HostShow(&args, &opt); });
    if (!res.ok()) return res.status();
    return std::string(res->Result.Fqdn);
  });
  if (auto stored = private_state.GetKey(kStoredManagersKey)) keys.RememberAll(*stored);
  return keys;
}

freeipa::Result<std::vector<std::string>> HostsMissingFrom(freeipa::MemberKeys& keys,
                                                           const std::vector<std::string>& names,
                                                           const std::vector<std::string>& others) {
  std::set<std::string> seen;
  for (const auto& other : others) {
    auto key = keys.HostKey(other);
    if (!key.ok()) return key.status();
    seen.insert(*key);
  }
  std::vector<std::string> missing;
  for (const auto& name : names) {
    auto key = keys.HostKey(name);
    if (!key.ok()) return key.status();
    if (seen.insert(*key).second) missing.push_back(name);
  }
  std::sort(missing.begin(), missing.end());
  return missing;
}

std::optional<std::vector<std::string>> HeldInKnownSpelling(freeipa::MemberKeys& keys,
                                                            const std::vector<std::string>& held,
                                                            const std::vector<std::string>& known,
                                                            tf::Diagnostics& diags) {
  std::set<std::string> held_keys;
  for (const auto& name : held) held_keys.insert(freeipa::HostNameKey(name));
  std::set<std::string> named;
  std::vector<std::string> out;
  for (const auto& name : known) {
    auto key = keys.HostKey(name);
    if (!key.ok()) {
      if (!freeipa::IsNotFound(key.status()) && !freeipa::FoundSeveralHosts(key.status())) {
        AddFailure(diags, "Failed to read host", key.status());
        return std::nullopt;
      }
      // Which host FreeIPA would take it for cannot be told: the plan shows
      // the name again, and an apply refuses it. Nothing held is lost: each
      // manager the host has stays in the state below, by its full name.
      diags.add_warning("Host managed by host not found",
                        "Reason: " + key.status().ToString() +
                            "\nThe name is read as naming no manager of this host: a short name must find "
                            "exactly one host, which its fully qualified name names alone.");
      continue;
    }
    if (held_keys.count(*key) > 0) {
      out.push_back(name);
      named.insert(*key);
    }
  }
  for (const auto& name : held) {
    if (named.insert(freeipa::HostNameKey(name)).second) out.push_back(name);
  }
  return out;
}

tf::Diagnostics updateManagedByHosts(const fw::Context& ctx, const Provider& provider, freeipa::MemberKeys& keys,
                                     const std::string& fqdn, const std::vector<std::string>& current,
                                     const std::vector<std::string>& desired) {
  auto added = HostsMissingFrom(keys, desired, current);
  auto removed = added.ok() ? HostsMissingFrom(keys, current, desired) : added;
  tf::Diagnostics diags;
  if (!removed.ok()) {
    AddFailure(diags, "Failed to look up host managed by hosts", removed.status());
    return diags;
  }
  // Managers taken out go first, and new ones only once they are gone: no
  // moment lets both manage the host, and no refused name keeps one the
  // configuration took out. A short name goes as the host it stood for,
  // which FreeIPA finds however many hosts share its label since.
  // Sent as keyed: member options have no normalizer, so FreeIPA would
  // take a final dot as part of the name and find no host.
  auto sendable = [](std::string name) {
    if (name.size() > 1 && name.back() == '.') name.pop_back();
    return name;
  };
  for (auto& name : *removed) name = sendable(keys.StoredAs(name).value_or(name));
  for (auto& name : *added) name = sendable(name);
  if (!removed->empty()) diags.append(removeManagedByHosts(ctx, provider, fqdn, *removed));
  if (added->empty()) return diags;
  if (diags.has_error()) {
    diags.add_error("Failed to add host managed by hosts",
                    "Not sent while managers the configuration takes out may still manage the host: " +
                        freeipa::CommaJoined(*added));
    return diags;
  }
  diags.append(addManagedByHosts(ctx, provider, fqdn, *added));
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
