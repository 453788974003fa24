/*
 * Implements create, read, update and delete for FreeIPA objects made of a name and an optional
 * description. A PlainType supplies the commands and the wording, so one set of functions serves
 * several kinds of object. The name doubles as the resource's identifier, and an emptied
 * identifier marks the object as gone. Create and update both finish through PlainRead, which can
 * therefore still empty it.
 */
#include "quillmoss/freeipa/plain_resource.h"

#include "freeipa/add_if_absent.h"
#include "quillmoss/freeipa/callback.h"

namespace quillmoss::legacyipa {

// Falls back to the identifier when the key is unset or empty, and stores it under the key as
// well: with the identifier "ops" and no name, the state gains the name "ops".
std::string NameFromIdentifier(legacy::ResourceData& d, const char* key) {
  auto name = d.GetOkExists(key);
  if (name.ok && !name.value.as_string().empty()) return name.value.as_string();
  d.Set(key, d.Id());
  return d.Id();
}

tf::Diagnostics PlainCreate(const PlainType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                            const std::any& meta) {
  ctx.log.Print(std::string("[DEBUG] Creating freeipa ") + type.words);
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  const std::string name = d.Get("name").as_string();
  auto description = d.GetOkExists("description");
  // Read even where no description is set; it is `ok` that decides whether add gets a pointer to
  // this text or null. A local, so that the pointer stays good during the call.
  const std::string text = description.value.as_string();
  ::freeipa::Status added = ::freeipa::AddIfAbsent(
      {type.ipa_object, name}, [&] { return type.commands.show(*client, name); },
      [&] { return type.commands.add(*client, name, description.ok ? &text : nullptr); });
  if (!added.ok()) return CreateFailure(d, name, std::string("Error creating freeipa ") + type.words, added);
  // Set before the read, so that a read that fails still leaves the new object's identifier
  // behind.
  d.SetId(name);
  return PlainRead(type, ctx, d, meta);
}

tf::Diagnostics PlainRead(const PlainType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                          const std::any& meta) {
  ctx.log.Print(std::string("[DEBUG] Read freeipa ") + type.words);
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  auto shown = type.commands.show(*client, NameFromIdentifier(d));
  if (!shown.ok()) {
    // Only "not found" counts as gone. Any other failure keeps the identifier, so an outage does
    // not drop a living object from the state.
    if (!IsNotFound(shown.status())) return Failure(std::string("Error reading freeipa ") + type.read_words, shown.status());
    d.SetId("");
    ctx.log.Print(type.not_found);
    return {};
  }
  ctx.log.Print(std::string("[DEBUG] Read freeipa ") + type.words + " " + shown->name);
  // The read after an import takes the server's description, so the plan
  // shows a configured one that would replace it.
  if (d.ReadsServerValue("description")) d.Set("description", shown->description.value_or(""));
  return {};
}

tf::Diagnostics PlainUpdate(const PlainType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                            const std::any& meta) {
  ctx.log.Print(std::string("[DEBUG] Update freeipa ") + type.words);
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  // A description emptied or removed is sent as "", which FreeIPA takes as
  // clearing it.
  const bool changed = d.HasChange("description");
  // The description is all there is to modify, as a new name replaces the object. Unchanged, it
  // costs no mod request, but the closing read still runs.
  if (changed) {
    ::freeipa::Status modified = type.commands.mod(*client, d.Id(), d.Get("description").as_string());
    if (!modified.ok()) {
      // An empty modlist means the server already holds this description, so it counts as success
      // and goes on to the read.
      if (!IsEmptyModlist(modified)) return UpdateFailure(d, std::string("Error update freeipa ") + type.words, modified);
      ctx.log.Print("[DEBUG] EmptyModlist (4202): no modifications to be performed");
    }
  }
  return ClosingRead(d, changed, PlainRead(type, ctx, d, meta));
}

tf::Diagnostics PlainDelete(const PlainType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                            const std::any& meta) {
  ctx.log.Print(std::string("[DEBUG] Delete freeipa ") + type.words);
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  ::freeipa::Status deleted = type.commands.del(*client, d.Id());
  if (!deleted.ok()) {
    // Already gone is what the delete wanted.
    if (!IsNotFound(deleted)) return Failure(std::string("Error delete freeipa ") + type.words, deleted);
    ctx.log.Print(type.not_found);
  }
  // Reached both after a delete and when the object was already gone; other failures returned
  // above with the identifier intact, so the destroy can be tried again.
  d.SetId("");
  return {};
}

legacy::Resource PlainResource(const PlainType& type, legacy::Callback create, legacy::Callback read,
                               legacy::Callback update, legacy::Callback destroy) {
  legacy::Resource r;
  // `force_new` on the name is what lets PlainUpdate ignore it. Names differing only in case are
  // compared as one object just for types that set `name_ignores_case`.
  r.schema = {
      {"name", {.type = legacy::ValueType::kString, .required = true, .force_new = true,
                .description = type.name_description,
                .same_object = type.name_ignores_case ? SameNameIgnoringCase : nullptr}},
      {"description", {.type = legacy::ValueType::kString, .optional = true,
                       .description = type.description_description}},
  };
  r.create = std::move(create);
  r.read = std::move(read);
  r.update = std::move(update);
  r.destroy = std::move(destroy);
  r.importer = ImporterExpecting(std::string("the ") + type.words + "'s name");
  return r;
}

}  // namespace quillmoss::legacyipa
