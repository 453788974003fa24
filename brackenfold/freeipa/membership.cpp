#include "brackenfold/freeipa/membership.h"

#include <algorithm>
#include <any>
#include <mutex>
#include <set>

#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/refresh.h"
#include "freeipa/error_codes.h"
#include "freeipa/member_keys.h"
#include "freeipa/member_names.h"
#include "freeipa/value_claims.h"
#include "freeipa/refused_members.h"
#include "plugin/framework/config_validators.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

// Every membership type's attributes: the kinds' values sit in slots by
// the kind's row.
struct MembershipModel {
  fw::String Id;
  fw::String Name;
  fw::String Identifier;
  fw::String Single0, Single1, Single2;
  fw::List List0, List1, List2;

  fw::String& Single(size_t i) { return i == 0 ? Single0 : i == 1 ? Single1 : Single2; }
  const fw::String& Single(size_t i) const { return i == 0 ? Single0 : i == 1 ? Single1 : Single2; }
  fw::List& List(size_t i) { return i == 0 ? List0 : i == 1 ? List1 : List2; }
  const fw::List& List(size_t i) const { return i == 0 ? List0 : i == 1 ? List1 : List2; }
};

static_assert(kMaxMemberKinds == 3, "one slot per kind in MembershipModel");

using Fields = std::vector<fw::Field<MembershipModel>>;

Fields FieldsOf(const MembershipType& type) {
  using M = MembershipModel;
  constexpr fw::String M::*singles[] = {&M::Single0, &M::Single1, &M::Single2};
  constexpr fw::List M::*lists[] = {&M::List0, &M::List1, &M::List2};
  Fields out{{"id", &M::Id}, {"name", &M::Name}, {"identifier", &M::Identifier}};
  for (size_t i = 0; i < type.kinds.size(); ++i) {
    out.push_back({type.kinds[i].single, singles[i]});
    out.push_back({type.kinds[i].list, lists[i]});
  }
  return out;
}

// Where the private state keeps what each short host name of the state
// stood for when FreeIPA stored it: {"web1": "web1.example.test", "app1":
// "app1"} (an external host kept as given). It lasts as long as the name is
// in the state.
constexpr std::string_view kStoredHostsKey = "stored_host_names";

// The names of one operation keyed as FreeIPA stores them (MemberKeys): a
// short host name by what it stood for when it was stored, else by the
// host the server finds for it now. A lookup that fails is the operation's
// error; the name keys as itself meanwhile.
class NameKeys {
 public:
  NameKeys(const freeipa::Client& client, const fw::PrivateState& stored)
      : keys_([&client](const std::string& name) -> freeipa::Result<std::string> {
          freeipa::HostShowArgs args{.Fqdn = name};
          auto res = client.HostShow(&args);
          if (!res.ok()) return res.status();
          return std::string(res->Result.Fqdn);
        }) {
    if (auto json = stored.GetKey(kStoredHostsKey)) keys_.RememberAll(*json);
  }

  // The name to send for a member the parent holds: a short host name as
  // what it stood for when stored, which FreeIPA finds however many hosts
  // share its label since.
  std::string Stored(const MemberKind& kind, const std::string& name) const {
    if (!freeipa::IsShortHostName(kind.ipa_kind, name)) return name;
    return keys_.StoredAs(name).value_or(name);
  }

  // Keeps in `out` what the short host names of `model` stood for.
  void Keep(const MembershipType& type, const MembershipModel& model, fw::PrivateState& out) const {
    Texts hosts;
    for (size_t i = 0; i < type.kinds.size(); ++i) {
      if (type.kinds[i].ipa_kind != "host") continue;
      for (const auto& name : model.List(i).ValueStrings()) hosts.push_back(name);
      if (model.Single(i).IsKnown() && !model.Single(i).IsNull()) hosts.push_back(model.Single(i).ValueString());
    }
    out.SetKey(kStoredHostsKey, keys_.StoredJson(hosts));
  }

  // A name as configured or sent.
  std::string operator()(const MemberKind& kind, const std::string& name) {
    auto key = keys_.Key(kind.ipa_kind, name);
    if (key.ok()) return *key;
    if (status_.ok()) status_ = key.status();
    return freeipa::MemberNameKey(kind.ipa_kind, name);
  }
  // The key under which this process claims the member.
  std::string Claim(const MemberKind& kind, const std::string& name) {
    return std::string(kind.ipa_kind) + ":" + (*this)(kind, name);
  }
  const freeipa::Status& status() const { return status_; }

 private:
  freeipa::MemberKeys keys_;
  freeipa::Status status_;
};

// Names as a parent lists them, keyed as stored: no lookup.
std::set<std::string> HeldKeys(const MemberKind& kind, const Texts& held) {
  std::set<std::string> out;
  for (const auto& t : held) out.insert(freeipa::MemberNameKey(kind.ipa_kind, t));
  return out;
}

bool HeldBy(NameKeys& keys, const MemberKind& kind, const std::set<std::string>& held, const std::string& name) {
  return held.count(keys(kind, name)) > 0;
}

