// freeipa_sudo_rule_option: one option of a sudo rule that another resource
// (or someone outside Terraform) owns (sudorule_add_option,
// sudorule_show, sudorule_remove_option).
#include "brackenfold/freeipa/sudo_rule_option.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/lower_cased_name.h"
#include "freeipa/membership_id.h"
#include "freeipa/client.h"
#include "freeipa/value_claims.h"
#include "freeipa/value_ownership.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

struct SudoRuleOptionModel {
  fw::String Id;
  fw::String Name;
  fw::String Option;

  static constexpr auto Fields() {
    using M = SudoRuleOptionModel;
    return std::array{fw::Field<M>{"id", &M::Id}, fw::Field<M>{"name", &M::Name},
                      fw::Field<M>{"option", &M::Option}};
  }
};

constexpr std::string_view kOptionCode = "sro";
// Options such as secure_path=/usr/bin:/bin hold "/".
constexpr std::array<freeipa::MemberCode, 1> kCodes{{{kOptionCode, true}}};
// Where the private state of a destroy that failed says that nothing of
// the option is this resource's any more: it went for certain, or another
// resource of that apply claimed it. The next refresh drops the object; the
// state's "option" is null then too, for a plan without a refresh.
constexpr std::string_view kReleasedKey = "released";

constexpr freeipa::MembershipIdForm kIdForm{"unable to determine sudo rule option ID ", "sudo rule name", kCodes,
                                              "option"};

