// "freeipa_automemberadd": an automember rule of a group or a host group.
#include "freeipa/add_if_absent.h"
#include "quillmoss/freeipa/automember_rule.h"
#include "plugin/legacy/resource_data.h"
#include "quillmoss/freeipa/callback.h"
#include "quillmoss/freeipa/provider.h"

namespace quillmoss::legacyipa {

// Declared ahead because the create below ends with this read.
tf::Diagnostics resourceFreeIPAAutomemberaddRead(const legacy::Context& ctx, legacy::ResourceData& d,
                                                 const std::any& meta);

// Adds the rule unless the server already has it, then reads it back. A failure to get a client
// returns before anything is sent.
tf::Diagnostics resourceFreeIPAAutomemberaddCreate(const legacy::Context& ctx, legacy::ResourceData& d,
                                                   const std::any& meta) {
  ctx.log.Print("[DEBUG] Creating freeipa automember");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  ::freeipa::AutomemberAddArgs args{.Cn = d.Get("name").as_string(), .Type = d.Get("type").as_string()};
  ::freeipa::AutomemberAddOptionalArgs opt;
  // Sent only when the configuration sets it; otherwise the option stays out of the command
  // altogether.
  if (auto description = d.GetOkExists("description"); description.ok) opt.Description = description.value.as_string();
  opt.Addattr = NonEmptyList(d, "addattr");
  opt.Setattr = NonEmptyList(d, "setattr");
  ::freeipa::AutomemberShowArgs show_args{.Cn = args.Cn, .Type = args.Type};
  // The lookup uses the same name and type as the add, since a group rule and a host group rule of
  // one name are different objects. Both lambdas hold references to the locals above, which
  // outlive this call.
  auto added = ::freeipa::AddIfAbsent(
      {"Automember rule", args.Cn}, [&] { return client->AutomemberShow(&show_args); },
      [&] { return client->AutomemberAdd(&args, &opt); });
  if (!added.ok()) return CreateFailure(d, args.Cn, "Error creating freeipa automember", added.status());
  // Set before the read, so that a read that fails still leaves the new rule's identifier in the
  // state.
  d.SetId(d.Get("name").as_string());
  return resourceFreeIPAAutomemberaddRead(ctx, d, meta);
}

tf::Diagnostics resourceFreeIPAAutomemberaddRead(const legacy::Context& ctx, legacy::ResourceData& d,
                                                 const std::any& meta) {
  ctx.log.Print("[DEBUG] Read freeipa automember");
  // Right after an import the server's description goes into the state, so
  // the plan shows a configured one that would replace it. The raw
  // attribute settings are instructions, which no show returns.
  return ReadAutomemberRule(ctx, d, meta, "[DEBUG] Automemberadd not found",
                            [](legacy::ResourceData& data, const ::freeipa::Automember& rule) {
                              // Later reads skip this and keep what the configuration said. A rule
                              // without a description is stored as "".
                              if (data.ReadsServerValue("description")) {
                                data.Set("description", rule.Description ? std::string(*rule.Description)
                                                                         : std::string());
                              }
                            });
}

// Handles "description", "addattr" and "setattr"; a new name or type forces a replacement instead.
// The rule is addressed by its identifier together with its type.
tf::Diagnostics resourceFreeIPAAutomemberaddUpdate(const legacy::Context& ctx, legacy::ResourceData& d,
                                                   const std::any& meta) {
  ctx.log.Print("[DEBUG] Update freeipa automember");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  ::freeipa::AutomemberModArgs args{.Cn = d.Id(), .Type = d.Get("type").as_string()};
  ::freeipa::AutomemberModOptionalArgs opt;
  // Becomes true only when there is something to send; a difference in the configuration alone is
  // not enough.
  bool changed = false;
  // A removed description is sent as "", FreeIPA's way to clear it.
  if (d.HasChange("description")) {
    opt.Description = d.Get("description").as_string();
    changed = true;
  }
  // The raw attribute settings are instructions, not values: an emptied
  // list has nothing to send.
  for (auto [key, member] : {std::pair{"addattr", &::freeipa::AutomemberModOptionalArgs::Addattr},
                             std::pair{"setattr", &::freeipa::AutomemberModOptionalArgs::Setattr}}) {
    if (!d.HasChange(key)) continue;
    // Taking "addattr" from one entry to an empty list is a change, yet leaves the option unset.
    // If nothing else changed, `changed` stays false and no modify goes out, just the read.
    opt.*member = NonEmptyList(d, key);
    changed = changed || (opt.*member).has_value();
  }
  if (changed) {
    auto modified = client->AutomemberMod(&args, &opt);
    if (!modified.ok()) {
      // FreeIPA answers this way when the values sent are the ones it already holds. The wanted
      // state is reached, so the update logs it and goes on to the read.
      if (!IsEmptyModlist(modified.status())) {
        return UpdateFailure(d, "Error update freeipa automember", modified.status());
      }
      ctx.log.Print("[DEBUG] EmptyModlist (4202): no modifications to be performed");
    }
  }
  // The read is an argument, so it has finished before ClosingRead starts, and it runs even when
  // no modify was sent.
  return ClosingRead(d, changed, resourceFreeIPAAutomemberaddRead(ctx, d, meta));
}

// Deletes by identifier and type, as the name alone does not tell a group's rule from a host
// group's. The command takes a list of names, here a list of one.
tf::Diagnostics resourceFreeIPAAutomemberaddDelete(const legacy::Context& ctx, legacy::ResourceData& d,
                                                   const std::any& meta) {
  ctx.log.Print("[DEBUG] Delete freeipa automember");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  ::freeipa::AutomemberDelArgs args{.Cn = {d.Id()}, .Type = d.Get("type").as_string()};
  ::freeipa::AutomemberDelOptionalArgs opt;
  auto deleted = client->AutomemberDel(&args, &opt);
  if (!deleted.ok()) {
    // Already gone is what the delete wanted.
    if (!IsNotFound(deleted.status())) return Failure("Error delete freeipa automember", deleted.status());
    ctx.log.Print("[DEBUG] Automemberadd not found");
  }
  // The empty identifier takes the rule out of the state. Any failure other than not-found has
  // returned above, which keeps the identifier so the destroy can be tried again.
  d.SetId("");
  return {};
}

// Ties the schema to the four callbacks. "description", "addattr" and "setattr" do not force a
// replacement, so they are the attributes the update has to handle; one added here without
// force_new needs a branch there as well.
legacy::Resource resourceFreeIPAAutomemberadd() {
  using legacy::ValueType;
  legacy::Resource r;
  r.schema = {
      // FreeIPA keeps rule names in lower case: a respelling is the same rule.
      {"name", {.type = ValueType::kString, .required = true, .force_new = true, .same_object = SameNameIgnoringCase}},
      {"description", {.type = ValueType::kString, .optional = true}},
      // The rule lives under its type: another type is another rule.
      {"type", {.type = ValueType::kString, .required = true, .force_new = true}},
      {"addattr", {.type = ValueType::kStringList, .optional = true}},
      {"setattr", {.type = ValueType::kStringList, .optional = true}},
  };
  r.create = resourceFreeIPAAutomemberaddCreate;
  r.read = resourceFreeIPAAutomemberaddRead;
  r.update = resourceFreeIPAAutomemberaddUpdate;
  r.destroy = resourceFreeIPAAutomemberaddDelete;
  r.importer = ImporterExpecting("the automember rule's name");
  return r;
}

}  // namespace quillmoss::legacyipa