// Whether configured names `texts` hold `name`: two spellings of one
// member (Alice and alice, web1 and the host it finds) are one.
bool Holds(NameKeys& keys, const MemberKind& kind, const Texts& texts, const std::string& name) {
  const std::string key = keys(kind, name);
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return keys(kind, t) == key; });
}

Texts Without(NameKeys& keys, const MemberKind& kind, const Texts& from, const Texts& drop) {
  Texts out;
  for (const auto& s : from) {
    if (!Holds(keys, kind, drop, s)) out.push_back(s);
  }
  return out;
}

// The state's list less what the server no longer holds, in the state's
// spelling and order; null when nothing is left.
fw::List KeepHeld(NameKeys& keys, const MemberKind& kind, const fw::List& state, const Texts& server) {
  const std::set<std::string> held = HeldKeys(kind, server);
  Texts kept;
  for (const auto& text : state.ValueStrings()) {
    if (HeldBy(keys, kind, held, text)) kept.push_back(text);
  }
  return kept.empty() ? fw::List::Null() : ListValue(kept);
}

// Replacement only when the new value names another object than the prior
// one, as FreeIPA compares them: "Alice" for alice is an update that sends
// nothing.
fw::PlanModifierPtr RequiresReplaceUnlessSame(std::function<bool(const std::string&, const std::string&)> same) {
  const std::string text =
      "If the value of this attribute changes to name another object, Terraform will destroy and recreate the "
      "resource.";
  return fw::RequiresReplaceIf(
      [same = std::move(same)](const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) {
        const bool texts = req.state_value.is_known() && !req.state_value.is_null() && req.plan_value.is_known() &&
                           !req.plan_value.is_null();
        resp.requires_replace = !texts || !same(req.state_value.as_string(), req.plan_value.as_string());
      },
      text, text);
}

// Go's "%v" of a list of texts: [a b].
std::string GoList(const Texts& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? " " : "") + texts[i];
  return out + "]";
}

// The refused members of each kind; the rest of what was sent went in.
// Kinds that FreeIPA reports alike (a group's groups and its external
// members) are told apart by the names sent.
std::vector<Texts> RefusedByKind(NameKeys& keys, const MembershipType& type, const MemberLists& sent,
                                 const MemberCommandOutcome& outcome) {
  std::vector<Texts> out(type.kinds.size());
  const freeipa::SentMemberKey sent_key = [&](const std::string& ipa_kind, const std::string& name) {
    for (const auto& k : type.kinds) {
      if (k.ipa_kind == ipa_kind) return keys(k, name);
    }
    return freeipa::MemberNameKey(ipa_kind, name);
  };
  for (const auto& r : freeipa::RefusedMembers(outcome.failed, outcome.parent, sent_key)) {
    std::optional<size_t> kind;
    for (size_t i = 0; i < type.kinds.size(); ++i) {
      if (type.kinds[i].ipa_kind != r.Kind) continue;
      if (i < sent.size() && sent[i] && Holds(keys, type.kinds[i], *sent[i], r.Name)) {
        kind = i;
        break;
      }
      if (!kind) kind = i;
    }
    if (kind) out[*kind].push_back(r.Name);
  }
  return out;
}

// The attribute that names an empty member; FreeIPA would add nothing for
// it and the identifier would not read back.
std::optional<std::string> EmptyMember(const MembershipType& type, const MembershipModel& m) {
  for (size_t i = 0; i < type.kinds.size(); ++i) {
    const fw::String& single = m.Single(i);
    if (single.IsKnown() && single.ValueString().empty()) return std::string(type.kinds[i].single);
    for (const auto& element : m.List(i).Elements()) {
      if (element.IsKnown() && element.ValueString().empty()) return std::string(type.kinds[i].list);
    }
  }
  return std::nullopt;
}

std::string EmptyMemberError(const std::string& attribute) {
  return "\"" + attribute + "\" names an empty member; FreeIPA has no member without a name";
}

bool AnyRefused(const std::vector<Texts>& refused) {
  return std::any_of(refused.begin(), refused.end(), [](const Texts& t) { return !t.empty(); });
}

// Private state: the names of a kind that its adds stored in an external
// list the kind shares with another; a JSON list under the kind's list
// attribute. They leave it when removed.
std::string StoredExternalKey(const MemberKind& kind) { return "stored_external_" + std::string(kind.list); }

Texts StoredExternal(const fw::PrivateState& priv, const MemberKind& kind) {
  Texts out;
  auto text = priv.GetKey(StoredExternalKey(kind));
  if (!text) return out;
  auto json = freeipa::Json::Parse(*text);
  if (!json.ok() || json->kind() != freeipa::Json::Kind::kArray) return out;
  for (const auto& v : json->as_array()) {
    if (v.kind() == freeipa::Json::Kind::kString) out.push_back(v.as_string());
  }
  return out;
}

