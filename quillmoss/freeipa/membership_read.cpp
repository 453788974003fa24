// A membership's read, and the plan's question whether a short host name
// finds the host the state names, and whether its spelling matters there.
#include <algorithm>
#include <functional>

#include "freeipa/member_keys.h"
#include "freeipa/member_names.h"
#include "quillmoss/freeipa/config.h"
#include "quillmoss/freeipa/membership_detail.h"

namespace quillmoss::legacyipa::membership_detail {

namespace {

// What the parent (`held` of `list`) holds of the identifier's member and
// the state's spelling of it (`spelt`) besides what the member stands for,
// described: what this membership stored before, where that is another
// value now;
// where the member's value is not held, every form of its names; and what
// an earlier refresh found left, while it is held. A member found held with
// no record (an import, an older state) is recorded as this membership's.
// What the parent (`held` of `list`; `shown` shows the lists that share
// its attribute of external values, the member's first) holds of the
// identifier's member and the state's spelling of it (`spelt`) besides what
// the member stands for, described: what this membership stored before,
// where that is another value now and a request can reach it (one no
// request reaches goes to `unreachable`); where the member's value is not
// held, every form of its names; and what an earlier refresh found left,
// while it is held, but an administrator's value beside the member held,
// which the change in place keeps. A member found held with no record (an
// import, an older state) is recorded as this membership's.
::freeipa::Result<Texts> Leftover(const MembershipType& type, legacy::ResourceData& d, ::freeipa::NameValues& values,
                                  const ::freeipa::NameList& list, const ::freeipa::HeldList& held,
                                  const std::function<::freeipa::Result<HeldForms>()>& shown,
                                  const std::string& member, const std::string& spelt, bool member_held,
                                  Texts& unreachable) {
  Texts out;
  auto note = [&](const ::freeipa::NameValue& value) {
    const std::string text = value.Describe(list);
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
  };
  const auto recorded = RecordedValue(d, list);
  std::vector<std::string> names{member};
  if (!spelt.empty() && !::freeipa::SameMemberName(list.kind, spelt, member)) names.push_back(spelt);
  std::vector<::freeipa::NameValue> forms;
  for (const auto& name : names) {
    auto found = values.FormsHeld(list, name, held);
    if (!found.ok()) return found.status();
    forms.insert(forms.end(), found->begin(), found->end());
  }
  if (member_held) {
    auto value = values.Of(list, member, &held);
    if (!value.ok()) return value.status();
    if (!recorded) SetRecordedValue(d, value->Claim(list));
    if (recorded && *recorded != *value && held.Holds(list, *recorded)) {
      auto forms_shown = shown();
      if (!forms_shown.ok()) return forms_shown.status();
      if (Reachable(type, *forms_shown, *recorded)) {
        note(*recorded);
      } else {
        unreachable.push_back(recorded->Describe(list));
      }
    }
  } else {
    for (const auto& form : forms) note(form);
    if (recorded && held.Holds(list, *recorded)) note(*recorded);
  }
  for (const auto& value : LeftoverValues(d.Get(kLeftoverFormsKey).as_list(), list, held)) {
    const bool beside = member_held && value != recorded && std::find(forms.begin(), forms.end(), value) != forms.end();
    const std::string text = value.Describe(list);
    if (beside || std::find(unreachable.begin(), unreachable.end(), text) != unreachable.end()) continue;
    note(value);
  }
  return out;
}

}  // namespace

tf::Diagnostics Read(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                     const std::any& meta) {
  const MembershipTexts& t = type.texts;
  Log(ctx, t.read_log);
  tf::Diagnostics diags;
  std::optional<::freeipa::MembershipIdParts> id;
  if (type.read_parses_first && !(id = IdOf(type, d, t.read_parse_error, diags))) return diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;
  if (!id && !(id = IdOf(type, d, t.read_parse_error, diags))) return diags;

  const std::optional<size_t> kind = KindOf(type, id->kind);
  const bool released = MemberRecord::Of(d).released;
  auto presence = type.commands.read(*client, id->parent, kind, id->member);
  // FreeIPA lists a member under the entry it found ("Admin" as admin, a
  // short host name as the host it finds, a sudo rule's unknown names as
  // external members in lower case).
  std::optional<std::string> stored_as;
  bool spelling_held = false;  // a short host name held as an external value too
  std::optional<Texts> leftover;  // where the parent keeps external values
  if (presence.ok() && kind && presence->held) {
    // Present when the parent holds what the identifier's member stands
    // for (freeipa::NameValues). The identifier names it as stored: a short
    // host name there is the external host FreeIPA kept as given, where
    // the parent holds one; an import starts without that record, and
    // otherwise (an import by a short name, an
    // identifier written before it named members as stored) it is the host
    // FreeIPA finds for it now, named so from here on. One that finds
    // several may stand for any of them: the read fails and the state
    // stays, rather than read a member the parent may hold as gone.
    const std::string_view ipa_kind = IpaKindOf(type.kinds[*kind]);
    const ::freeipa::NameList list = ListOf(type, *kind);
    const ::freeipa::HeldList held = HeldOf(*presence);
    auto values = ValuesOf(*client, d, id->member, list, held);
    auto holds = values.Holds(list, id->member, held);
    if (!holds.ok()) {
      if (::freeipa::FoundSeveralHosts(holds.status())) {
        const std::string under = HostHeldUnder(*presence, id->member);
        return Failure(Prefixed(t.read_error, ::freeipa::SeveralHostsRefusal(id->member, under, holds.status())));
      }
      return Failure(Prefixed(t.read_error, holds.status().ToString()));
    }
    presence->present = *holds;
    if (*holds && ::freeipa::IsShortHostName(ipa_kind, id->member)) {
      auto value = values.Of(list, id->member, &held);
      if (value.ok() && !value->external) stored_as = held.TextOf(list, *value);
      spelling_held = stored_as && held.Holds(list, ::freeipa::NameValue::External(ipa_kind, id->member));
    }
    if (type.commands.keeps_external) {
      const std::string spelt = d.Get(std::string(type.kinds[*kind].attribute)).as_string();
      auto shown = [&] { return ShowHeld(type, *client, *id, *kind); };
      Texts unreachable;
      auto found = released ? ::freeipa::Result<Texts>(Texts{})
                            : Leftover(type, d, values, list, held, shown, id->member, spelt, *holds, unreachable);
      if (!found.ok()) return Failure(Prefixed(t.read_error, found.status().ToString()));
      leftover = *found;
      // A failed destroy's leftovers stay the membership's.
      if (released) {
        for (const auto& value : LeftoverValues(d.Get(kLeftoverFormsKey).as_list(), list, held)) {
          leftover->push_back(value.Describe(list));
        }
      }
      // A name the parent holds in another form stays in sight: the next
      // apply settles it, or a destroy takes every form.
      if (!leftover->empty()) presence->present = true;
      if (!unreachable.empty()) {
        diags.add_warning("Value out of reach on " + id->parent, ::freeipa::UnreachableWarning(id->parent, unreachable));
      }
    }
    // After a destroy that failed, nothing of the member is this
    // membership's, whoever holds it since: only leftovers keep it.
    if (released && (!leftover || leftover->empty())) presence->present = false;
  } else if (presence.ok() && kind && presence->present) {
    // A find says only that the parent holds what the name finds: a short
    // host name is looked up, so that the identifier names that host from
    // now on.
    const std::string_view ipa_kind = IpaKindOf(type.kinds[*kind]);
    if (::freeipa::IsShortHostName(ipa_kind, id->member)) {
      auto key = MemberKey(*client, ipa_kind, id->member);
      if (!key.ok()) return Failure(Prefixed(t.read_error, key.status().ToString()));
      if (*key != ::freeipa::MemberNameKey(ipa_kind, id->member)) stored_as = *key;
    }
  }
  if (!presence.ok()) {
    // A find by a short host name that finds several hosts: the show says
    // which the parent holds, for the refusal to name.
    if (kind && ::freeipa::FoundSeveralHosts(presence.status()) &&
        ::freeipa::IsShortHostName(IpaKindOf(type.kinds[*kind]), id->member)) {
      std::string under;
      if (type.commands.show) {
        if (auto shown = type.commands.show(*client, id->parent, kind, id->member); shown.ok()) {
          under = HostHeldUnder(*shown, id->member);
        }
      }
      return Failure(Prefixed(t.read_error, ::freeipa::SeveralHostsRefusal(id->member, under, presence.status())));
    }
    if (type.commands.read_is_find || !IsNotFound(presence.status())) {
      return Failure(Prefixed(t.read_error, presence.status().ToString()));
    }
    if (type.parent_gone_clears_members) ClearAttributes(type, d, false);
    d.SetId("");
    Log(ctx, t.parent_gone_log);
    return {};
  }
  if (released && !leftover) presence->present = false;
  if (!presence->present) {
    Log(ctx, kind && !type.kinds[*kind].absent_log.empty() ? type.kinds[*kind].absent_log : t.absent_log);
    ClearAttributes(type, d, type.absent_clears_name);
    d.SetId("");
    return {};
  }
  if (!t.present_log.empty()) Log(ctx, std::string(t.present_log) + " " + presence->parent);
  if (leftover && (!leftover->empty() || !d.Get(kLeftoverFormsKey).as_list().empty())) d.Set(kLeftoverFormsKey, *leftover);
  // After an import the state holds only the identifier: what it names is
  // what the configuration names, so the next plan replaces nothing. A
  // short host name is the host it found, as the identifier names it from
  // now on; where the parent holds an external value of that spelling too,
  // the state keeps the spelling, so that a destroy takes that value off
  // with the name.
  if (id->parent.empty()) return diags;
  if (!d.GetOkExists("name").ok) d.Set("name", id->parent);
  if (kind && !d.GetOkExists(type.kinds[*kind].attribute).ok) {
    d.Set(type.kinds[*kind].attribute, spelling_held ? id->member : stored_as.value_or(id->member));
  }
  if (kind && stored_as) d.SetId(::freeipa::ComposeMembershipID(id->parent, type.kinds[*kind].code, *stored_as));
  return diags;
}

// The state names a host by the full name its identifier holds (an
// import, or a name configured in full); a short name configured in its
// place is the same member when FreeIPA finds that host for it, as its
// member commands would. One that finds another host or none is another
// member. One that finds several fails the plan: every member command
// refuses it, so a replacement would take the host off and add nothing.
// The same member changes in place only where the parent holds an external
// host of either spelling: the respell takes off the leaving one's, and
// the state keeps the configured one for the destroy to take off. Anywhere
// else nothing is planned, as the apply would have nothing to do.
legacy::OnServer ShortNameOnServer(const MembershipType& type, const MemberKind& kind, const legacy::Context& ctx,
                                   const legacy::ResourceData& d, const std::any& meta, tf::Diagnostics& diags) {
  constexpr auto kAnother = legacy::OnServer::kAnotherObject;
  const std::string_view ipa_kind = IpaKindOf(kind);
  auto id = ParseMembershipId(type, d.Id());
  auto set = d.GetOkExists(std::string(kind.attribute));
  if (!id.ok() || !set.ok || id->kind != kind.code) return kAnother;
  // A state a failed destroy left without its member (ReleaseMember).
  if (d.GetChange(std::string(kind.attribute)).first.as_string().empty()) return kAnother;
  const std::string configured = set.value.as_string();
  if (!::freeipa::IsShortHostName(ipa_kind, configured) || ::freeipa::IsShortHostName(ipa_kind, id->member)) {
    return kAnother;
  }
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return kAnother;
  auto host = KeysOf(*client).HostKey(configured);
  if (!host.ok()) {
    if (IsNotFound(host.status())) return kAnother;
    const std::string why = ::freeipa::FoundSeveralHosts(host.status())
                                ? ::freeipa::SeveralHostsRefusal(configured, id->member, host.status())
                                : "looking up " + Named(kind, configured) + ": " + host.status().ToString();
    diags.append(Failure("Error planning " + std::string(type.type) + ": " + why));
    return kAnother;
  }
  if (*host != ::freeipa::MemberNameKey(ipa_kind, id->member)) return kAnother;
  const std::optional<size_t> index = KindOf(type, std::string(kind.code));
  if (!type.commands.keeps_external || !index) return legacy::OnServer::kSameObject;
  auto shown = type.commands.read(*client, id->parent, index, id->member);
  // A parent that is gone holds nothing (the refresh drops the membership).
  if (!shown.ok() && IsNotFound(shown.status())) return legacy::OnServer::kSameObject;
  if (!shown.ok()) {
    diags.append(Failure("Error planning " + std::string(type.type) + ": showing \"" + id->parent +
                         "\": " + shown.status().ToString()));
    return kAnother;
  }
  const ::freeipa::NameList list = ListOf(type, *index);
  const ::freeipa::HeldList held = HeldOf(*shown);
  const std::string leaving = d.GetChange(std::string(kind.attribute)).first.as_string();
  for (const auto& spelling : {leaving, configured}) {
    if (held.Holds(list, ::freeipa::NameValue::External(ipa_kind, spelling))) return legacy::OnServer::kSameRespelled;
  }
  return legacy::OnServer::kSameObject;
}

}  // namespace quillmoss::legacyipa::membership_detail
