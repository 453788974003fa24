/*
 * Reads back what a parent object holds in the simulated FreeIPA and compares it with what a test
 * expects. ParentHolds picks a reader by the kind of parent; the reader sends one show request as
 * the administrator and flattens the attributes it checks into "attribute:value" texts. Missing
 * and Unexpected then compare such sets from either side, and Describe prints one. A failed show
 * is returned as an entry of the set instead of an error, so it surfaces in the comparison.
 */
#include "testing/cli/parent_holds.h"

#include <algorithm>
#include <iterator>

#include "freeipa/error_codes.h"

namespace cli {

namespace {

// The prefix keeps equal values of different attributes apart: "bob" as a member and as an
// external user gives "memberuser_user:bob" and "externaluser:bob". An attribute absent from the
// reply adds nothing, the same as an empty one.
void Tag(Holding& out, const char* attribute, const freeipa::OptionalTexts& values) {
  for (const auto& v : values.value_or({})) out.insert(std::string(attribute) + ":" + v);
}

Holding SudoRuleHolds(const e2e::Sim& sim, const std::string& name) {
  freeipa::SudoruleShowArgs args{.Cn = name};
  freeipa::SudoruleShowOptionalArgs opt;
  // Asks for every attribute of the rule, beyond those a show returns by default.
  opt.All = true;
  auto shown = sim.Admin()->SudoruleShow(&args, &opt);
  // The error text becomes the only entry, so a failed show can't pass for a rule that holds
  // nothing.
  if (!shown.ok()) return {"(show failed: " + shown.status().ToString() + ")"};
  const auto& r = shown->Result;
  Holding out;
  Tag(out, "memberuser_user", r.MemberuserUser);
  Tag(out, "memberuser_group", r.MemberuserGroup);
  Tag(out, "externaluser", r.Externaluser);
  Tag(out, "memberhost_host", r.MemberhostHost);
  Tag(out, "memberhost_hostgroup", r.MemberhostHostgroup);
  Tag(out, "externalhost", r.Externalhost);
  Tag(out, "ipasudorunas_user", r.IpasudorunasUser);
  Tag(out, "ipasudorunas_group", r.IpasudorunasGroup);
  Tag(out, "ipasudorunasextuser", r.Ipasudorunasextuser);
  Tag(out, "ipasudorunasextusergroup", r.Ipasudorunasextusergroup);
  Tag(out, "ipasudorunasgroup_group", r.IpasudorunasgroupGroup);
  Tag(out, "ipasudorunasextgroup", r.Ipasudorunasextgroup);
  Tag(out, "memberallowcmd_sudocmd", r.MemberallowcmdSudocmd);
  Tag(out, "memberallowcmd_sudocmdgroup", r.MemberallowcmdSudocmdgroup);
  Tag(out, "memberdenycmd_sudocmd", r.MemberdenycmdSudocmd);
  Tag(out, "memberdenycmd_sudocmdgroup", r.MemberdenycmdSudocmdgroup);
  Tag(out, "ipasudoopt", r.Ipasudoopt);
  return out;
}

Holding HbacRuleHolds(const e2e::Sim& sim, const std::string& name) {
  freeipa::HbacruleShowArgs args{.Cn = name};
  auto shown = sim.Admin()->HbacruleShow(&args);
  if (!shown.ok()) return {"(show failed: " + shown.status().ToString() + ")"};
  const auto& r = shown->Result;
  Holding out;
  Tag(out, "memberuser_user", r.MemberuserUser);
  Tag(out, "memberuser_group", r.MemberuserGroup);
  Tag(out, "memberhost_host", r.MemberhostHost);
  Tag(out, "memberhost_hostgroup", r.MemberhostHostgroup);
  return out;
}

Holding GroupHolds(const e2e::Sim& sim, const std::string& name) {
  freeipa::GroupShowArgs args{.Cn = name};
  auto shown = sim.Admin()->GroupShow(&args);
  if (!shown.ok()) return {"(show failed: " + shown.status().ToString() + ")"};
  Holding out;
  Tag(out, "member_user", shown->Result.MemberUser);
  Tag(out, "member_group", shown->Result.MemberGroup);
  return out;
}

Holding HostgroupHolds(const e2e::Sim& sim, const std::string& name) {
  freeipa::HostgroupShowArgs args{.Cn = name};
  auto shown = sim.Admin()->HostgroupShow(&args);
  if (!shown.ok()) return {"(show failed: " + shown.status().ToString() + ")"};
  Holding out;
  Tag(out, "member_host", shown->Result.MemberHost);
  Tag(out, "member_hostgroup", shown->Result.MemberHostgroup);
  return out;
}

Holding AutomemberRuleHolds(const e2e::Sim& sim, const std::string& name) {
  // Automember rules exist for groups and for host groups; the type makes this look the name up
  // among the group rules.
  freeipa::AutomemberShowArgs args{.Cn = name, .Type = "group"};
  freeipa::AutomemberShowOptionalArgs opt{.All = true};
  auto shown = sim.Admin()->AutomemberShow(&args, &opt);
  if (!shown.ok()) return {"(show failed: " + shown.status().ToString() + ")"};
  Holding out;
  Tag(out, "automemberinclusiveregex", shown->Result.Automemberinclusiveregex);
  Tag(out, "automemberexclusiveregex", shown->Result.Automemberexclusiveregex);
  return out;
}

Holding DnsRecordHolds(const e2e::Sim& sim, const std::string& name) {
  freeipa::DnsrecordShowArgs args{.Idnsname = freeipa::Json(name)};
  freeipa::DnsrecordShowOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(kDnsZone)};
  auto shown = sim.Admin()->DnsrecordShow(&args, &opt);
  // FreeIPA deletes a name left without records.
  if (!shown.ok() && freeipa::HasErrorCode(shown.status(), freeipa::kNotFoundCode)) return {};
  // Comes after the not-found check: that one case means an empty holding, while other failures
  // must stay visible as an entry.
  if (!shown.ok()) return {"(show failed: " + shown.status().ToString() + ")"};
  Holding out;
  Tag(out, "arecord", shown->Result.Arecord);
  return out;
}

}  // namespace

