// What the HBAC policy and the sudo rule share: a name, a description, an
// enabled flag, category texts (and the sudo rule's order) sent through
// the rule's add and modify commands, a read that checks the rule is there
// and, right after an import, takes the server's values. Each rule is a
// table of attributes plus the client's four commands for it (`Kind`).
#pragma once

#include <any>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "freeipa/add_if_absent.h"
#include "freeipa/client.h"
#include "freeipa/server_answered.h"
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
  // A category: "all" applies the rule to everything of its kind.
  bool category = false;
};

// The words of the log lines and messages: "Creating freeipa <article>",
// "Error reading freeipa <plain>: ...".
struct RuleWords {
  const char* article;  // create, delete and the read's first line
  const char* plain;    // read failures, update
  const char* not_found;
  const char* ipa_object;  // "HBAC rule": as FreeIPA's own messages name it
};

// Rows of a rule's attribute table, written where the rule's AddOpt, ModOpt
// and Record are in scope. Sent by add and modify:
#define QM_RULE_BOTH(member) &PutInto<&AddOpt::member, AddOpt>, &PutInto<&ModOpt::member, ModOpt>
// Taken from the server's record after an import:
#define QM_RULE_TAKE(member) &Take<&Record::member, Record>
// Sent by add and modify, cleared by a modify with the zero, taken after an import:
#define QM_RULE_ALL(member) QM_RULE_BOTH(member), nullptr, {}, QM_RULE_TAKE(member)
// The same, for a category:
#define QM_RULE_CATEGORY(member) QM_RULE_ALL(member), true

namespace policy_rule_detail {
// The argument records of a client command, read off its member function.
template <class R, class Args, class Opt>
Args RequiredOf(R (::freeipa::Client::*)(const Args*, const Opt*) const);
template <class R, class Args, class Opt>
Opt OptionalOf(R (::freeipa::Client::*)(const Args*, const Opt*) const);
template <class R, class Args, class Opt>
R ResultOf(R (::freeipa::Client::*)(const Args*, const Opt*) const);

// Calls a command that names one rule ("cn" is a text or, for a delete, a
// list of texts).
template <auto Command>
auto Call(::freeipa::Client& c, const std::string& name, decltype(OptionalOf(Command))* opt) {
  decltype(RequiredOf(Command)) args{};
  args.Cn = {name};
  return (c.*Command)(&args, opt);
}
}  // namespace policy_rule_detail

// The client's commands for one kind of rule, and the records they take
// and give.
template <auto Add, auto Show, auto Mod, auto Del>
struct RuleCommands {
  static constexpr auto kAdd = Add;
  static constexpr auto kShow = Show;
  static constexpr auto kMod = Mod;
  static constexpr auto kDel = Del;
  using AddOpt = decltype(policy_rule_detail::OptionalOf(Add));
  using ModOpt = decltype(policy_rule_detail::OptionalOf(Mod));
  using Record = std::remove_cvref_t<decltype(policy_rule_detail::ResultOf(Show)->Result)>;
  using Attribute = RuleAttribute<AddOpt, ModOpt, Record>;
};

// `Kind` is a RuleCommands that adds kWords and Attributes().
template <class Kind>
class PolicyRule {
  using AddOpt = typename Kind::AddOpt;
  using ModOpt = typename Kind::ModOpt;

