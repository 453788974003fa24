/*
 * Finds the automember rule a record names and reads it back. ReadAutomemberRule gets the shared
 * client and hands over to ShowAutomemberRule, which sends one request when the record holds a
 * type and up to two when it does not. A type found that way is written to the record before the
 * refresh callback runs, so the callback can read it there.
 */
#include "quillmoss/freeipa/automember_rule.h"

#include <optional>
#include <vector>

#include "quillmoss/freeipa/callback.h"
#include "quillmoss/freeipa/plain_resource.h"

namespace quillmoss::legacyipa {

namespace {

::freeipa::Result<::freeipa::AutomemberShowResult> Show(const ::freeipa::Client& client, const std::string& name,
                                                       const std::string& type) {
  ::freeipa::AutomemberShowArgs args{.Cn = name, .Type = type};
  ::freeipa::AutomemberShowOptionalArgs opt{.All = true};
  return client.AutomemberShow(&args, &opt);
}

}  // namespace

std::optional<std::vector<std::string>> NonEmptyList(const legacy::ResourceData& d, const char* key) {
  auto set = d.GetOk(key);
  if (!set.ok) return std::nullopt;
  return set.value.as_list();
}

::freeipa::Result<::freeipa::AutomemberShowResult> ShowAutomemberRule(const ::freeipa::Client& client,
                                                                     legacy::ResourceData& d) {
  NameFromIdentifier(d);
  const std::string type = d.Get("type").as_string();
  if (!type.empty()) return Show(client, d.Id(), type);

  std::optional<::freeipa::AutomemberShowResult> found;
  std::vector<std::string> kinds;
  // Both kinds are looked up even after a hit, because one name can exist as each. With just a
  // host-group rule, the first lookup is skipped as not found and kinds ends as {"hostgroup"}.
  // Another failure ends the search, since the type would stay unproven.
  for (const char* kind : {"group", "hostgroup"}) {
    auto shown = Show(client, d.Id(), kind);
    if (!shown.ok()) {
      if (IsNotFound(shown.status())) continue;
      return shown.status();
    }
    found = *shown;
    kinds.push_back(kind);
  }
  if (kinds.empty()) {
    return ::freeipa::Status::FromText("no group or hostgroup automember rule is named \"" + d.Id() + "\"");
  }
  if (kinds.size() > 1) {
    return ::freeipa::Status::FromText("both a group and a hostgroup automember rule are named \"" + d.Id() +
                                       "\": the type cannot be told from the name");
  }
  d.Set("type", kinds.front());
  // found is filled in the same step as kinds, so it holds a value here.
  return *found;
}

tf::Diagnostics ReadAutomemberRule(
    const legacy::Context& ctx, legacy::ResourceData& d, const std::any& meta, const std::string& not_found_log,
    const std::function<void(legacy::ResourceData&, const ::freeipa::Automember&)>& refresh) {
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  ctx.log.Print("[DEBUG] Read freeipa automember " + d.Id());
  auto shown = ShowAutomemberRule(*client, d);
  if (!shown.ok()) {
    if (!IsNotFound(shown.status())) return Failure("Error reading freeipa automember", shown.status());
    // An empty identifier drops the record without an error, so a later plan can create the rule
    // again.
    d.SetId("");
    ctx.log.Print(not_found_log);
    return {};
  }
  ctx.log.Print("[DEBUG] Read freeipa automember " + shown->Result.Cn);
  if (refresh) refresh(d, shown->Result);
  return {};
}

}  // namespace quillmoss::legacyipa