void KeepStoredExternal(fw::PrivateState& priv, const MemberKind& kind, const Texts& names, tf::Diagnostics& diags) {
  freeipa::Json::Array list;
  for (const auto& n : names) list.emplace_back(n);
  auto text = freeipa::Json(std::move(list)).Dump();
  diags.append(priv.SetKey(StoredExternalKey(kind), names.empty() || !text.ok() ? std::string() : *text));
}

// One list's change in an update: what is sent, and what the server
// accepted of it.
struct ListChange {
  const MemberKind* kind;
  Texts add, remove;
  Texts added, removed;

  // A name only respelled ("Alice" for alice) is neither added nor removed.
  ListChange(NameKeys& keys, const MemberKind& k, const fw::List& plan, const fw::List& state) : kind(&k) {
    if (plan == state) return;
    add = Without(keys, k, plan.ValueStrings(), state.ValueStrings());
    remove = Without(keys, k, state.ValueStrings(), plan.ValueStrings());
  }

  // The planned list when everything went through; otherwise the planned
  // elements the server holds, then the prior ones it still holds.
  fw::List Result(NameKeys& keys, const fw::List& plan, const fw::List& state) const {
    if (added.size() == add.size() && removed.size() == remove.size()) return plan;
    const Texts prior = state.ValueStrings();
    Texts out;
    for (const auto& t : plan.ValueStrings()) {
      if (Holds(keys, *kind, prior, t) || Holds(keys, *kind, added, t)) out.push_back(t);
    }
    for (const auto& t : prior) {
      if (!Holds(keys, *kind, out, t) && !Holds(keys, *kind, removed, t)) out.push_back(t);
    }
    if (out.empty() && plan.IsNull()) return fw::List::Null();
    return ListValue(out);
  }
};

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
  }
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
  // Adds `members` to `parent`: per kind, what was asked less what FreeIPA
  // refused, with the refusals as an error; nothing when FreeIPA refused the
  // command. A command that got no answer may have added every member: all
  // count as added (`unanswered`), so that the state keeps them and a
  // destroy or the next read settles what the server holds.
  struct AddOutcome {
    MemberLists added;
    bool refused = false;
    bool unanswered = false;
  };
  // After an update's removals: keeps in `model` only the members the
  // parent still holds, with an error naming those it lost.
  void DropLost(NameKeys& keys, const std::string& parent, MembershipModel& model, const fw::PrivateState& priv,
                tf::Diagnostics& diags) const;
  bool SharesExternal(size_t i) const {
    return i < type_.commands.shares_external.size() && type_.commands.shares_external[i];
  }
  // What a show lists of kind i: its own members and, where the kind shares
  // an external list, the names there that its adds stored there.
  std::optional<Texts> HeldOf(NameKeys& keys, const MemberLists& held, size_t i, const fw::PrivateState& priv) const;
  // After an add, by kind that shares an external list: the added names
  // the parent keeps there rather than among its own members. Shows the
  // parent only when there are such names to look for; nullopt when it
  // could not.
  std::optional<std::vector<Texts>> StoredExternally(NameKeys& keys, const std::string& parent,
                                                     const MemberLists& added, tf::Diagnostics& diags) const;
  std::optional<AddOutcome> AddMembers(const fw::Context& ctx, NameKeys& keys, std::string_view error,
                                       const std::string& parent, const MemberLists& members,
                                       tf::Diagnostics& diags) const;
  // Removes `members` from `parent`, less those another membership of the
  // parent claimed in this process (returned by kind in `left`: they stay
  // on the parent and leave this resource's state). Nothing left to send
  // is an outcome with nothing completed.
  struct RemoveOutcome {
    freeipa::Result<MemberCommandOutcome> sent;
    std::vector<Texts> left;
  };
  RemoveOutcome RemoveMembers(const fw::Context& ctx, NameKeys& keys, const std::string& parent,
                              const MemberLists& members) const;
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

void MembershipResource::Schema(const fw::Context&, fw::SchemaResponse& resp) {
  using A = fw::Attribute;
  const auto& t = type_.texts;
  resp.schema.markdown_description = std::string(t.resource_description);
  resp.schema.attributes = {
      ResourceIdAttribute(),
      A::String("name").Required().MarkdownDescription(std::string(t.name_description)).PlanModifiers(
          {RequiresReplaceUnlessSame([](const std::string& a, const std::string& b) {
            return freeipa::SameIgnoringCase(a, b);
          })}),
  };
  for (const auto& k : type_.kinds) {
    const std::string_view kind = k.ipa_kind;
    resp.schema.attributes.push_back(A::String(std::string(k.single))
                                         .Optional()
                                         .DeprecationMessage("use " + std::string(k.list) + " instead")
                                         .MarkdownDescription(std::string(k.single_description))
                                         .PlanModifiers({RequiresReplaceUnlessSame(
                                             [kind](const std::string& a, const std::string& b) {
                                               return freeipa::SameMemberName(kind, a, b);
                                             })}));
  }
  for (const auto& k : type_.kinds) {
    resp.schema.attributes.push_back(
        A::StringList(std::string(k.list)).Optional().MarkdownDescription(std::string(k.list_description)));
  }
  resp.schema.attributes.push_back(A::String("identifier")
                                       .Optional()
                                       .MarkdownDescription(std::string(t.identifier_description))
                                       .PlanModifiers({fw::RequiresReplace()}));
}

