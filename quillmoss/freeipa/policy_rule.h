// What the HBAC policy and the sudo rule share: a name, a description, an
// enabled flag, category texts (and the sudo rule's order) sent through
// the rule's add and modify commands, a read that checks the rule is there
// and, right after an import, takes the server's values. Each rule is a
// table of attributes plus its commands (`Kind`).
#pragma once

#include <any>
#include <string>
#include <vector>

#include "freeipa/add_if_absent.h"
#include "freeipa/client.h"
#include "plugin/legacy/resource_data.h"
#include "plugin/legacy/schema.h"
#include "quillmoss/freeipa/arg_put.h"
#include "quillmoss/freeipa/callback.h"
#include "quillmoss/freeipa/take.h"

namespace quillmoss::legacyipa {

template <class AddOpt, class ModOpt, class Record>
struct RuleAttribute {
  const char* key;
  legacy::ValueType type;
  const char* description;
  PutFn<AddOpt> add;  // null for "name", which is the command's "cn"
  PutFn<ModOpt> mod;
  // Fills the modify for a value taken out of the configuration; null: the
  // value's zero goes out, and "" clears a text.
  PutFn<ModOpt> clear;
  legacy::FieldValue default_value;  // nil: none
  TakeFn<Record> take = nullptr;     // null for "name", which the identifier gives
};

// The words of the log lines and messages: "Creating freeipa <article>",
// "Error reading freeipa <plain>: ...".
struct RuleWords {
  const char* article;  // create, delete and the read's first line
  const char* plain;    // read failures, update
  const char* not_found;
  const char* ipa_object;  // "HBAC rule": as FreeIPA's own messages name it
};

// `Kind` gives AddOpt, ModOpt, kWords, Attributes() and the commands Add,
// Show (the rule's record), Mod, Disable and Del, each a Status or Result.
template <class Kind>
class PolicyRule {
 public:
  static tf::Diagnostics Create(const legacy::Context& ctx, legacy::ResourceData& d, const std::any& meta) {
    ctx.log.Print(std::string("[DEBUG] Creating freeipa ") + Kind::kWords.article);
    tf::Diagnostics diags;
    auto client = ClientFor(ctx, meta, diags);
    if (!client) return diags;

    const std::string name = d.Get("name").as_string();
    typename Kind::AddOpt opt;
    for (const auto& a : Kind::Attributes()) {
      if (a.add == nullptr) continue;
      auto set = d.GetOkExists(a.key);
      if (set.ok) a.add(opt, set.value);
    }
    auto added = ::freeipa::AddIfAbsent(
        {Kind::kWords.ipa_object, name}, [&] { return Kind::Show(*client, name); },
        [&] { return Kind::Add(*client, name, opt); });
    if (!added.ok()) return CreateFailure(d, name, CreateError(), added);
    d.SetId(name);
    // FreeIPA enables every new rule whatever the add said.
    if (!d.Get("enabled").as_bool()) {
      if (auto disabled = Kind::Disable(*client, name); !disabled.ok()) return Failure(CreateError(), disabled);
    }
    return Read(ctx, d, meta);
  }

  static tf::Diagnostics Read(const legacy::Context& ctx, legacy::ResourceData& d, const std::any& meta) {
    ctx.log.Print(std::string("[DEBUG] Read freeipa ") + Kind::kWords.article);
    tf::Diagnostics diags;
    auto client = ClientFor(ctx, meta, diags);
    if (!client) return diags;

    auto shown = Kind::Show(*client, d.Id());
    if (!shown.ok()) {
      if (!IsNotFound(shown.status())) {
        return Failure(std::string("Error reading freeipa ") + Kind::kWords.plain, shown.status());
      }
      d.SetId("");
      ctx.log.Print(Kind::kWords.not_found);
      return {};
    }
    // After an import only the identifier is known; a null name would
    // plan a replacement.
    if (!d.GetOkExists("name").ok) d.Set("name", d.Id());
    ctx.log.Print(std::string("[DEBUG] Read freeipa ") + Kind::kWords.plain + " " + shown->Cn);
    // The plan then shows every configured value that would replace the
    // server's; later reads keep what the configuration said.
    if (d.FirstReadAfterImport()) {
      for (const auto& a : Kind::Attributes()) {
        if (a.take == nullptr) continue;
        if (legacy::FieldValue value = a.take(*shown); !value.is_nil()) d.Set(a.key, std::move(value));
      }
    }
    return {};
  }

