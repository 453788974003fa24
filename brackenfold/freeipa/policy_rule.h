// The HBAC policy and the sudo rule are twins: a named rule with a
// description, an enabled flag that only the enable and disable commands
// change, categories FreeIPA clears with "", and members that other types
// manage. One resource and one data source serve both; a type is a Rule:
//
//   struct HbacRule {
//     using Model = HbacPolicyModel;          // RuleModel + its categories, Fields() from RuleRows
//     using DataModel = HbacPolicyDataModel;  // extends Model
//     static constexpr RuleCommands kCommands{&freeipa::Client::HbacruleAdd, ...};
//     static constexpr RuleTexts kTexts{"_hbac_policy", "hbac policy", "Hbac policy not found", "HBAC rule"};
//     static constexpr std::array<RuleCategory, 3> kCategories{...};  // {"usercategory", "User"}, ...
//     static fw::Schema ResourceSchema();
//     static fw::Schema DataSourceSchema();
//     static std::vector<Binding<DataModel, NoRecord, NoRecord, Entity>> DataSourceFields();
//   };
//   std::unique_ptr<fw::Resource> NewHbacPolicyResource() { return NewRuleResource<HbacRule>(); }
//
// The model's table binds "enabled" to the add argument only (no modify
// argument), so a modify never carries it, and the name with
// RefreshRule::kWhenNull, so the read after an import names the rule.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "brackenfold/freeipa/attribute_binding.h"
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "freeipa/add_if_absent.h"
#include "freeipa/client.h"
#include "plugin/framework/data_source.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/schema.h"