// A single-member attribute excludes every other member attribute; the
// lists combine. At least one member attribute, or there is no identifier.
std::vector<fw::ConfigValidatorPtr> MembershipResource::ConfigValidators(const fw::Context&) {
  std::vector<fw::ConfigValidatorPtr> out;
  const auto& kinds = type_.kinds;
  for (size_t i = 0; i < kinds.size(); ++i) {
    for (size_t j = i + 1; j < kinds.size(); ++j) {
      out.push_back(fw::Conflicting({std::string(kinds[i].single), std::string(kinds[j].single)}));
    }
  }
  std::vector<std::string> all;
  for (const auto& single : kinds) {
    all.emplace_back(single.single);
    for (const auto& list : kinds) {
      out.push_back(fw::Conflicting({std::string(single.single), std::string(list.list)}));
    }
  }
  for (const auto& k : kinds) all.emplace_back(k.list);
  out.push_back(fw::AtLeastOneOf(all));
  return out;
}

std::optional<std::vector<Texts>> MembershipResource::TakeOffMistyped(const fw::Context& ctx, NameKeys& keys,
                                                                      const std::string& parent,
                                                                      const MemberLists& added,
                                                                      tf::Diagnostics& diags) const {
  std::vector<Texts> out(type_.kinds.size());
  bool due = false;
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    due = due || (!type_.kinds[i].exact_text_hint.empty() && added[i] && !added[i]->empty());
  }
  if (!due) return out;
  auto held = type_.commands.show(client(), parent);
  if (!held.ok()) {
    AddClientError(diags, Error("Error looking up freeipa " + std::string(type_.texts.log_noun),
                                held.status().ToString()));
    return std::nullopt;
  }
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    const auto& kind = type_.kinds[i];
    if (kind.exact_text_hint.empty() || !added[i]) continue;
    for (const auto& member : *added[i]) {
      if ((*held)[i] && HeldBy(keys, kind, HeldKeys(kind, *(*held)[i]), member)) continue;
      MemberLists one(type_.kinds.size());
      one[i] = Texts{member};
      auto res = type_.commands.remove(client(), parent, one);
      if (!res.ok()) {
        AddClientError(diags, Error("Error deleting invalid freeipa " + std::string(type_.texts.log_noun),
                                    res.status().ToString()));
      }
      ctx.log().Debug("[DEBUG] " + std::string(type_.texts.log_noun) + " member " + member + " not held as sent");
      AddClientError(diags, std::string(kind.exact_text_hint) + member);
      out[i].push_back(member);
    }
  }
  return out;
}

std::optional<MembershipResource::AddOutcome> MembershipResource::AddMembers(const fw::Context& ctx, NameKeys& keys,
                                                                              std::string_view error,
                                                                              const std::string& parent,
                                                                              const MemberLists& members,
                                                                              tf::Diagnostics& diags) const {
  // Claimed before they are sent, so that another membership of the parent
  // giving them up in this apply leaves them on it.
  auto claim_keys = [&](const std::vector<Texts>& names) {
    std::vector<std::string> out;
    for (size_t i = 0; i < names.size() && i < type_.kinds.size(); ++i) {
      for (const auto& name : names[i]) out.push_back(keys.Claim(type_.kinds[i], name));
    }
    return out;
  };
  std::vector<Texts> sent(type_.kinds.size());
  for (size_t i = 0; i < members.size() && i < sent.size(); ++i) sent[i] = members[i].value_or(Texts{});
  if (claims_) claims_->Claim(type_.suffix, parent, claim_keys(sent));
  if (!KeysLookedUp(keys, diags)) {
    if (claims_) claims_->Unclaim(type_.suffix, parent, claim_keys(sent));  // nothing was sent
    return std::nullopt;
  }

  auto res = type_.commands.add(client(), parent, members);
  ctx.log().Debug("[DEBUG] " + Error(error, res.ok() ? res->text : "<nil>"));
  if (!res.ok() && freeipa::HasErrorCode(res.status(), freeipa::kSingleMatchExpectedCode)) {
    // A parent that keeps unknown names looks a refused short name up again
    // after adding the others, and fails when it finds several hosts: what
    // went in is what the parent holds now.
    auto held = type_.commands.show(client(), parent);
    if (!held.ok()) {
      AddClientError(diags, Error(error, res.status().ToString()));
      return std::nullopt;  // unknown: the claims stay, as for a lost answer
    }
    AddOutcome out{MemberLists(type_.kinds.size()), true};
    std::vector<Texts> left_out(type_.kinds.size());
    for (size_t i = 0; i < members.size() && i < type_.kinds.size(); ++i) {
      if (!members[i]) continue;
      const std::set<std::string> server = HeldKeys(type_.kinds[i], (*held)[i].value_or(Texts{}));
      out.added[i].emplace();
      for (const auto& name : *members[i]) {
        (HeldBy(keys, type_.kinds[i], server, name) ? *out.added[i] : left_out[i]).push_back(name);
      }
    }
    if (claims_) claims_->Unclaim(type_.suffix, parent, claim_keys(left_out));
    Texts names;
    for (const auto& l : left_out) names.insert(names.end(), l.begin(), l.end());
    AddClientError(diags, Error(error, res.status().ToString() + "; not added: " + GoList(names)));
    return out;
  }
  if (!res.ok()) {
    // FreeIPA answered, or the request never went out: nothing went in.
    // Without an answer it may have.
    if (claims_ && !freeipa::AddMayHaveRun(res.status())) claims_->Unclaim(type_.suffix, parent, claim_keys(sent));
    AddClientError(diags, Error(error, res.status().ToString()));
    if (freeipa::MayHaveRun(res.status())) return AddOutcome{members, false, true};
    return std::nullopt;
  }
  std::vector<Texts> refused = RefusedByKind(keys, type_, members, *res);
  if (claims_) claims_->Unclaim(type_.suffix, parent, claim_keys(refused));
  AddOutcome out{MemberLists(type_.kinds.size()), AnyRefused(refused)};
  if (out.refused) {
    AddClientError(diags, Error(error, freeipa::OnlyRefused(res->failed, res->parent).Format()));
  }
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i]) out.added[i] = Without(keys, type_.kinds[i], *members[i], refused[i]);
  }
  return out;
}