  static tf::Diagnostics Update(const legacy::Context& ctx, legacy::ResourceData& d, const std::any& meta) {
    ctx.log.Print(std::string("[DEBUG] Update freeipa ") + Kind::kWords.plain);
    tf::Diagnostics diags;
    auto client = ClientFor(ctx, meta, diags);
    if (!client) return diags;

    typename Kind::ModOpt opt;
    bool changed = false;
    for (const auto& a : Kind::Attributes()) {
      if (a.mod == nullptr || !d.HasChange(a.key)) continue;
      changed = true;
      auto set = d.GetOkExists(a.key);
      if (a.clear != nullptr && d.Removed(a.key)) {
        a.clear(opt, set.value);
        continue;
      }
      // A text taken out of the configuration reads as "", which is
      // FreeIPA's way to clear it.
      a.mod(opt, set.ok ? set.value : legacy::FieldValue::Zero(a.type));
    }
    // Only a respelling reaches an update (another name replaces the rule):
    // FreeIPA finds the rule by the identifier without case and renames it.
    if (d.HasChange("name")) {
      opt.Rename = d.Get("name").as_string();
      changed = true;
    }
    if (changed) {
      auto modified = Kind::Mod(*client, d.Id(), opt);
      if (!modified.ok()) {
        if (!IsEmptyModlist(modified)) {
          return Failure(std::string("Error update freeipa ") + Kind::kWords.plain, modified);
        }
        ctx.log.Print("[DEBUG] EmptyModlist (4202): no modifications to be performed");
      }
    }
    return Read(ctx, d, meta);
  }

  static tf::Diagnostics Delete(const legacy::Context& ctx, legacy::ResourceData& d, const std::any& meta) {
    ctx.log.Print(std::string("[DEBUG] Delete freeipa ") + Kind::kWords.article);
    tf::Diagnostics diags;
    auto client = ClientFor(ctx, meta, diags);
    if (!client) return diags;

    if (auto deleted = Kind::Del(*client, d.Id()); !deleted.ok()) {
      // A rule already gone is what the delete wanted.
      if (!IsNotFound(deleted)) return Failure(std::string("Error delete freeipa ") + Kind::kWords.article, deleted);
      ctx.log.Print(Kind::kWords.not_found);
    }
    d.SetId("");
    return {};
  }

  static legacy::Resource Resource(legacy::Callback create, legacy::Callback read,
                                   legacy::Callback update, legacy::Callback destroy) {
    legacy::Resource r;
    for (const auto& a : Kind::Attributes()) {
      const bool required = std::string_view(a.key) == "name";
      // FreeIPA finds a rule by its name without case and refuses a second
      // one differing only in case: a respelling renames it in place.
      r.schema[a.key] = {.type = a.type,
                         .required = required,
                         .optional = !required,
                         .force_new = required,
                         .description = a.description,
                         .default_value = a.default_value,
                         .same_object = required ? SameNameIgnoringCase : nullptr};
    }
    r.create = create;
    r.read = read;
    r.update = update;
    r.destroy = destroy;
    r.importer = ImporterExpecting(std::string("the ") + Kind::kWords.plain + "'s name");
    return r;
  }

 private:
  static std::string CreateError() { return std::string("Error creating freeipa ") + Kind::kWords.article; }
};

}  // namespace quillmoss::legacyipa