 public:
  static tf::Diagnostics Create(const legacy::Context& ctx, legacy::ResourceData& d, const std::any& meta) {
    ctx.log.Print(std::string("[DEBUG] Creating freeipa ") + Kind::kWords.article);
    tf::Diagnostics diags;
    auto client = ClientFor(ctx, meta, diags);
    if (!client) return diags;

    // FreeIPA enables every rule it adds, whatever the add says. A rule
    // configured disabled goes in with no category, which grants nothing
    // while it is live, and takes its categories in the modify that
    // disables it: no moment, a failure or Ctrl-C between included, grants
    // what the configuration does not.
    const std::string name = d.Get("name").as_string();
    const bool disabled = !d.Get("enabled").as_bool();
    AddOpt opt;
    ModOpt rest;
    bool rest_due = false;
    for (const auto& a : Kind::Attributes()) {
      if (a.add == nullptr) continue;
      auto set = d.GetOkExists(a.key);
      if (!set.ok) continue;
      if (disabled && a.category) {
        a.mod(rest, set.value);
        rest_due = true;
      } else {
        a.add(opt, set.value);
      }
    }
    auto added = ::freeipa::AddIfAbsent(
        {Kind::kWords.ipa_object, name}, [&] { return Show(*client, name); },
        [&] { return policy_rule_detail::Call<Kind::kAdd>(*client, name, &opt).status(); });
    if (!added.ok()) return CreateFailure(d, name, CreateError(), added);
    d.SetId(name);
    if (disabled) {
      rest.Ipaenabledflag = false;
      auto modified = policy_rule_detail::Call<Kind::kMod>(*client, name, &rest).status();
      if (!modified.ok()) {
        return Failure(CreateError() + ": " + modified.ToString() +
                       (::freeipa::MayHaveRun(modified) ? "; before it, FreeIPA held it" : "; FreeIPA holds it") +
                       " enabled, with " + (rest_due ? "none of its categories" : "no category"));
      }
    }
    return Read(ctx, d, meta);
  }

  static tf::Diagnostics Read(const legacy::Context& ctx, legacy::ResourceData& d, const std::any& meta) {
    ctx.log.Print(std::string("[DEBUG] Read freeipa ") + Kind::kWords.article);
    tf::Diagnostics diags;
    auto client = ClientFor(ctx, meta, diags);
    if (!client) return diags;

    auto shown = Show(*client, d.Id());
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
    for (const auto& a : Kind::Attributes()) {
      if (a.take == nullptr || !d.ReadsServerValue(a.key)) continue;
      if (legacy::FieldValue value = a.take(*shown); !value.is_nil()) d.Set(a.key, std::move(value));
    }
    return {};
  }

  static tf::Diagnostics Update(const legacy::Context& ctx, legacy::ResourceData& d, const std::any& meta) {
    ctx.log.Print(std::string("[DEBUG] Update freeipa ") + Kind::kWords.plain);
    tf::Diagnostics diags;
    auto client = ClientFor(ctx, meta, diags);
    if (!client) return diags;

    ModOpt opt;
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
      auto modified = policy_rule_detail::Call<Kind::kMod>(*client, d.Id(), &opt).status();
      if (!modified.ok()) {
        if (!IsEmptyModlist(modified)) {
          return UpdateFailure(d, std::string("Error update freeipa ") + Kind::kWords.plain, modified);
        }
        ctx.log.Print("[DEBUG] EmptyModlist (4202): no modifications to be performed");
      }
    }
    return ClosingRead(d, changed, Read(ctx, d, meta));
  }

  static tf::Diagnostics Delete(const legacy::Context& ctx, legacy::ResourceData& d, const std::any& meta) {
    ctx.log.Print(std::string("[DEBUG] Delete freeipa ") + Kind::kWords.article);
    tf::Diagnostics diags;
    auto client = ClientFor(ctx, meta, diags);
    if (!client) return diags;

    decltype(policy_rule_detail::OptionalOf(Kind::kDel)) del_opt{};
    auto deleted = policy_rule_detail::Call<Kind::kDel>(*client, d.Id(), &del_opt).status();
    if (!deleted.ok()) {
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
  static ::freeipa::Result<typename Kind::Record> Show(::freeipa::Client& c, const std::string& name) {
    decltype(policy_rule_detail::OptionalOf(Kind::kShow)) opt{};
    opt.All = true;
    auto shown = policy_rule_detail::Call<Kind::kShow>(c, name, &opt);
    if (!shown.ok()) return shown.status();
    return std::move(shown->Result);
  }
  static std::string CreateError() { return std::string("Error creating freeipa ") + Kind::kWords.article; }
};

}  // namespace quillmoss::legacyipa