MembershipResource::RemoveOutcome MembershipResource::RemoveMembers(const fw::Context& ctx, NameKeys& keys,
                                                                    const std::string& parent,
                                                                    const MemberLists& members) const {
  RemoveOutcome out{MemberCommandOutcome{}, std::vector<Texts>(type_.kinds.size())};
  std::vector<std::vector<std::string>> claim_keys(type_.kinds.size());
  std::vector<std::string> all_keys;
  for (size_t i = 0; i < members.size() && i < claim_keys.size(); ++i) {
    for (const auto& name : members[i].value_or(Texts{})) claim_keys[i].push_back(keys.Claim(type_.kinds[i], name));
    all_keys.insert(all_keys.end(), claim_keys[i].begin(), claim_keys[i].end());
  }
  freeipa::MemberClaims::MembersHold hold;
  if (claims_) hold = claims_->HoldMembers(type_.suffix, parent, all_keys);
  MemberLists sent(type_.kinds.size());
  bool left = false, remaining = false;
  for (size_t i = 0; i < members.size() && i < sent.size(); ++i) {
    if (!members[i]) continue;
    sent[i].emplace();
    for (size_t j = 0; j < members[i]->size(); ++j) {
      const std::string& name = (*members[i])[j];
      if (claims_ && claims_->Claimed(type_.suffix, parent, claim_keys[i][j])) {
        ctx.log().Debug("[DEBUG] " + std::string(type_.texts.log_noun) + " member " + name +
                        " was added to " + parent + " by another membership in this run: left on it");
        out.left[i].push_back(name);
        left = true;
        continue;
      }
      sent[i]->push_back(keys.Stored(type_.kinds[i], name));
      remaining = true;
    }
  }
  if (!keys.status().ok()) {
    out.sent = keys.status();
    return out;
  }
  // Sent as asked (an empty list too) unless everything was left.
  if (remaining || !left) out.sent = type_.commands.remove(client(), parent, sent);
  return out;
}

void MembershipResource::Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) {
  MembershipModel plan;
  if (!Load(req.plan, fields_, &plan, resp.diagnostics)) return;
  const auto& t = type_.texts;
  const std::string name = plan.Name.ValueString();
  ctx.log().Debug("[DEBUG] Create " + std::string(t.log_noun) + " " + name);
  if (auto attribute = EmptyMember(type_, plan)) {
    AddClientError(resp.diagnostics, Error(t.create_error, EmptyMemberError(*attribute)));
    return;
  }

  NameKeys keys(client(), req.private_state);
  MemberLists members(type_.kinds.size());
  std::optional<size_t> single;
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    if (plan.Single(i).IsNull()) continue;
    single = i;
    members[i] = Texts{plan.Single(i).ValueString()};
    plan.Id = fw::String::Known(freeipa::ComposeMembershipID(name, type_.kinds[i].code, plan.Single(i).ValueString()));
  }
  bool list_form = false;
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    if (plan.List(i).IsNull()) continue;
    list_form = true;
    members[i] = plan.List(i).ValueStrings();
    if (type_.kinds[i].not_the_parent && Holds(keys, type_.kinds[i], *members[i], name)) {
      AddClientError(resp.diagnostics, Error(t.create_error, name + " cannot be membership of itself"));
      return;
    }
  }
  if (list_form) plan.Id = fw::String::Known(freeipa::ComposeMembershipID(name, type_.list_code, plan.Identifier.ValueString()));

  auto outcome = AddMembers(ctx, keys, t.create_error, name, members, resp.diagnostics);
  if (!outcome) return;
  if (outcome->unanswered) {
    // Tainted: the next apply takes off what may have gone in, then adds.
    resp.diagnostics.append(resp.state.Set(fields_, plan));
    return;
  }
  MemberLists& added = outcome->added;
  auto mistyped = TakeOffMistyped(ctx, keys, name, added, resp.diagnostics);
  if (!mistyped) {
    // What the server holds is unknown: keep what was asked for, so that a
    // destroy takes it off again.
    if (list_form) {
      keys.Keep(type_, plan, resp.private_state);
      resp.diagnostics.append(resp.state.Set(fields_, plan));
    }
    return;
  }
  bool any_added = false;
  for (size_t i = 0; i < added.size(); ++i) {
    if (!added[i]) continue;
    added[i] = Without(keys, type_.kinds[i], *added[i], (*mistyped)[i]);
    any_added = any_added || !added[i]->empty();
    if (list_form && added[i]->size() != members[i]->size()) plan.List(i) = ListValue(*added[i]);
  }
  if (auto stored = StoredExternally(keys, name, added, resp.diagnostics)) {
    for (size_t i = 0; i < type_.kinds.size(); ++i) {
      if (SharesExternal(i)) KeepStoredExternal(resp.private_state, type_.kinds[i], (*stored)[i], resp.diagnostics);
    }
  }
  // Nothing of it went in: there is nothing to record.
  if (resp.diagnostics.has_error() && (single || !any_added)) return;
  keys.Keep(type_, plan, resp.private_state);
  resp.diagnostics.append(resp.state.Set(fields_, plan));
}

