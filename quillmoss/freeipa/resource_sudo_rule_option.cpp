// "freeipa_sudo_rule_option": one sudo option of a rule. Its identifier is
// rule/sro/option, written as membership identifiers are: a "/" or "%" in
// the rule's name is escaped, and everything after the second "/" is the
// option.
#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "freeipa/membership_id.h"
#include "freeipa/client.h"
#include "freeipa/error_codes.h"
#include "freeipa/value_claims.h"
#include "freeipa/value_ownership.h"
#include "plugin/legacy/resource_data.h"
#include "quillmoss/freeipa/callback.h"
#include "quillmoss/freeipa/config.h"
#include "quillmoss/freeipa/provider.h"
#include "quillmoss/freeipa/released_values.h"

namespace quillmoss::legacyipa {

namespace {

constexpr char kOptionCode[] = "sro";

bool Holds(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

::freeipa::Result<::freeipa::MembershipIdParts> parseSudoRuleOptionID(std::string_view id) {
  auto parts = ::freeipa::SplitMembershipID(id);
  if (!parts) return ::freeipa::Status::FromText("Unable to determine sudo rule option ID " + std::string(id));
  return *parts;
}

tf::Diagnostics resourceFreeIPASudoRuleOptionRead(const legacy::Context& ctx, legacy::ResourceData& d,
                                                  const std::any& meta);

tf::Diagnostics resourceFreeIPASudoRuleOptionCreate(const legacy::Context& ctx, legacy::ResourceData& d,
                                                    const std::any& meta) {
  ctx.log.Print("[DEBUG] Creating freeipa sudo rule option");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  const std::string rule = d.Get("name").as_string();
  const std::string option = d.Get("option").as_string();
  ::freeipa::SudoruleAddOptionArgs args{.Cn = rule, .Ipasudoopt = option};
  ::freeipa::SudoruleAddOptionOptionalArgs opt;
  // Claimed, so that another option resource of the rule giving it up in
  // this apply leaves it on the rule.
  ::freeipa::ClaimForAdd claim(ClaimsOf(meta), ::freeipa::kSudoOptionRelation, rule, {option});
  // Shown first: an option the rule holds already is the resource's
  // without an add. So an add whose answer is lost is one of an option that
  // was absent, and the next apply's destroy of its tainted state never
  // takes off an option that was there before (an administrator's).
  ::freeipa::SudoruleShowArgs show_args{.Cn = rule};
  ::freeipa::SudoruleShowOptionalArgs show_opt{.All = true};
  auto shown = client->SudoruleShow(&show_args, &show_opt);
  if (!shown.ok() && !IsNotFound(shown.status())) {
    return Failure("Error creating freeipa sudo rule option", shown.status());
  }
  const bool held_before =
      shown.ok() && Holds(shown->Result.Ipasudoopt.value_or(std::vector<std::string>{}), option);
  // Found on the rule, the option binds this resource from here on.
  claim.Shown(held_before ? std::vector<std::string>{option} : std::vector<std::string>{});
  decltype(client->SudoruleAddOption(&args, &opt)) added{std::in_place};  // nothing sent: as good as held
  if (!held_before) added = client->SudoruleAddOption(&args, &opt);
  // FreeIPA refuses an option the rule holds already (DuplicateEntry): it
  // is there, as the create wants it.
  const bool held = held_before || ::freeipa::HasErrorCode(added.status(), ::freeipa::kDuplicateEntryCode);
  claim.Settle(added.status(), held);
  if (held) ctx.log.Print("[DEBUG] Sudo rule " + rule + " holds option " + option + " already");
  if (!added.ok() && !held) {
    return CreateFailure(d, ::freeipa::ComposeMembershipID(rule, kOptionCode, option),
                         "Error creating freeipa sudo rule option", added.status());
  }
  d.SetId(::freeipa::ComposeMembershipID(rule, kOptionCode, option));
  return resourceFreeIPASudoRuleOptionRead(ctx, d, meta);
}

tf::Diagnostics resourceFreeIPASudoRuleOptionRead(const legacy::Context& ctx, legacy::ResourceData& d,
                                                  const std::any& meta) {
  ctx.log.Print("[DEBUG] Read freeipa sudo rule option");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;
  auto id = parseSudoRuleOptionID(d.Id());
  if (!id.ok()) return Failure("Error parsing ID of freeipa_sudo_rule_option", id.status());

  // A destroy that failed after the option went, or went to another
  // resource, left nothing of it to this one.
  if (!ReleasedValues(d).empty()) {
    ctx.log.Print("[DEBUG] Sudo rule option released by a failed destroy");
    d.SetRecord("");
    d.SetId("");
    return {};
  }
  ::freeipa::SudoruleShowArgs args{.Cn = id->parent};
  ::freeipa::SudoruleShowOptionalArgs opt{.All = true};
  auto shown = client->SudoruleShow(&args, &opt);
  if (!shown.ok()) {
    if (!IsNotFound(shown.status())) return Failure("Error reading freeipa sudo rule", shown.status());
    d.SetId("");
    ctx.log.Print("[DEBUG] Sudo rule not found");
    return {};
  }
  if (id->kind == kOptionCode && !Holds(shown->Result.Ipasudoopt.value_or(std::vector<std::string>{}), id->member)) {
    ctx.log.Print("[DEBUG] Warning! Sudo rule option does not exist");
    d.Set("name", "");
    d.Set("option", "");
    d.SetId("");
    return {};
  }
  // After an import only the identifier is known; null attributes would
  // plan a replacement.
  if (!d.GetOkExists("name").ok) d.Set("name", id->parent);
  if (id->kind == kOptionCode && !d.GetOkExists("option").ok) d.Set("option", id->member);
  ctx.log.Print("[DEBUG] Read freeipa sudo rule option " + shown->Result.Cn);
  return {};
}

tf::Diagnostics resourceFreeIPASudoRuleOptionDelete(const legacy::Context& ctx, legacy::ResourceData& d,
                                                    const std::any& meta) {
  ctx.log.Print("[DEBUG] Delete freeipa sudo rule option");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;
  auto id = parseSudoRuleOptionID(d.Id());
  if (!id.ok()) return Failure("Error parsing ID of freeipa_sudo_rule_option", id.status());

  // An option another resource of the rule added (or found there) in this
  // run stays on the rule: it moved there.
  auto claims = ClaimsOf(meta);
  std::unique_lock<std::mutex> hold;
  if (claims && id->kind == kOptionCode) {
    hold = claims->HoldParent(::freeipa::kSudoOptionRelation, id->parent);
    const ::freeipa::ClaimOn claim = ::freeipa::ClaimOf(claims.get(), ::freeipa::kSudoOptionRelation, id->parent, id->member);
    // Claimed only by a resource that failed without recording it: left on
    // the rule, and still this one's.
    if (claim == ::freeipa::ClaimOn::kStranded) {
      return Failure("Error delete freeipa sudo rule option: " + ::freeipa::StrandedValues(id->parent, {id->member}));
    }
    if (claim == ::freeipa::ClaimOn::kStands) {
      ctx.log.Print("[DEBUG] Sudo rule option " + id->member + " was added to " + id->parent +
                    " by another resource in this run: left on it");
      d.SetId("");
      return {};
    }
  }
  if (!ReleasedValues(d).empty()) {
    d.SetId("");
    return {};
  }
  ::freeipa::SudoruleRemoveOptionArgs args{.Cn = id->parent, .Ipasudoopt = id->kind == kOptionCode ? id->member : ""};
  ::freeipa::SudoruleRemoveOptionOptionalArgs opt;
  auto removed = client->SudoruleRemoveOption(&args, &opt);
  if (!removed.ok()) {
    // The rule gone, or the option no longer on it: nothing is left to remove.
    if (!IsNotFound(removed.status()) && !IsAttrValueNotFound(removed.status())) {
      // What it still owns: nothing where the option went for certain or
      // another resource of this apply claimed it since.
      ::freeipa::ValueObject object{
          claims, ::freeipa::kSudoOptionRelation, id->parent,
          [&]() -> ::freeipa::Result<std::set<std::string>> {
            ::freeipa::SudoruleShowArgs show_args{.Cn = id->parent};
            ::freeipa::SudoruleShowOptionalArgs show_opt{.All = true};
            auto shown = client->SudoruleShow(&show_args, &show_opt);
            if (!shown.ok()) {
              if (IsNotFound(shown.status())) return std::set<std::string>{};
              return shown.status();
            }
            const auto options = shown->Result.Ipasudoopt.value_or(std::vector<std::string>{});
            return std::set<std::string>(options.begin(), options.end());
          },
          [&](const std::vector<std::string>&) { return client->SudoruleRemoveOption(&args, &opt).status(); }};
      if (id->kind == kOptionCode && ::freeipa::OwnedAfterRemoval(object, {id->member}, removed.status()).empty()) {
        KeepReleased(d, {id->member});
        // The state says so too: a plan that keeps the option, with or
        // without a refresh, replaces it and puts the option back.
        d.Set("option", std::string());
      }
      return Failure("Error delete freeipa sudo rule option", removed.status());
    }
    ctx.log.Print("[DEBUG] Warning! Sudo rule option does not exist");
  }
  d.SetId("");
  return {};
}

legacy::Resource resourceFreeIPASudoRuleOption() {
  legacy::Resource r;
  r.schema = {
      // The rule as FreeIPA finds it, without case: a respelling names the
      // same rule and changes nothing on it.
      {"name", {.type = legacy::ValueType::kString, .required = true, .force_new = true,
                .description = "Sudo rule name", .same_object = SameNameIgnoringCase}},
      {"option", {.type = legacy::ValueType::kString, .optional = true, .force_new = true,
                  .description = "Sudo option to add to the sudo rule."}},
  };
  r.create = resourceFreeIPASudoRuleOptionCreate;
  r.read = resourceFreeIPASudoRuleOptionRead;
  r.destroy = resourceFreeIPASudoRuleOptionDelete;
  r.importer = legacy::PassthroughImporter([](const std::string& id) -> std::optional<std::string> {
    if (parseSudoRuleOptionID(id).ok()) return std::nullopt;
    return "Unable to determine sudo rule option ID \"" + id + "\": expected <rule>/sro/<option>";
  });
  return r;
}

}  // namespace quillmoss::legacyipa