Holding ParentHolds(const e2e::Sim& sim, Parent parent, const std::string& name) {
  switch (parent) {
    case Parent::kSudoRule:
      return SudoRuleHolds(sim, name);
    case Parent::kHbacRule:
      return HbacRuleHolds(sim, name);
    case Parent::kGroup:
      return GroupHolds(sim, name);
    case Parent::kHostgroup:
      return HostgroupHolds(sim, name);
    case Parent::kAutomemberRule:
      return AutomemberRuleHolds(sim, name);
    case Parent::kDnsRecord:
      return DnsRecordHolds(sim, name);
  }
  // Reached only by a value without a case above. Its empty result looks like a parent that holds
  // nothing, so a new kind of parent needs its own case.
  return {};
}

// For messages: an empty set gives "[]", two entries give "[a:1 b:2]". Spaces inside a value
// aren't escaped, so the text can't be split back reliably.
std::string Describe(const Holding& values) {
  std::string out;
  for (const auto& v : values) out += (out.empty() ? "" : " ") + v;
  return "[" + out + "]";
}

Holding Missing(const Holding& held, const Holding& wanted) {
  Holding out;
  // The difference is wanted minus held, and needs both sets to iterate in the same sorted order.
  // With held {a, b} and wanted {b, c} it yields {c}.
  std::set_difference(wanted.begin(), wanted.end(), held.begin(), held.end(), std::inserter(out, out.end()));
  return out;
}

// Allowed values may be present but needn't be: held {a, b, c}, wanted {a} and allowed {b} give
// {c}, and Missing doesn't ask for b.
Holding Unexpected(const Holding& held, const Holding& wanted, const Holding& allowed) {
  Holding out;
  for (const auto& v : held) {
    if (!wanted.contains(v) && !allowed.contains(v)) out.insert(v);
  }
  return out;
}

}  // namespace cli