namespace brackenfold {

// The rule's six commands, as members of the client.
template <class Add, class Show, class Mod, class Enable, class Disable, class Del>
struct RuleCommands {
  Add add;
  Show show;
  Mod mod;
  Enable enable;
  Disable disable;
  Del del;
};
template <class... C>
RuleCommands(C...) -> RuleCommands<C...>;

struct RuleTexts {
  std::string_view suffix;     // "_sudo_rule"
  std::string_view what;       // "sudo rule": "Error creating freeipa sudo rule: <cause>"
  std::string_view not_found;  // "Sudo rule not found", logged when a read finds the rule gone
  std::string_view ipa_object;  // "sudo rule", as FreeIPA's own messages name it
};

// What both rules' models hold; a type adds its own categories.
struct RuleModel {
  fw::String Id;
  fw::String Name;
  fw::String Description;
  fw::Bool Enabled;
  fw::String UserCategory;
  fw::String HostCategory;
};

namespace rule_detail {
template <class B, size_t N, size_t K, size_t... I, size_t... J>
constexpr std::array<B, N + K> Join(const std::array<B, N>& a, const std::array<B, K>& b, std::index_sequence<I...>,
                                    std::index_sequence<J...>) {
  return {a[I]..., b[J]...};
}
}  // namespace rule_detail

// A rule model's table: the rows of RuleModel's members, which both rules'
// records name alike, then `own`.
template <class M, class A, class O, class E, size_t N>
constexpr auto RuleRows(const std::array<Binding<M, A, O, E>, N>& own) {
  using B = Binding<M, A, O, E>;
  const std::array<B, 6> shared{
      B::Plain("id", static_cast<fw::String M::*>(&RuleModel::Id)),
      B::Text("name", &M::Name, nullptr, nullptr, &E::Cn).Refreshed(RefreshRule::kWhenNull),
      B::Text("description", &M::Description, &A::Description, &O::Description, &E::Description),
      // Never null but after an import, where the server's value spares an
      // update. No modify argument: only enable and disable change it.
      B::Bool("enabled", &M::Enabled, &A::Ipaenabledflag, nullptr, &E::Ipaenabledflag)
          .Refreshed(RefreshRule::kAlways),
      B::Text("usercategory", &M::UserCategory, &A::Usercategory, &O::Usercategory, &E::Usercategory),
      B::Text("hostcategory", &M::HostCategory, &A::Hostcategory, &O::Hostcategory, &E::Hostcategory),
  };
  return rule_detail::Join(shared, own, std::make_index_sequence<6>{}, std::make_index_sequence<N>{});
}

// A category: its key and the word its description starts with, as in
// "User category the sudo rule is applied to (allowed value: all)".
struct RuleCategory {
  std::string_view key;
  std::string_view label;
};

// "id", "name", "description" and "enabled" (true unless configured
// otherwise), then the categories as optional texts; `what` is
// "sudo rule", `description` the description's own text.
std::vector<fw::Attribute> RuleResourceAttributes(std::string_view what, std::string_view description,
                                                  std::span<const RuleCategory> categories);
// The data source's "id", "name", "description", "enabled" and categories.
std::vector<fw::Attribute> RuleDataSourceAttributes(std::string_view what, std::span<const RuleCategory> categories);
// A read-only list: "List of <members> member of this <what>."
fw::Attribute RuleListAttribute(std::string_view key, std::string_view members, std::string_view what);
// The member lists both rules show: users, user groups, hosts, host groups.
std::vector<fw::Attribute> RuleMemberAttributes(std::string_view what);

// The data-source model's share of those lists.
struct RuleMemberLists {
  fw::List MemberUser;
  fw::List MemberGroup;
  fw::List MemberHost;
  fw::List MemberHostGroup;
};

// Their rows; both rules' records name the members alike.
template <class D, class E>
std::vector<Binding<D, NoRecord, NoRecord, E>> RuleMemberRows() {
  using B = Binding<D, NoRecord, NoRecord, E>;
  return {
      B::List("member_user", &D::MemberUser, &E::MemberuserUser),
      B::List("member_group", &D::MemberGroup, &E::MemberuserGroup),
      B::List("member_host", &D::MemberHost, &E::MemberhostHost),
      B::List("member_hostgroup", &D::MemberHostGroup, &E::MemberhostHostgroup),
  };
}

template <class T>
void AppendAll(std::vector<T>& to, std::vector<T> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

namespace rule_detail {

// The argument records of a client command.
template <class F>
struct Command;
template <class R, class A, class O>
struct Command<freeipa::Result<R> (freeipa::Client::*)(const A*, const O*) const> {
  using Args = A;
  using Options = O;
};

template <class F>
using ArgsOf = typename Command<std::decay_t<F>>::Args;
template <class F>
using OptionsOf = typename Command<std::decay_t<F>>::Options;

template <class Rule>
class RuleResource final : public ClientResource {
  using M = typename Rule::Model;

 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + std::string(Rule::kTexts.suffix);
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override { resp.schema = Rule::ResourceSchema(); }

  // FreeIPA enables every rule it adds, whatever the add says. A rule
  // configured disabled goes in with no category, which grants nothing while
  // it is live, then is disabled, then takes its categories: no moment, a
  // failure or Ctrl-C between included, grants what the configuration
  // does not.
  void Create(const fw::Context&, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    M plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;
    const bool disabled = plan.Enabled.IsKnown() && !plan.Enabled.ValueBool();
    M held = disabled ? WithoutCategories(plan) : plan;
    auto [args, opt] = Records<decltype(Rule::kCommands.add)>(plan.Name.ValueString());
    FillAdd(M::Fields(), held, opt, resp.diagnostics);
    if (resp.diagnostics.has_error()) return;
    plan.Id = plan.Name;
    held.Id = plan.Name;
    held.Enabled = fw::Bool::Known(true);
    auto [show_args, show_opt] = Records<decltype(Rule::kCommands.show)>(plan.Name.ValueString());
    auto res = freeipa::AddIfAbsent(
        {Rule::kTexts.ipa_object, plan.Name.ValueString()},
        [&] { return (client().*Rule::kCommands.show)(&show_args, &show_opt); },
        [&] { return (client().*Rule::kCommands.add)(&args, &opt); });
    if (!res.ok()) {
      AddClientError(resp.diagnostics, Text("Error creating freeipa ") + res.status().ToString());
      KeepIfMayHaveRun(res.status(), held, resp);
      return;
    }
    if (!disabled) {
      resp.diagnostics.append(resp.state.Set(plan));
      return;
    }
    // Should a later call fail, the rule exists: the state says what it
    // holds, with the error, so Terraform taints it rather than forget it.
    const std::string name = plan.Id.ValueString();
    if (!SetEnabled(name, false, held, resp.diagnostics) || !Modify(name, plan, held, resp.diagnostics)) {
      resp.diagnostics.append(resp.state.Set(held));
      return;
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    M state;
    if (!Load(req.state, &state, resp.diagnostics)) return;
    auto [args, opt] = Records<decltype(Rule::kCommands.show)>(state.Id.ValueString());
    opt.All = true;
    auto res = (client().*Rule::kCommands.show)(&args, &opt);
    if (!res.ok()) {
      if (IsNotFound(res.status())) {
        ctx.log().Debug("[DEBUG] " + std::string(Rule::kTexts.not_found));
        resp.state.RemoveResource();
        return;
      }
      AddClientError(resp.diagnostics, Text("Error reading freeipa ") + res.status().ToString());
      return;
    }
    // Right after an import only "id" is set: the first read takes what the
    // rule holds, then the flag as any read does.
    if (fw::IsImported(req.private_state) && state.Name.IsNull()) {
      AdoptFrom(M::Fields(), res->Result, state, resp.diagnostics);
    }
    RefreshFrom(M::Fields(), res->Result, state, resp.diagnostics, Absent::kCleared);
    if (resp.diagnostics.has_error()) return;
    resp.diagnostics.append(resp.state.Set(state));
  }

  // What narrows what the rule grants goes first, each part sent whatever
  // became of the other: the disable, then a modify that clears the
  // categories taken away. What widens it, or may (a category set, and with
  // it the rest of the modify), goes only once those went through, and the
  // enable last. A failure leaves in the state what the rule holds.
  void Update(const fw::Context&, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    M plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (!Load(req.state, &state, resp.diagnostics)) return;
    if (!plan.Id.IsKnown()) plan.Id = plan.Name;
    const std::string name = plan.Id.ValueString();
    const bool enabling = plan.Enabled != state.Enabled && plan.Enabled.IsTrue();
    const bool disabling = plan.Enabled != state.Enabled && !plan.Enabled.IsTrue();

    M held = state;
    held.Id = plan.Id;
    const M narrowed_to = WithCategories(state, plan, &TakesAway);
    const bool widens = enabling || Differs(plan, narrowed_to) || plan.Name != state.Name;
    bool narrowed = !disabling || SetEnabled(name, false, held, resp.diagnostics);
    narrowed = Modify(name, narrowed_to, held, resp.diagnostics) && narrowed;
    // Only a respelling reaches an update (another name replaces the rule);
    // the identifier keeps naming the rule, which FreeIPA finds without case.
    bool widened = narrowed && Modify(name, plan, held, resp.diagnostics, plan.Name != state.Name);
    widened = widened && (!enabling || SetEnabled(name, true, held, resp.diagnostics));
    if (!widened) {
      if (!narrowed && widens) {
        AddClientError(resp.diagnostics, std::string(Rule::kTexts.what) + " " + name +
                                             ": nothing that widens what it grants was sent after that failure; "
                                             "apply again to send it");
      }
      resp.diagnostics.append(resp.state.Set(held));
      return;
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context&, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    M state;
    if (!Load(req.state, &state, resp.diagnostics)) return;
    ArgsOf<decltype(Rule::kCommands.del)> args;
    args.Cn = {state.Id.ValueString()};
    OptionsOf<decltype(Rule::kCommands.del)> opt;
    auto res = (client().*Rule::kCommands.del)(&args, &opt);
    DeleteSucceeded(res.status(), Text("Error delete freeipa ") + res.status().ToString(), resp.diagnostics);
  }

 private:
  // "<prefix><what>: "
  static std::string Text(std::string_view prefix) {
    return std::string(prefix) + std::string(Rule::kTexts.what) + ": ";
  }

  // A command's records with the rule's name in "cn".
  template <class F>
  static auto Records(const std::string& name) {
    ArgsOf<F> args;
    args.Cn = name;
    return std::pair{args, OptionsOf<F>{}};
  }

  static bool IsCategory(std::string_view key) {
    return std::any_of(Rule::kCategories.begin(), Rule::kCategories.end(),
                       [&](const RuleCategory& c) { return c.key == key; });
  }
  // A category "all" applies the rule to everything of its kind.
  static bool Grants(const fw::String& category) {
    return category.IsKnown() && !category.IsNull() && !category.ValueString().empty();
  }
  static bool TakesAway(const fw::String& held, const fw::String& planned) {
    return Grants(held) && !Grants(planned);
  }
  // `base` with each category for which `pick(base's, from's)` holds taken
  // from `from`.
  static M WithCategories(const M& base, const M& from, bool (*pick)(const fw::String&, const fw::String&)) {
    M out = base;
    for (const auto& row : M::Fields()) {
      if (!IsCategory(row.key)) continue;
      const auto member = std::get<fw::String M::*>(row.member);
      if (pick(base.*member, from.*member)) out.*member = from.*member;
    }
    return out;
  }
  static M WithoutCategories(const M& model) {
    M none = model;
    for (const auto& row : M::Fields()) {
      if (IsCategory(row.key)) none.*std::get<fw::String M::*>(row.member) = fw::String::Null();
    }
    return none;
  }
  // "; FreeIPA holds it disabled, with usercategory \"all\"": what the rule
  // grants by itself, before a call that failed with `failure` (which may
  // have run).
  static std::string Holding(const M& held, const freeipa::Status& failure) {
    std::string out = std::string(freeipa::MayHaveRun(failure) ? "; before it, FreeIPA held it "
                                                               : "; FreeIPA holds it ") +
                      (held.Enabled.IsTrue() ? "enabled" : "disabled");
    std::string categories;
    for (const auto& row : M::Fields()) {
      const auto* member = std::get_if<fw::String M::*>(&row.member);
      if (!IsCategory(row.key) || !member || !Grants(held.**member)) continue;
      categories += (categories.empty() ? "" : ", ") + std::string(row.key) + " \"" +
                    (held.**member).ValueString() + "\"";
    }
    return out + (categories.empty() ? ", with no category" : ", with " + categories);
  }

  static bool Differs(const M& to, const M& held) {
    OptionsOf<decltype(Rule::kCommands.mod)> unsent;
    tf::Diagnostics ignored;
    return FillModify(M::Fields(), to, held, unsent, ignored);
  }

  // Sends what `to` changes from `held` in one modify (and the rename when
  // asked). `held` takes `to` on success, and what `to` sets after a lost
  // answer. False, with the error, when it failed.
  bool Modify(const std::string& name, const M& to, M& held, tf::Diagnostics& diags, bool rename = false) const {
    auto [args, opt] = Records<decltype(Rule::kCommands.mod)>(name);
    tf::Diagnostics fill;
    const bool changed = FillModify(M::Fields(), to, held, opt, fill) || rename;
    diags.append(fill);
    if (fill.has_error()) return false;
    if (rename) opt.Rename = to.Name.ValueString();
    if (changed) {
      auto res = (client().*Rule::kCommands.mod)(&args, &opt);
      const std::string error = Text("Error update freeipa ") + res.status().ToString() + Holding(held, res.status());
      if (!ModifySucceeded(res.status(), error, diags)) {
        if (freeipa::MayHaveRun(res.status())) {
          const fw::Bool enabled = held.Enabled;
          TakeSetValues(M::Fields(), to, held);
          held.Enabled = enabled;
        }
        return false;
      }
    }
    const fw::Bool enabled = held.Enabled;
    held = to;
    held.Enabled = enabled;
    return true;
  }

  // On success `held` takes the flag; false, with the error, when it failed.
  bool SetEnabled(const std::string& name, bool enable, M& held, tf::Diagnostics& diags) const {
    freeipa::Status sent;
    if (enable) {
      auto [args, opt] = Records<decltype(Rule::kCommands.enable)>(name);
      sent = (client().*Rule::kCommands.enable)(&args, &opt).status();
    } else {
      auto [args, opt] = Records<decltype(Rule::kCommands.disable)>(name);
      sent = (client().*Rule::kCommands.disable)(&args, &opt).status();
    }
    if (!sent.ok()) {
      AddClientError(diags, Text(enable ? "Error enabling freeipa " : "Error disabling freeipa ") + sent.ToString() +
                                Holding(held, sent));
      return false;
    }
    held.Enabled = fw::Bool::Known(enable);
    return true;
  }
};

template <class Rule>
class RuleDataSource final : public ClientDataSource {
  using D = typename Rule::DataModel;

 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + std::string(Rule::kTexts.suffix);
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override { resp.schema = Rule::DataSourceSchema(); }

  void Read(const fw::Context& ctx, const fw::ReadDataSourceRequest& req, fw::ReadDataSourceResponse& resp) override {
    const auto fields = Rule::DataSourceFields();
    D data;
    if (!Load(req.config, fields, &data, resp.diagnostics)) return;
    ArgsOf<decltype(Rule::kCommands.show)> args;
    args.Cn = data.Name.ValueString();
    OptionsOf<decltype(Rule::kCommands.show)> opt;
    opt.All = true;
    auto res = (client().*Rule::kCommands.show)(&args, &opt);
    if (!res.ok()) {
      AddClientError(resp.diagnostics, res.status().ToString());
      return;
    }
    FillFrom(fields, res->Result, data, resp.diagnostics);
    if (resp.diagnostics.has_error()) return;
    data.Id = data.Name;
    ctx.log().Debug("[DEBUG] Read freeipa " + std::string(Rule::kTexts.what) + " " + res->Result.Cn);
    resp.diagnostics.append(resp.state.Set(fields, data));
  }
};

}  // namespace rule_detail

template <class Rule>
std::unique_ptr<fw::Resource> NewRuleResource() {
  return std::make_unique<rule_detail::RuleResource<Rule>>();
}

template <class Rule>
std::unique_ptr<fw::DataSource> NewRuleDataSource() {
  return std::make_unique<rule_detail::RuleDataSource<Rule>>();
}

}  // namespace brackenfold
