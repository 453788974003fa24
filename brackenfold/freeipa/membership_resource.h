// The resource every membership type is: one class, its behaviour set by
// the type's descriptor.
#pragma once

#include <algorithm>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/membership.h"
#include "brackenfold/freeipa/membership_keys.h"
#include "brackenfold/freeipa/membership_model.h"
#include "freeipa/held_forms.h"
#include "freeipa/member_names.h"
#include "freeipa/membership_id.h"
#include "freeipa/value_claims.h"
#include "freeipa/value_ownership.h"

namespace brackenfold::membership_detail {

class MembershipResource final : public ClientResource {
 public:
  explicit MembershipResource(MembershipType type)
      : type_(std::move(type)),
        fields_(FieldsOf(type_)),
        id_lead_("unable to determine " + std::string(type_.texts.id_what) + " ID ") {
    for (const auto& k : type_.kinds) {
      codes_.push_back({k.code, freeipa::MemberNameMayHoldSlash(k.ipa_kind), false});
    }
    codes_.push_back({type_.list_code, true, true});
  }

  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + std::string(type_.suffix);
  }
  void Configure(const fw::Context& ctx, const fw::ConfigureRequest& req, fw::ConfigureResponse& resp) override {
    ClientResource::Configure(ctx, req, resp);
    if (const auto* data = std::any_cast<ResourceData>(&req.provider_data)) claims_ = data->claims;
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override;
  std::vector<fw::ConfigValidatorPtr> ConfigValidators(const fw::Context&) override;
  void ValidateConfig(const fw::Context&, const fw::ValidateConfigRequest& req,
                      fw::ValidateConfigResponse& resp) override {
    MembershipModel config;
    resp.diagnostics.append(req.config.Get(fields_, &config));
    if (resp.diagnostics.has_error()) return;
    if (auto attribute = EmptyMember(type_, config)) {
      resp.diagnostics.add_error("Invalid Attribute Value", EmptyMemberError(*attribute));
    }
    for (const auto& [attribute, why] : MembersRefused(type_, config)) {
      resp.diagnostics.add_attribute_error(tf::Path::Root(attribute), "Invalid Attribute Value", why);
    }
  }
  // A single host member respelled between its short and its full name is
  // replaced only when FreeIPA finds another host for the short name.
  void ModifyPlan(const fw::Context& ctx, const fw::ModifyPlanRequest& req, fw::ModifyPlanResponse& resp) override;
  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override;
  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override;
  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override;
  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override;

  // A malformed identifier fails the import itself, before anything is sent.
  void ImportState(const fw::Context& ctx, const fw::ImportStateRequest& req,
                   fw::ImportStateResponse& resp) override {
    auto parsed = Parse(req.id);
    if (!parsed.ok()) {
      resp.diagnostics.add_error("Unexpected Import Identifier", parsed.status().ToString());
      return;
    }
    ClientResource::ImportState(ctx, req, resp);
  }

 private:
  freeipa::Result<freeipa::MembershipIdParts> Parse(const std::string& id) const {
    return freeipa::ParseMembershipID(id, {id_lead_, type_.texts.parent_what, codes_});
  }
  // Whether a failed destroy released the single member of kind k: the
  // state keeps its identifier and names no member (an import's state has
  // no name yet either, and is no such state).
  static bool Released(const MembershipModel& m, size_t k) { return !m.Name.IsNull() && m.Single(k).IsNull(); }
  // The kind row whose single-member code this is.
  std::optional<size_t> SingleKind(const std::string& code) const {
    for (size_t i = 0; i < type_.kinds.size(); ++i) {
      if (type_.kinds[i].code == code) return i;
    }
    return std::nullopt;
  }
  std::string Error(std::string_view prefix, const std::string& cause) const {
    return std::string(prefix) + ": " + cause;
  }
  // A read, parse or delete error: the types whose texts name the
  // identifier (or parent) get it before the cause; the others' causes
  // already name it.
  std::string ErrorOn(std::string_view prefix, const std::string& id, const std::string& cause) const {
    if (!type_.texts.errors_name_the_id) return Error(prefix, cause);
    return std::string(prefix) + " " + id + ": " + cause;
  }
  // Members of a kind with an exact-text hint that the parent does not hold
  // under their text: taken off again, each with an error. Returns them by
  // kind; nullopt when the parent could not be shown.
  std::optional<std::vector<Texts>> TakeOffMistyped(const fw::Context& ctx, NameKeys& keys, const std::string& parent,
                                                    const MemberLists& added, tf::Diagnostics& diags) const;
  // One value to take off a parent that keeps external values: of kind i,
  // for the configured name `name`.
  // `spelling_kept`: the name leaves this resource and the value is not one
  // this resource stored for it, so a membership of the same apply that
  // names it too (a replacement created first) keeps it: an
  // administrator's value beside a name still configured stays.
  // `name_kept`: the configuration keeps the name (the value is one this
  // resource stored for it before it came to stand for another); where no
  // request reaches the value, it stays the resource's without an error.
  struct ValueRemoval {
    size_t kind;
    freeipa::NameValue value;
    std::string name;
    bool spelling_kept = true;
    bool name_kept = false;  // this resource's configuration keeps the name
  };
  // Adds `members` to `parent`: per kind, what was asked less what FreeIPA
  // refused, with the refusals as an error; nothing when FreeIPA refused the
  // command. A command that got no answer may have added every member it
  // sent: they count as added (`unanswered`) until one show settles them
  // (SettleOwnership). Each value sent is recorded in `ownership`, where
  // given.
  struct AddOutcome {
    MemberLists added;
    bool refused = false;
    bool unanswered = false;
  };
  // After an update's removals: keeps in `model` only the members the
  // parent still holds, with an error naming those it lost that the
  // configuration keeps (those the update takes out are where it wants
  // them, however they left).
  void DropLost(NameKeys& keys, const std::string& parent, MembershipModel& model,
                const std::vector<ListChange>& changes, tf::Diagnostics& diags) const;
  // An update's add of `add`, recorded in `changes`: whether every member
  // went in as asked, and whether the answer was lost.
  struct AddsSent {
    bool all = false;
    bool unanswered = false;
  };
  AddsSent SendAdds(const fw::Context& ctx, NameKeys& keys, const std::string& parent, const MemberLists& add,
                    std::vector<ListChange>& changes, tf::Diagnostics& diags,
                    freeipa::ValueOwnership* ownership = nullptr) const;
  // An update's removal of `remove`, recorded in `changes`; on a parent
  // that keeps external values, of the values `values` (shown as `before`)
  // on behalf of the names of `remove`. With
  // `last_member_waits`, FreeIPA refusing to take a protected group's last
  // member off is returned without an error, for the adds to go first.
  enum class RemovalSent { kDone, kFailed, kLastMember };
  RemovalSent SendRemovals(const fw::Context& ctx, NameKeys& keys, const std::string& parent,
                           const MemberLists& remove, std::vector<ListChange>& changes, bool last_member_waits,
                           tf::Diagnostics& diags, freeipa::ValueOwnership* ownership,
                           const std::vector<ValueRemoval>* values = nullptr, const MemberLists* before = nullptr,
                           const std::set<std::string>* own = nullptr) const;
  // Whether `add` names a short host name that finds several hosts and has
  // no record of which it stood for: FreeIPA refuses it, so the update
  // fails with its answer before anything is sent, rather than take off
  // what it replaces first.
  bool RefusesSeveral(NameKeys& keys, const MemberLists& add, tf::Diagnostics& diags) const;
  // The prefix of an update's add failure.
  std::string_view UpdateAddError() const {
    return type_.texts.update_add_error.empty() ? type_.texts.create_error : type_.texts.update_add_error;
  }
  // The direction of an update that both adds and removes (MembershipType).
  freeipa::Result<Narrowing> NarrowingOf(const std::string& parent) const {
    if (!type_.narrowing_of) return type_.narrowing;
    return type_.narrowing_of(client(), parent);
  }
  // The external values of kind i in a show (MembershipCommands::show).
  std::optional<Texts> ExternalOf(const MemberLists& held, size_t i) const {
    const size_t at = type_.kinds.size() + i;
    return at < held.size() ? held[at] : std::nullopt;
  }
  // What the show lists of kind i, its external values aside: they come
  // last (MembershipCommands::show), and may spell a member's name too.
  Texts MembersHeld(const MemberLists& held, size_t i) const {
    if (i >= held.size() || !held[i]) return {};
    const size_t external = std::min(ExternalOf(held, i).value_or(Texts{}).size(), held[i]->size());
    return Texts(held[i]->begin(), held[i]->end() - static_cast<std::ptrdiff_t>(external));
  }
  // The parent's attribute for external values of kind i; empty for none.
  std::string_view ExternalAttribute(size_t i) const { return ListOf(i).external_attribute; }
  freeipa::NameList ListOf(size_t i) const { return NameListOf(type_, i); }
  // What the show `held` holds of kind i.
  freeipa::HeldList HeldOf(const MemberLists& held, size_t i) const {
    return {MembersHeld(held, i), ExternalOf(held, i).value_or(Texts{})};
  }
  // Whether the show `held` holds what `name` of kind i (configured in
  // `attribute`) stands for.
  bool HoldsName(NameKeys& keys, std::string_view attribute, const MemberLists& held, size_t i,
                 const std::string& name) const {
    return keys.Holds(attribute, ListOf(i), name, HeldOf(held, i));
  }
  // The attribute a name of kind i is configured in: the list, or the
  // single attribute.
  std::string_view AttributeOf(size_t i, bool single) const {
    return single ? type_.kinds[i].single : type_.kinds[i].list;
  }
  // By kind, the members of `members` the parent holds already (what each
  // stands for); none when the parent is not there.
  freeipa::Result<std::vector<Texts>> HeldBefore(NameKeys& keys, const std::string& parent, const MemberLists& members,
                                                 bool single) const;
  // Sends only the members the parent lacks (HeldBefore); those it holds
  // count as added. Two names that stand for one value send it once. A
  // command without an answer counts only those it sent.
  std::optional<AddOutcome> AddMembers(const fw::Context& ctx, NameKeys& keys, std::string_view error,
                                       const std::string& parent, const MemberLists& members, tf::Diagnostics& diags,
                                       bool single = false, freeipa::ValueOwnership* ownership = nullptr) const;
  // Removes `members` from `parent`, less those another membership of the
  // parent claimed in this process (returned by kind in `left`: they stay
  // on the parent and leave this resource's state). Nothing left to send
  // is an outcome with nothing completed. `still` holds by kind the names
  // the parent keeps after the removal in a form that was to go: they were
  // not removed. A parent that keeps external values removes by value
  // (RemoveValues).
  struct RemoveOutcome {
    freeipa::Result<MemberCommandOutcome> sent;
    std::vector<Texts> left;
    std::vector<Texts> still;
    // Values no request reaches while a member of their name stays
    // (described): nothing was sent for them. `kept_unreachable`: those of
    // a name another membership took up, which are no error (none is
    // listed for a name this resource keeps).
    Texts unreachable;
    Texts kept_unreachable{};
    // By kind, names left on the parent for a membership that claimed them
    // and failed without recording them: kept, and an error.
    std::vector<Texts> stranded{};
  };
  // Each value's write is recorded in `ownership`, where given: what
  // another membership claimed is given up, the rest removed as the
  // command ended.
  RemoveOutcome RemoveMembers(const fw::Context& ctx, NameKeys& keys, const std::string& parent,
                              const MemberLists& members, freeipa::ValueOwnership* ownership = nullptr) const;
  // Takes `removals` off `parent`, shown as `before`: each value left where
  // another membership claimed it in this run; members first, then external
  // values, each by what reaches it as stored; the parent shown again
  // after. `left` and `still` name the configured names, by kind.
  // `own`: what this operation claimed for the adds that follow, which a
  // remove may name while the parent does not hold it yet. A value no
  // request reaches whose name the configuration keeps is left without an
  // error: it stays the resource's and goes once its member goes.
  RemoveOutcome RemoveValues(const fw::Context& ctx, NameKeys& keys, const std::string& parent,
                             const std::vector<ValueRemoval>& removals, const MemberLists& before,
                             const std::set<std::string>* own = nullptr,
                             freeipa::ValueOwnership* ownership = nullptr) const;
  // Whether another membership of `parent` claimed `key` in this apply.
  bool ClaimedByOthers(const std::string& parent, const std::string& key) const {
    return claims_ && claims_->Claimed(type_.suffix, parent, key);
  }
  // Whether the claims of `key` are only those of memberships that failed
  // without recording the value: it is left on the parent, and kept.
  bool StrandedByOthers(const std::string& parent, const std::string& key) const {
    return claims_ && claims_->Stranded(type_.suffix, parent, key);
  }
  // Whether another membership's claim of `key` stands: the value is given
  // up to it.
  bool GivenUpTo(const std::string& parent, const std::string& key) const {
    return ClaimedByOthers(parent, key) && !StrandedByOthers(parent, key);
  }
  // Whether `r` is left to another membership (its value claimed, or its
  // name's spelling where that keeps it), and whether only stranded claims
  // leave it there (kept, then).
  enum class Left { kNo, kGivenUp, kStranded };
  Left LeftToOthers(const std::string& parent, const ValueRemoval& r) const {
    const std::string spelling = freeipa::SpellingClaim(ListOf(r.kind), r.name);
    const std::string value = r.value.Claim(ListOf(r.kind));
    const bool by_spelling = r.spelling_kept && ClaimedByOthers(parent, spelling);
    const bool by_value = ClaimedByOthers(parent, value);
    if (!by_spelling && !by_value) return Left::kNo;
    const bool stranded = (!by_spelling || StrandedByOthers(parent, spelling)) &&
                          (!by_value || StrandedByOthers(parent, value));
    return stranded ? Left::kStranded : Left::kGivenUp;
  }
  // The operation's values, one list per kind (freeipa::ValueOwnership).
  freeipa::ValueOwnership NewOwnership() const {
    std::vector<freeipa::NameList> lists;
    for (size_t i = 0; i < type_.kinds.size(); ++i) lists.push_back(ListOf(i));
    return freeipa::ValueOwnership(std::move(lists));
  }
  // The value a name of kind i stands for as a member of a parent that
  // keeps no external values.
  freeipa::NameValue MemberValue(NameKeys& keys, size_t i, const std::string& name) const {
    return freeipa::NameValue::Member(type_.kinds[i].ipa_kind, keys(type_.kinds[i], name));
  }
  // After a removal of `parent`'s values whose reply was lost, under the
  // hold of those values: one show settles them, and those it finds still
  // held that no other membership claims are removed once more by
  // `resend`, whose end `ownership` records.
  void ResendRemovals(const std::string& parent, freeipa::ValueOwnership& ownership,
                      const std::function<freeipa::Status(const std::vector<freeipa::ListedValue>&, const MemberLists&)>& resend) const;
  // A membership that failed keeps what it claimed and found held only
  // where a giver relied on the claim; the other claims are withdrawn.
  void KeepRelied(const std::string& parent, freeipa::ValueOwnership& ownership) const;
  // Settles `ownership` after an operation's writes (KeepRelied first): one show of `parent`
  // where a reply was lost (none: `shown`, a show made anyway), then what
  // another membership claims by now is given up.
  void SettleOwnership(const std::string& parent, freeipa::ValueOwnership& ownership,
                       const MemberLists* shown = nullptr) const;
  // The names of `names` (kind i, configured in `attribute`) whose value
  // the resource still owns. A name on its way out one of whose forms in
  // `removals` is no longer the resource's is not: a name in the state
  // stands for every form of it the parent holds, and the next operation
  // would take that form off. Its forms still owned go to leftover_forms.
  Texts OwnedNames(NameKeys& keys, const freeipa::ValueOwnership& ownership, size_t i, std::string_view attribute,
                   const Texts& names, const std::vector<ValueRemoval>& removals = {}) const;
  // What a delete takes off a parent that keeps external values: every
  // form `before` shows for the state's names, each value the record keeps
  // that the parent holds, and what a refresh found left (`leftover`).
  std::vector<ValueRemoval> FormsToDelete(NameKeys& keys, const MemberLists& names, const MemberLists& before,
                                          bool single, const fw::List& leftover) const;
  // A refresh of a parent that keeps external values: whether `held`
  // holds a form of `name` of kind i (configured in `attribute`) other than
  // what it stands for, which it then adds to `leftover`, described. Such a
  // name stays in sight: the next apply settles it. Nothing for other
  // parents.
  bool FormsLeft(NameKeys& keys, std::string_view attribute, const MemberLists& held, size_t i,
                 const std::string& name, Texts& leftover) const;
  // An entry of the state's leftover_forms, read back: the kind (the first
  // whose list keeps such values) and the value.
  std::optional<std::pair<size_t, freeipa::NameValue>> LeftoverValue(const std::string& text) const {
    for (size_t i = 0; i < type_.kinds.size(); ++i) {
      if (auto value = freeipa::NameValue::FromDescribed(ListOf(i), text)) return std::pair{i, *value};
    }
    return std::nullopt;
  }
  // For a name `held` holds: the value the record says this resource
  // stored for it, where that is another value the parent still holds (an
  // external value the name stood for before the directory gained its
  // object). The record keeps it until an apply takes it off; it is added
  // to `leftover` where a request can reach it now, else to `unreachable`.
  void StaleOf(NameKeys& keys, std::string_view attribute, const MemberLists& held, size_t i, const std::string& name,
               Texts& leftover, Texts& unreachable) const;
  // Whether `value` of kind i is an external value of the spelling of a
  // name the state holds as what it stands for, and not one the resource
  // stored for it: an administrator's value beside a configured name,
  // which the update keeps.
  bool BesideAHeldName(NameKeys& keys, const MembershipModel& state, const MemberLists& held, size_t i,
                       const freeipa::NameValue& value) const;
  // At plan: keeps listed in `plan`'s leftover_forms what the update will
  // keep, an administrator's external value of the spelling of a name the
  // configuration keeps (not one this resource stored for it), so that the
  // plan shows only what the update takes off; whether it kept any.
  bool KeepsBesideConfiguredNames(const fw::PrivateState& private_state, const MembershipModel& state,
                                  MembershipModel& plan) const;
  // An update or destroy of a parent that keeps external values stopped
  // before it could tell values apart (its show or a lookup failed): a
  // name of `leaving` (by kind) whose spelling another membership claims
  // was given up to it, whatever was sent. Takes such names out of
  // `model` and writes the record (what this resource stored for them
  // stays recorded, to go, unless claimed too); whether it gave any up.
  bool GiveUpClaimedNames(MembershipModel& model, const std::vector<Texts>& leaving, NameKeys& keys,
                          fw::PrivateState& record) const;
  // The update of a parent that keeps external values (Update).
  void UpdateValues(const fw::Context& ctx, const MembershipModel& state, MembershipModel& plan,
                    fw::UpdateResponse& resp, NameKeys& keys) const;
  void LeftOn(const fw::Context& ctx, const std::string& name, const std::string& parent) const {
    ctx.log().Debug("[DEBUG] " + std::string(type_.texts.log_noun) + " member " + name + " was added to " + parent +
                    " by another membership in this run: left on it");
  }
  // A failed host lookup as the operation's error; false when there was one.
  bool KeysLookedUp(const NameKeys& keys, tf::Diagnostics& diags) const {
    if (keys.status().ok()) return true;
    AddClientError(diags, Error("Error looking up freeipa " + std::string(type_.texts.log_noun) + " members",
                                keys.status().ToString()));
    return false;
  }

  MembershipType type_;
  Fields fields_;
  std::vector<freeipa::MemberCode> codes_;
  std::string id_lead_;  // "unable to determine user membership ID "
  std::shared_ptr<freeipa::MemberClaims> claims_;  // none: claims nothing (a client handed over alone)
};

}  // namespace brackenfold::membership_detail