void MembershipResource::Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) {
  MembershipModel state;
  if (!Load(req.state, fields_, &state, resp.diagnostics)) return;
  const auto& t = type_.texts;
  const std::string id = state.Id.ValueString();
  auto parsed = Parse(id);
  if (!parsed.ok()) {
    resp.diagnostics.add_error(std::string(t.parse_summary), ErrorOn(t.parse_error, id, parsed.status().ToString()));
    return;
  }
  ctx.log().Debug("[DEBUG] Read " + std::string(t.log_noun) + " " + id + " optArgs {All:true}");
  auto held = type_.commands.show(client(), parsed->parent);
  if (!held.ok()) {
    if (IsNotFound(held.status())) {
      ctx.log().Debug(std::string(t.parent_gone_log));
      resp.state.RemoveResource();
    } else {
      AddClientError(resp.diagnostics, ErrorOn(t.read_error, parsed->parent, held.status().ToString()));
    }
    return;
  }
  // Right after an import only "id" is set: what names the instance comes
  // from it. Its lists stay null: the parent's other members may belong to
  // other instances or to no one, and the next plan adds what the
  // configuration lists (FreeIPA then reports them already there).
  const bool imported = state.Name.IsNull();
  if (imported) state.Name = fw::String::Known(parsed->parent);
  NameKeys keys(client(), req.private_state);

  if (auto k = SingleKind(parsed->kind)) {
    const MemberKind& kind = type_.kinds[*k];
    const std::optional<Texts> server = HeldOf(keys, *held, *k, req.private_state);
    const bool present = server && HeldBy(keys, kind, HeldKeys(kind, *server), parsed->member);
    if (!KeysLookedUp(keys, resp.diagnostics)) return;
    if (!present) {
      const auto& gone = kind.member_gone_log;
      if (!gone.empty()) ctx.log().Debug(std::string(gone));
      resp.state.RemoveResource();
      return;
    }
    // A member respelled in place ("Alice" for alice) keeps its spelling.
    const fw::String& single = state.Single(*k);
    if (single.IsNull() || !freeipa::SameMemberName(kind.ipa_kind, single.ValueString(), parsed->member)) {
      state.Single(*k) = fw::String::Known(parsed->member);
    }
  } else {
    // Lists that are all empty (or null) miss nothing: the parent holding
    // none of their kinds does not drop them.
    bool holds_members = false;
    for (size_t i = 0; i < type_.kinds.size(); ++i) holds_members = holds_members || !state.List(i).Elements().empty();
    if (imported) {
      state.Identifier = parsed->member.empty() ? fw::String::Null() : fw::String::Known(parsed->member);
    } else {
      for (size_t i = 0; i < type_.kinds.size(); ++i) {
        fw::List& list = state.List(i);
        if (list.IsNull()) continue;
        const std::optional<Texts> held_of_kind = HeldOf(keys, *held, i, req.private_state);
        if (!held_of_kind && type_.kinds[i].none_held_reads_empty) {
          list = ListValue(Texts{});
          continue;
        }
        // A parent that lists none of this kind holds none of the state's.
        const Texts server = held_of_kind.value_or(Texts{});
        const std::string word = std::string(t.log_noun) + " " + std::string(type_.kinds[i].log_word);
        ctx.log().Debug("[DEBUG] Read freeipa " + word + " " + GoList(server));
        for (const auto& element : list.Elements()) {
          if (!element.IsKnown()) {
            ctx.log().Debug("[DEBUG] Read freeipa " + word + " failed with error " + element.ToString());
          } else if (HeldBy(keys, type_.kinds[i], HeldKeys(type_.kinds[i], server), element.ValueString())) {
            ctx.log().Debug("[DEBUG] Read freeipa " + word + " " + element.ValueString() + " is present in results");
          }
        }
        // An empty list stays empty, so that a configured [] does not
        // plan a change after every refresh.
        if (!list.Elements().empty()) list = KeepHeld(keys, type_.kinds[i], list, server);
      }
      if (!KeysLookedUp(keys, resp.diagnostics)) return;
    }
    if (type_.list_drop == ListDropRule::kParentHoldsNone && (imported || holds_members) &&
        std::none_of(held->begin(), held->end(), [](const auto& l) { return l.has_value(); })) {
      resp.state.RemoveResource();
      return;
    }
  }
  keys.Keep(type_, state, resp.private_state);
  resp.diagnostics.append(resp.state.Set(fields_, state));
}

