// A sudo rule keeps a host name FreeIPA could not find as an external host
// ("externalhost"). Once a host whose short name it is gets enrolled,
// sudorule_remove_host finds that host for the name, reports it "not a
// member" under the host's full name, and the external host stays.
// sudorule_mod's delattr reaches it as stored.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "freeipa/client.h"
#include "freeipa/error_codes.h"
#include "freeipa/member_names.h"

namespace freeipa {

namespace sudo_external_detail {

// A show of `rule`, then one sudorule_mod deleting each value of
// `attribute` (held in `held`) that is one of `names` by `same`, as the
// rule spells it; nothing more is sent when the rule keeps none (or is
// gone). Returns the names the rule still keeps.
inline Result<std::vector<std::string>> DelattrKept(const Client& client, const std::string& rule,
                                                    std::string_view attribute, const OptionalTexts Sudorule::*held,
                                                    bool (*same)(const std::string&, const std::string&),
                                                    const std::vector<std::string>& names) {
  // Each of `names` the rule keeps, with its value as the rule spells it.
  auto kept_of = [&](const OptionalTexts& external) {
    std::vector<std::pair<std::string, std::string>> kept;
    for (const auto& name : names) {
      for (const auto& value : external.value_or({})) {
        if (same(value, name)) {
          kept.emplace_back(name, value);
          break;
        }
      }
    }
    return kept;
  };
  SudoruleShowArgs show{.Cn = rule};
  SudoruleShowOptionalArgs all;
  all.All = true;
  auto shown = client.SudoruleShow(&show, &all);
  if (!shown.ok()) {
    if (IsNotFound(shown.status())) return std::vector<std::string>{};
    return Status::Wrap("showing sudo rule " + rule + " for its " + std::string(attribute), shown.status());
  }
  const auto kept = kept_of(shown->Result.*held);
  std::vector<std::string> still;
  if (kept.empty()) return still;
  SudoruleModArgs mod{.Cn = rule};
  SudoruleModOptionalArgs opt;
  opt.All = true;
  opt.Delattr.emplace();
  for (const auto& [name, value] : kept) opt.Delattr->push_back(std::string(attribute) + "=" + value);
  auto modified = client.SudoruleMod(&mod, &opt);
  if (!modified.ok()) {
    return Status::Wrap("taking " + std::string(attribute) + " values off sudo rule " + rule, modified.status());
  }
  for (const auto& [name, value] : kept_of(modified->Result.*held)) still.push_back(name);
  return still;
}

inline bool SameHost(const std::string& a, const std::string& b) { return HostNameKey(a) == HostNameKey(b); }
inline bool SameText(const std::string& a, const std::string& b) { return SameIgnoringCase(a, b); }

}  // namespace sudo_external_detail

// Takes the external hosts `names` off the sudo rule `rule` (compared by
// HostNameKey). Returns the names the rule still keeps.
inline Result<std::vector<std::string>> RemoveSudoExternalHosts(const Client& client, const std::string& rule,
                                                                const std::vector<std::string>& names) {
  return sudo_external_detail::DelattrKept(client, rule, "externalhost", &Sudorule::Externalhost,
                                           sudo_external_detail::SameHost, names);
}

// Takes the external values `names` of `attribute` ("externaluser",
// "ipasudorunasextuser", "ipasudorunasextgroup", "externalhost") off the
// sudo rule `rule` by one sudorule_mod delattr, as the rule spells them.
// FreeIPA validates what a deprecated single-valued attribute is left with
// and takes it only empty: the caller sends every value it holds. Returns
// the names the rule still keeps.
inline Result<std::vector<std::string>> RemoveSudoExternalValues(const Client& client, const std::string& rule,
                                                                 std::string_view attribute,
                                                                 const std::vector<std::string>& names) {
  if (attribute == "externalhost") return RemoveSudoExternalHosts(client, rule, names);
  const OptionalTexts Sudorule::*held = attribute == "externaluser"          ? &Sudorule::Externaluser
                                        : attribute == "ipasudorunasextuser" ? &Sudorule::Ipasudorunasextuser
                                        : attribute == "ipasudorunasextgroup"
                                            ? &Sudorule::Ipasudorunasextgroup
                                            : nullptr;
  if (held == nullptr) return Status::FromText("no external values in " + std::string(attribute));
  return sudo_external_detail::DelattrKept(client, rule, attribute, held, sudo_external_detail::SameText, names);
}

}  // namespace freeipa