class SudoRuleOptionResource final : public ClientResource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_sudo_rule_option";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    resp.schema.markdown_description = "FreeIPA Sudo rule option resource";
    resp.schema.attributes = {
        ResourceIdAttribute(),
        // The rule as FreeIPA finds it, without case: a respelling names the
        // same rule and changes nothing on it.
        fw::Attribute::String("name").Required().MarkdownDescription("Sudo rule name").PlanModifiers(
            {RequiresReplaceUnlessSameIgnoringCase()}),
        fw::Attribute::String("option")
            .Required()
            .MarkdownDescription("Sudo option to add to the sudo rule.")
            .PlanModifiers({fw::RequiresReplace()}),
    };
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    SudoRuleOptionModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    const std::string& rule = plan.Name.ValueString();
    const std::string& option = plan.Option.ValueString();
    freeipa::SudoruleAddOptionArgs args{.Cn = rule, .Ipasudoopt = {option}};
    plan.Id = fw::String::Known(freeipa::ComposeMembershipID(rule, kOptionCode, option));
    // Claimed, so that another option resource of the rule giving it up in
    // this apply leaves it on the rule.
    freeipa::ClaimForAdd claim(claims(), freeipa::kSudoOptionRelation, rule, {option});
    // Shown first: an option the rule holds already is the resource's
    // without an add. So an add whose answer is lost is one of an option
    // that was absent, and the next apply's destroy of its tainted state
    // never takes off an option that was there before (an administrator's).
    freeipa::SudoruleShowArgs show_args{.Cn = rule};
    freeipa::SudoruleShowOptionalArgs show_opt{.All = true};
    auto shown = client().SudoruleShow(&show_args, &show_opt);
    if (!shown.ok() && !IsNotFound(shown.status())) {
      AddClientError(resp.diagnostics, "Error creating freeipa sudo rule option: " + shown.status().ToString());
      return;
    }
    const auto& options = shown.ok() ? shown->Result.Ipasudoopt : std::nullopt;
    const bool held_before = options && std::find(options->begin(), options->end(), option) != options->end();
    // Found on the rule, the option binds this resource from here on.
    claim.Shown(held_before ? std::vector<std::string>{option} : std::vector<std::string>{});
    decltype(client().SudoruleAddOption(&args)) res{std::in_place};  // nothing sent: as good as held
    if (!held_before) res = client().SudoruleAddOption(&args);
    // FreeIPA refuses an option the rule already holds (DuplicateEntry):
    // it is there, as the create wants it. Another refusal (no such rule)
    // goes into the diagnostic.
    const bool held = held_before || freeipa::HasErrorCode(res.status(), freeipa::kDuplicateEntryCode);
    claim.Settle(res.status(), held);
    if (held) {
      ctx.log().Debug("[DEBUG] Sudo rule " + rule + " holds option " + option + " already");
    } else if (!res.ok()) {
      AddClientError(resp.diagnostics, "Error creating freeipa sudo rule option: " + res.status().ToString());
      KeepIfMayHaveRun(res.status(), plan, resp);
      return;
    }
    ctx.log().Debug("[DEBUG] Create freeipa sudo rule option returned " + ResultText(res));
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    SudoRuleOptionModel state;
    auto id = LoadId(req.state, &state, resp.diagnostics);
    if (!id) return;

    // A destroy that failed after the option went, or went to another
    // resource, left nothing of it to this one.
    if (req.private_state.GetKey(kReleasedKey)) {
      ctx.log().Debug("[DEBUG] Sudo rule option released by a failed destroy");
      resp.state.RemoveResource();
      return;
    }
    freeipa::SudoruleShowArgs args{.Cn = id->parent};
    freeipa::SudoruleShowOptionalArgs opt{.All = true};
    auto res = client().SudoruleShow(&args, &opt);
    if (!res.ok()) {
      if (IsNotFound(res.status())) {
        ctx.log().Debug("[DEBUG] Sudo rule not found");
        resp.state.RemoveResource();
        return;
      }
      AddClientError(resp.diagnostics, "Error reading freeipa sudo rule: " + res.status().ToString());
      return;
    }
    ctx.log().Debug("[DEBUG] Read freeipa sudo rule option " + ResultText(res));
    const auto& options = res->Result.Ipasudoopt;
    if (!options || std::find(options->begin(), options->end(), id->member) == options->end()) {
      ctx.log().Debug("[DEBUG] Sudo rule option does not exist");
      resp.state.RemoveResource();
      return;
    }
    // After an import only "id" is known; both attributes force
    // replacement, so they must match the configuration's from here on.
    if (state.Name.IsNull()) state.Name = fw::String::Known(id->parent);
    if (state.Option.IsNull()) state.Option = fw::String::Known(id->member);
    resp.diagnostics.append(resp.state.Set(state));
  }

  // Both attributes force replacement: nothing reaches the server here.
  void Update(const fw::Context&, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    SudoRuleOptionModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (!Load(req.state, &state, resp.diagnostics)) return;
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    SudoRuleOptionModel state;
    auto id = LoadId(req.state, &state, resp.diagnostics);
    if (!id) return;

    std::unique_lock<std::mutex> hold;
    if (claims()) {
      hold = claims()->HoldParent(freeipa::kSudoOptionRelation, id->parent);
      const freeipa::ClaimOn claim = freeipa::ClaimOf(claims().get(), freeipa::kSudoOptionRelation, id->parent, id->member);
      // Claimed only by a resource that failed without recording it: left
      // on the rule, and still this one's.
      if (claim == freeipa::ClaimOn::kStranded) {
        AddClientError(resp.diagnostics, "Error delete freeipa sudo rule option: " +
                                             freeipa::StrandedValues(id->parent, {id->member}));
        return;
      }
      if (claim == freeipa::ClaimOn::kStands) {
        ctx.log().Debug("[DEBUG] Sudo rule option " + id->member + " was added to " + id->parent +
                        " by another resource in this run: left on it");
        return;
      }
    }
    // A destroy that failed after the option went, or went to another
    // resource, left nothing of it to this one.
    if (req.private_state.GetKey(kReleasedKey)) return;
    freeipa::SudoruleRemoveOptionArgs args{.Cn = id->parent, .Ipasudoopt = {id->member}};
    auto res = client().SudoruleRemoveOption(&args);
    // The option already taken off the rule is as gone as the rule itself.
    if (IsAttrValueNotFound(res.status())) {
      ctx.log().Debug("[DEBUG] Sudo rule option does not exist");
      return;
    }
    if (DeleteSucceeded(res.status(), "Error delete freeipa sudo rule option: " + res.status().ToString(),
                        resp.diagnostics)) {
      return;
    }
    freeipa::ValueObject object{claims(), freeipa::kSudoOptionRelation, id->parent,
                                [&]() -> freeipa::Result<std::set<std::string>> {
                                  freeipa::SudoruleShowArgs show_args{.Cn = id->parent};
                                  freeipa::SudoruleShowOptionalArgs show_opt{.All = true};
                                  auto shown = client().SudoruleShow(&show_args, &show_opt);
                                  if (!shown.ok()) {
                                    if (IsNotFound(shown.status())) return std::set<std::string>{};
                                    return shown.status();
                                  }
                                  const Texts options = shown->Result.Ipasudoopt.value_or(Texts{});
                                  return std::set<std::string>(options.begin(), options.end());
                                },
                                [&](const std::vector<std::string>&) {
                                  freeipa::SudoruleRemoveOptionArgs again{.Cn = id->parent, .Ipasudoopt = {id->member}};
                                  return client().SudoruleRemoveOption(&again).status();
                                }};
    if (freeipa::OwnedAfterRemoval(object, {id->member}, res.status()).empty()) {
      resp.diagnostics.append(resp.private_state.SetKey(kReleasedKey, "true"));
      // The state says so too: a plan that keeps the option, with or
      // without a refresh, replaces it and puts the option back.
      state.Option = fw::String::Null();
      resp.diagnostics.append(resp.state.Set(state));
    }
  }

 private:
  // The prior state and the rule and option its "id" names.
  std::optional<freeipa::MembershipIdParts> LoadId(const fw::Data& state, SudoRuleOptionModel* model, tf::Diagnostics& diags) const {
    if (!Load(state, model, diags)) return std::nullopt;
    auto id = freeipa::ParseMembershipID(model->Id.ValueString(), kIdForm);
    if (!id.ok()) {
      AddClientError(diags, "Error parsing ID of freeipa_sudo_rule_option: " + id.status().ToString());
      return std::nullopt;
    }
    return std::move(*id);
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewSudoRuleOptionResource() { return std::make_unique<SudoRuleOptionResource>(); }

}  // namespace brackenfold