void MembershipResource::Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) {
  MembershipModel plan, state;
  resp.diagnostics.append(req.state.Get(fields_, &state));
  if (!Load(req.plan, fields_, &plan, resp.diagnostics)) return;
  const auto& t = type_.texts;
  const std::string name = plan.Name.ValueString();
  if (auto attribute = EmptyMember(type_, plan)) {
    AddClientError(resp.diagnostics, Error(t.create_error, EmptyMemberError(*attribute)));
    return;
  }

  NameKeys keys(client(), req.private_state);
  std::vector<ListChange> changes;
  MemberLists add(type_.kinds.size()), remove(type_.kinds.size());
  bool add_due = false, remove_due = false;
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    changes.emplace_back(keys, type_.kinds[i], plan.List(i), state.List(i));
    if (plan.List(i) != state.List(i)) {
      ctx.log().Debug("[DEBUG] Update " + std::string(t.log_noun) + " " + std::string(type_.kinds[i].list) + " " +
                      plan.List(i).ToString());
    }
    if (!changes[i].add.empty()) {
      add[i] = changes[i].add;
      add_due = true;
    }
    if (!changes[i].remove.empty()) {
      remove[i] = changes[i].remove;
      remove_due = true;
    }
  }
  // Names stored in a shared external list: the prior ones less those
  // removed, and those the adds stored there.
  std::vector<Texts> stored_external(type_.kinds.size());
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    if (SharesExternal(i)) stored_external[i] = StoredExternal(req.private_state, type_.kinds[i]);
  }
  // Whatever happens, the state written is what the server was left with.
  auto finish = [&](bool removals_sent = false) {
    for (size_t i = 0; i < type_.kinds.size(); ++i) {
      plan.List(i) = changes[i].Result(keys, plan.List(i), state.List(i));
      if (!SharesExternal(i)) continue;
      stored_external[i] = Without(keys, type_.kinds[i], stored_external[i], changes[i].removed);
      KeepStoredExternal(resp.private_state, type_.kinds[i], stored_external[i], resp.diagnostics);
    }
    if (removals_sent) DropLost(keys, name, plan, resp.private_state, resp.diagnostics);
    keys.Keep(type_, plan, resp.private_state);
    resp.diagnostics.append(resp.state.Set(fields_, plan));
  };
  if (!KeysLookedUp(keys, resp.diagnostics)) return;

  if (add_due) {
    const std::string_view error = t.update_add_error.empty() ? t.create_error : t.update_add_error;
    auto outcome = AddMembers(ctx, keys, error, name, add, resp.diagnostics);
    if (!outcome) return;
    for (size_t i = 0; i < type_.kinds.size(); ++i) changes[i].added = outcome->added[i].value_or(Texts{});
    if (outcome->refused || outcome->unanswered) {
      finish();
      return;
    }
    auto mistyped = TakeOffMistyped(ctx, keys, name, outcome->added, resp.diagnostics);
    if (!mistyped) return;
    for (size_t i = 0; i < type_.kinds.size(); ++i) {
      changes[i].added = Without(keys, type_.kinds[i], changes[i].added, (*mistyped)[i]);
    }
    if (auto stored = StoredExternally(keys, name, outcome->added, resp.diagnostics)) {
      for (size_t i = 0; i < type_.kinds.size(); ++i) {
        for (const auto& n : (*stored)[i]) {
          if (!Holds(keys, type_.kinds[i], stored_external[i], n)) stored_external[i].push_back(n);
        }
      }
    }
  }
  if (remove_due) {
    RemoveOutcome removal = RemoveMembers(ctx, keys, name, remove);
    auto& res = removal.sent;
    ctx.log().Debug("[DEBUG] " + Error(t.remove_error, res.ok() ? res->text : "<nil>"));
    if (!res.ok()) {
      AddClientError(resp.diagnostics, Error(t.remove_error, res.status().ToString()));
      finish();
      return;
    }
    // What another membership took over leaves this state as if removed.
    std::vector<Texts> refused = RefusedByKind(keys, type_, remove, *res);
    for (size_t i = 0; i < type_.kinds.size(); ++i) {
      changes[i].removed = Without(keys, type_.kinds[i], changes[i].remove, refused[i]);
    }
    if (AnyRefused(refused)) {
      AddClientError(resp.diagnostics, Error(t.remove_error, freeipa::OnlyRefused(res->failed, res->parent).Format()));
    }
  }
  finish(remove_due);
}

