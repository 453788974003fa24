// The parts of the membership engine (membership.cpp) that its create,
// read and delete share; each operation lives in a file of its own.
#pragma once

#include <any>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "freeipa/member_keys.h"
#include "freeipa/name_values.h"
#include "freeipa/value_ownership.h"
#include "freeipa/membership_id.h"
#include "plugin/legacy/resource_data.h"
#include "quillmoss/freeipa/callback.h"
#include "quillmoss/freeipa/membership.h"

namespace quillmoss::legacyipa::membership_detail {

void Log(const legacy::Context& ctx, std::string_view line);
std::string Prefixed(std::string_view prefix, const std::string& cause);

// The member kind FreeIPA reports and compares the attribute's names as.
std::string_view IpaKindOf(const MemberKind& kind);

// Names keyed as FreeIPA stores them, a short host name by the host the
// server finds for it now.
::freeipa::MemberKeys KeysOf(const ::freeipa::Client& client);
// What a member name stands for on the parent (freeipa::NameValues): the
// one decision every callback asks.
::freeipa::NameValues ValuesOf(const ::freeipa::Client& client);
// The same for a membership in the state, with its record of a short host
// name the identifier holds: the private record's value, else the external
// host FreeIPA kept as given, where the parent holds one (`held` of `list`)
// and the state is not an import's, which starts without a record.
::freeipa::NameValues ValuesOf(const ::freeipa::Client& client, const legacy::ResourceData& d,
                               const std::string& id_member, const ::freeipa::NameList& list,
                               const ::freeipa::HeldList& held);
// The kind's list as that decision takes it, and what a show holds of it.
::freeipa::NameList ListOf(const MembershipType& type, size_t kind);
::freeipa::HeldList HeldOf(const MemberPresence& shown);
// The member's name as FreeIPA stores it (MemberKeys).
::freeipa::Result<std::string> MemberKey(const ::freeipa::Client& client, std::string_view ipa_kind,
                                         const std::string& member);
// The members a show lists, less the external values.
Texts MembersOf(const MemberPresence& shown);
// The one member host `shown` lists under the label of the short host name
// `member`, to name in a refusal; "" for none or several.
std::string HostHeldUnder(const MemberPresence& shown, const std::string& member);
// The name a removal sends for `member`: itself, but for a short host name
// that finds several hosts the one host the parent (shown as `shown`, or
// shown now) holds under its label, which `keys` then stand for
// (MemberKeys::SettleForRemoval). The refusal where it holds several; the
// show's error where the parent could not be shown.
::freeipa::Result<std::string> RemovalName(const MembershipType& type, const ::freeipa::Client& client,
                                           ::freeipa::MemberKeys& keys, const std::string& parent, size_t kind,
                                           const std::string& member, const MemberPresence* shown = nullptr);

// The parent's attribute for external values of the kind; empty for none.
std::string_view ExternalAttributeOf(const MembershipType& type, size_t kind);
std::optional<size_t> KindOf(const MembershipType& type, const std::string& code);

// The identifier's parts; an unparsable one stops the callback with
// `message`, unless the type carries on with empty parts. An imported
// identifier (the state has no "name" yet) is always checked, so that a
// malformed one fails the import before anything is sent.
std::optional<::freeipa::MembershipIdParts> IdOf(const MembershipType& type, const legacy::ResourceData& d,
                                                 std::string_view message, tf::Diagnostics& diags);
void ClearAttributes(const MembershipType& type, legacy::ResourceData& d, bool name);

// "host web1", for error texts.
std::string Named(const MemberKind& kind, const std::string& member);
std::string StillOn(const MemberKind& kind, const std::string& member, const std::string& parent);

// The resource's callbacks.
tf::Diagnostics Create(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                       const std::any& meta);
tf::Diagnostics Read(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                     const std::any& meta);
tf::Diagnostics Delete(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                       const std::any& meta);
// A change in place (legacy::Resource::change_in_place): a member
// respelled as the same object, or what a refresh found left to settle.
tf::Diagnostics ChangeInPlace(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                              const std::any& meta);

// Types whose parent keeps external values: what a refresh found the
// parent holding of the member's names besides what it stands for
// ("externaluser carl"), which the next apply settles; null when nothing.
inline constexpr const char* kLeftoverFormsKey = "leftover_forms";

// What a parent that keeps external values shows for a member's names:
// each kind that shares the member's attribute of external values, the
// member's kind first. Not found when the parent is gone.
struct HeldForms {
  std::vector<size_t> kinds;
  std::vector<::freeipa::NameList> lists;
  std::vector<::freeipa::HeldList> held;
};
::freeipa::Result<HeldForms> ShowHeld(const MembershipType& type, const ::freeipa::Client& client,
                                      const ::freeipa::MembershipIdParts& id, size_t kind);

// The record in the private state: the claim of the value FreeIPA stored
// for the member when this membership added it, claimed it or settled it
// (none after an import, until a read finds the member's value held; a
// stale value no request reaches stays recorded until one can); and
// whether a destroy that failed took off or gave up to another membership
// every form of the member that was this membership's (`released`): a
// refresh then finds nothing of it, whoever holds the member since, and a
// destroy tried again sends nothing for it. It lasts as long as the object.
struct MemberRecord {
  std::string value;
  bool released = false;
  static MemberRecord Of(const legacy::ResourceData& d);
  void Keep(legacy::ResourceData& d) const;
};
void SetRecordedValue(legacy::ResourceData& d, const std::string& claim);
// Marks the member of `kind` released, and clears it in the state that the
// failed destroy hands back, but with `keep_name` (a form of its names is
// left over, to settle): a plan that keeps the membership, with or without
// a refresh, then replaces it, and the replacement puts the member back.
void ReleaseMember(const MembershipType& type, size_t kind, legacy::ResourceData& d, bool keep_name = false);
std::optional<::freeipa::NameValue> RecordedValue(const legacy::ResourceData& d, const ::freeipa::NameList& list);

// One value to take off; `spelling`: the name it is a form of, which a
// membership of the same apply that names it too keeps; none for a value
// this membership stored, which goes whoever names its spelling.
struct Going {
  ::freeipa::NameValue value;
  std::optional<std::string> spelling;
};
// What the parent shows for `names` of the member but `keep`: the recorded
// value, then every form of each name (freeipa::NameValues::FormsHeld).
::freeipa::Result<std::vector<Going>> FormsToTakeOff(const legacy::ResourceData& d, const ::freeipa::Client& client,
                                                     const ::freeipa::MembershipIdParts& id, std::string_view ipa_kind,
                                                     const HeldForms& shown, const std::vector<std::string>& names,
                                                     const std::optional<::freeipa::NameValue>& keep);
// The values of a state's leftover_forms that `held` holds.
std::vector<::freeipa::NameValue> LeftoverValues(const Texts& texts, const ::freeipa::NameList& list,
                                                 const ::freeipa::HeldList& held);
Texts Described(const std::vector<Going>& going, const ::freeipa::NameList& list);
// Takes `values` off the parent, each by what reaches it as stored, but
// what another membership claimed in this run, by value or by its
// spelling. `send_unheld`: nothing is held, and the identifier's name is
// sent as it is for FreeIPA to answer for, unless another membership
// claimed one of `spellings`.
// `own`: claims of this operation (the member it puts on the parent right
// after, which a remove may name while it is not there, and its
// spellings), which keep nothing from it. The check after looks at every
// value. `quiet`: a stale value of the member that the configuration keeps,
// left without an error where no request reaches it. Each value's write is
// recorded in `ownership`, where given.
tf::Diagnostics TakeOff(const MembershipType& type, const legacy::Context& ctx, const ::freeipa::Client& client,
                        const std::any& meta, const ::freeipa::MembershipIdParts& id, size_t kind,
                        const HeldForms& shown, const std::vector<Going>& values,
                        const std::vector<std::string>& spellings, bool send_unheld, std::string_view error,
                        const std::vector<std::string>& own = {}, ::freeipa::ValueOwnership* ownership = nullptr,
                        const std::optional<::freeipa::NameValue>& quiet = std::nullopt);
// The operation's values on the lists of `shown` (freeipa::ValueOwnership).
::freeipa::ValueOwnership NewOwnership(const HeldForms& shown);
// Settles `ownership` after an operation's writes: one show of the parent
// where a reply was lost, then what another membership claims by now is
// given up.
void SettleOwnership(const MembershipType& type, const ::freeipa::Client& client, const std::any& meta,
                     const ::freeipa::MembershipIdParts& id, size_t kind, ::freeipa::ValueOwnership& ownership);
// Whether a removal can reach `value` of the member's kind on the parent as
// `shown`: a stale value whose spelling names a member that stays cannot.
bool Reachable(const MembershipType& type, const HeldForms& shown, const ::freeipa::NameValue& value);

// At plan: whether a short host name configured where the state names a
// host in full finds that host on the server, and whether the parent holds
// an external host of either spelling (legacy::OnServer).
legacy::OnServer ShortNameOnServer(const MembershipType& type, const MemberKind& kind, const legacy::Context& ctx,
                                   const legacy::ResourceData& d, const std::any& meta, tf::Diagnostics& diags);

}  // namespace quillmoss::legacyipa::membership_detail