std::optional<Texts> MembershipResource::HeldOf(NameKeys& keys, const MemberLists& held, size_t i,
                                                const fw::PrivateState& priv) const {
  std::optional<Texts> out = held[i];
  const size_t shared = type_.kinds.size();
  if (!SharesExternal(i) || held.size() <= shared || !held[shared]) return out;
  const MemberKind& kind = type_.kinds[i];
  const std::set<std::string> external = HeldKeys(kind, *held[shared]);
  for (const auto& name : StoredExternal(priv, kind)) {
    if (!HeldBy(keys, kind, external, name)) continue;
    if (!out) out.emplace();
    out->push_back(name);
  }
  return out;
}

std::optional<std::vector<Texts>> MembershipResource::StoredExternally(NameKeys& keys, const std::string& parent,
                                                                       const MemberLists& added,
                                                                       tf::Diagnostics& diags) const {
  std::vector<Texts> out(type_.kinds.size());
  bool due = false;
  for (size_t i = 0; i < type_.kinds.size() && i < added.size(); ++i) {
    due = due || (SharesExternal(i) && added[i] && !added[i]->empty());
  }
  if (!due) return out;
  auto held = type_.commands.show(client(), parent);
  if (!held.ok()) {
    AddClientError(diags, Error("Error looking up freeipa " + std::string(type_.texts.log_noun),
                                held.status().ToString()));
    return std::nullopt;
  }
  const size_t shared = type_.kinds.size();
  for (size_t i = 0; i < type_.kinds.size() && i < added.size(); ++i) {
    if (!SharesExternal(i) || !added[i] || held->size() <= shared || !(*held)[shared]) continue;
    const MemberKind& kind = type_.kinds[i];
    const std::set<std::string> own = HeldKeys(kind, (*held)[i].value_or(Texts{}));
    const std::set<std::string> external = HeldKeys(kind, *(*held)[shared]);
    for (const auto& name : *added[i]) {
      if (!HeldBy(keys, kind, own, name) && HeldBy(keys, kind, external, name)) out[i].push_back(name);
    }
  }
  return out;
}

void MembershipResource::DropLost(NameKeys& keys, const std::string& parent, MembershipModel& model,
                                  const fw::PrivateState& priv, tf::Diagnostics& diags) const {
  auto held = type_.commands.show(client(), parent);
  if (!held.ok()) return;  // the next read settles it
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    const MemberKind& kind = type_.kinds[i];
    fw::List& list = model.List(i);
    if (list.IsNull() || list.Elements().empty()) continue;
    const Texts server = HeldOf(keys, *held, i, priv).value_or(Texts{});
    const std::set<std::string> server_keys = HeldKeys(kind, server);
    Texts lost;
    for (const auto& name : list.ValueStrings()) {
      if (!HeldBy(keys, kind, server_keys, name)) lost.push_back(name);
    }
    if (lost.empty()) continue;
    list = KeepHeld(keys, kind, list, server);
    AddClientError(diags, std::string(kind.list) + " " + GoList(lost) + " no longer held by " + parent +
                              " after the update: another change took them off, such as another membership of " +
                              parent + " removing members moved from it; apply again to add them back");
  }
}

void MembershipResource::Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) {
  MembershipModel state;
  if (!Load(req.state, fields_, &state, resp.diagnostics)) return;
  const auto& t = type_.texts;
  const std::string id = state.Id.ValueString();
  auto parsed = Parse(id);
  if (!parsed.ok()) {
    const std::string what = t.delete_parse_error.empty() ? "Error parsing ID of freeipa" + std::string(type_.suffix)
                                                          : std::string(t.delete_parse_error);
    AddClientError(resp.diagnostics, ErrorOn(what, id, parsed.status().ToString()));
    return;
  }
  MemberLists members(type_.kinds.size());
  if (auto k = SingleKind(parsed->kind)) {
    members[*k] = Texts{type_.delete_source == DeleteMemberSource::kIdentifier ? parsed->member
                                                                               : state.Single(*k).ValueString()};
  } else {
    for (size_t i = 0; i < type_.kinds.size(); ++i) {
      ctx.log().Debug("[DEBUG] Delete " + std::string(t.log_noun) + " " + std::string(type_.kinds[i].list) + " " +
                      state.List(i).ToString());
      if (!state.List(i).IsNull()) members[i] = state.List(i).ValueStrings();
    }
  }
  NameKeys keys(client(), req.private_state);
  auto res = RemoveMembers(ctx, keys, parsed->parent, members).sent;
  DeleteSucceeded(res.status(), ErrorOn(t.delete_error, id, res.status().ToString()), resp.diagnostics);
}

}  // namespace

std::unique_ptr<fw::Resource> NewMembershipResource(MembershipType type) {
  return std::make_unique<MembershipResource>(std::move(type));
}

}  // namespace brackenfold
