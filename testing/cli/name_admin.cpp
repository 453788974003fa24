/*
 * Carries out an administrator's action on the FreeIPA simulator and reads back what a parent
 * holds. RunAdmin takes a client from the Sim and picks a helper by the action's op; the helper
 * picks the FreeIPA call by Kind or List and fills its argument structs. Outcomes travel back as
 * text, where an empty string means success and anything else says why not. RuleHolds shows the
 * parent instead, and Tag flattens its member attributes into one sorted list. Nothing is kept
 * here between calls, so both entry points ask the Sim for a client anew.
 */
#include "testing/cli/name_admin.h"

#include <algorithm>

namespace names {

namespace {

using Names = std::vector<std::string>;

// Works for whatever a client call returns, as long as it has ok() and status(); the payload of a
// successful call is dropped.
template <class R>
std::string Refusal(const R& result) {
  return result.ok() ? "" : result.status().ToString();
}

// Adds one bare entry of the given kind, filling in just enough for FreeIPA to accept it.
// private_group matters for users alone.
std::string Create(const freeipa::Client& ipa, Kind kind, const std::string& name, bool private_group) {
  switch (kind) {
    case Kind::kUser: {
      // A user needs a first and a last name, so both get a filler; the login name travels in the
      // optional arguments.
      freeipa::UserAddArgs args{.Givenname = "N", .Sn = "N"};
      freeipa::UserAddOptionalArgs opt{.UID = name};
      if (!private_group) {
        // Without its own group a user needs a POSIX group to belong to.
        opt.Noprivate = true;
        opt.Gidnumber = 4000;
      }
      return Refusal(ipa.UserAdd(&args, &opt));
    }
    case Kind::kGroup: {
      freeipa::GroupAddArgs args{.Cn = name};
      return Refusal(ipa.GroupAdd(&args));
    }
    case Kind::kHost: {
      freeipa::HostAddArgs args{.Fqdn = name};
      freeipa::HostAddOptionalArgs opt;
      // FreeIPA refuses a host whose name has no DNS record unless the call is forced.
      opt.Force = true;
      return Refusal(ipa.HostAdd(&args, &opt));
    }
    case Kind::kHostgroup: {
      freeipa::HostgroupAddArgs args{.Cn = name};
      return Refusal(ipa.HostgroupAdd(&args));
    }
    case Kind::kHbacsvc: {
      freeipa::HbacsvcAddArgs args{.Cn = name};
      return Refusal(ipa.HbacsvcAdd(&args));
    }
    case Kind::kHbacsvcgroup: {
      freeipa::HbacsvcgroupAddArgs args{.Cn = name};
      return Refusal(ipa.HbacsvcgroupAdd(&args));
    }
  }
  // Reached only by a value that no case handles, and it reads as success to the caller; a new
  // Kind needs its own case here and in Delete.
  return "";
}

// Picks the parent's own type from the list. HBAC is the fallthrough: a list that is neither sudo,
// group nor host group creates an HBAC rule, so a new sort of parent needs a branch before the
// last call.
std::string CreateParent(const freeipa::Client& ipa, List list, const std::string& parent) {
  if (IsSudo(list)) {
    freeipa::SudoruleAddArgs args{.Cn = parent};
    return Refusal(ipa.SudoruleAdd(&args));
  }
  if (list == List::kGroupMember) {
    freeipa::GroupAddArgs args{.Cn = parent};
    return Refusal(ipa.GroupAdd(&args));
  }
  if (list == List::kHostgroupMember) {
    freeipa::HostgroupAddArgs args{.Cn = parent};
    return Refusal(ipa.HostgroupAdd(&args));
  }
  freeipa::HbacruleAddArgs args{.Cn = parent};
  return Refusal(ipa.HbacruleAdd(&args));
}

// Removes one entry by name. With preserve set, FreeIPA keeps a deleted user aside, which is the
// state kUndelete in RunAdmin brings back; the other kinds ignore the flag.
std::string Delete(const freeipa::Client& ipa, Kind kind, const std::string& name, bool preserve) {
  switch (kind) {
    case Kind::kUser: {
      freeipa::UserDelArgs args;
      freeipa::UserDelOptionalArgs opt;
      // The login goes in the optional arguments, so args stays empty. Deletion takes a list of
      // names, here a list of one.
      opt.UID = Names{name};
      if (preserve) opt.Preserve = true;
      return Refusal(ipa.UserDel(&args, &opt));
    }
    case Kind::kGroup: {
      freeipa::GroupDelArgs args{.Cn = {name}};
      return Refusal(ipa.GroupDel(&args));
    }
    case Kind::kHost: {
      freeipa::HostDelArgs args{.Fqdn = {name}};
      return Refusal(ipa.HostDel(&args));
    }
    case Kind::kHostgroup: {
      freeipa::HostgroupDelArgs args{.Cn = {name}};
      return Refusal(ipa.HostgroupDel(&args));
    }
    case Kind::kHbacsvc: {
      freeipa::HbacsvcDelArgs args{.Cn = {name}};
      return Refusal(ipa.HbacsvcDel(&args));
    }
    case Kind::kHbacsvcgroup: {
      freeipa::HbacsvcgroupDelArgs args{.Cn = {name}};
      return Refusal(ipa.HbacsvcgroupDel(&args));
    }
  }
  return "";
}

// Adds one member to the parent. The list picks the call and the kind picks the argument that
// carries the name: for kHbacHost, a kHostgroup goes out as Hostgroup and any other kind as Host,
// so a kind that does not belong to the list is not caught here.
std::string AddToRule(const freeipa::Client& ipa, List list, const std::string& rule, Kind kind,
                      const std::string& name) {
  // The member arguments take lists, so the single name is wrapped once for all cases.
  const Names names{name};
  switch (list) {
    case List::kSudoUser: {
      freeipa::SudoruleAddUserArgs args{.Cn = rule};
      freeipa::SudoruleAddUserOptionalArgs opt;
      (kind == Kind::kGroup ? opt.Group : opt.User) = names;
      return Refusal(ipa.SudoruleAddUser(&args, &opt));
    }
    case List::kSudoHost: {
      freeipa::SudoruleAddHostArgs args{.Cn = rule};
      freeipa::SudoruleAddHostOptionalArgs opt;
      (kind == Kind::kHostgroup ? opt.Hostgroup : opt.Host) = names;
      return Refusal(ipa.SudoruleAddHost(&args, &opt));
    }
    // The two run-as lists ignore kind: this one sends the name as a user, the next one as a
    // group.
    case List::kSudoRunAsUser: {
      freeipa::SudoruleAddRunasuserArgs args{.Cn = rule};
      freeipa::SudoruleAddRunasuserOptionalArgs opt;
      opt.User = names;
      return Refusal(ipa.SudoruleAddRunasuser(&args, &opt));
    }
    case List::kSudoRunAsGroup: {
      freeipa::SudoruleAddRunasgroupArgs args{.Cn = rule};
      freeipa::SudoruleAddRunasgroupOptionalArgs opt;
      opt.Group = names;
      return Refusal(ipa.SudoruleAddRunasgroup(&args, &opt));
    }
    case List::kHbacUser: {
      freeipa::HbacruleAddUserArgs args{.Cn = rule};
      freeipa::HbacruleAddUserOptionalArgs opt;
      (kind == Kind::kGroup ? opt.Group : opt.User) = names;
      return Refusal(ipa.HbacruleAddUser(&args, &opt));
    }
    case List::kHbacHost: {
      freeipa::HbacruleAddHostArgs args{.Cn = rule};
      freeipa::HbacruleAddHostOptionalArgs opt;
      (kind == Kind::kHostgroup ? opt.Hostgroup : opt.Host) = names;
      return Refusal(ipa.HbacruleAddHost(&args, &opt));
    }
    case List::kHbacService: {
      freeipa::HbacruleAddServiceArgs args{.Cn = rule};
      freeipa::HbacruleAddServiceOptionalArgs opt;
      (kind == Kind::kHbacsvcgroup ? opt.Hbacsvcgroup : opt.Hbacsvc) = names;
      return Refusal(ipa.HbacruleAddService(&args, &opt));
    }
    case List::kGroupMember: {
      freeipa::GroupAddMemberArgs args{.Cn = rule};
      freeipa::GroupAddMemberOptionalArgs opt;
      (kind == Kind::kGroup ? opt.Group : opt.User) = names;
      return Refusal(ipa.GroupAddMember(&args, &opt));
    }
    case List::kHostgroupMember: {
      freeipa::HostgroupAddMemberArgs args{.Cn = rule};
      freeipa::HostgroupAddMemberOptionalArgs opt;
      (kind == Kind::kHostgroup ? opt.Hostgroup : opt.Host) = names;
      return Refusal(ipa.HostgroupAddMember(&args, &opt));
    }
  }
  return "";
}

// Mirrors AddToRule for the four sudo lists, with the same choice of argument by kind. The
// remaining lists end in the default case.
std::string RemoveFromRule(const freeipa::Client& ipa, List list, const std::string& rule, Kind kind,
                           const std::string& name) {
  const Names names{name};
  switch (list) {
    case List::kSudoUser: {
      freeipa::SudoruleRemoveUserArgs args{.Cn = rule};
      freeipa::SudoruleRemoveUserOptionalArgs opt;
      (kind == Kind::kGroup ? opt.Group : opt.User) = names;
      return Refusal(ipa.SudoruleRemoveUser(&args, &opt));
    }
    case List::kSudoHost: {
      freeipa::SudoruleRemoveHostArgs args{.Cn = rule};
      freeipa::SudoruleRemoveHostOptionalArgs opt;
      (kind == Kind::kHostgroup ? opt.Hostgroup : opt.Host) = names;
      return Refusal(ipa.SudoruleRemoveHost(&args, &opt));
    }
    case List::kSudoRunAsUser: {
      freeipa::SudoruleRemoveRunasuserArgs args{.Cn = rule};
      freeipa::SudoruleRemoveRunasuserOptionalArgs opt;
      opt.User = names;
      return Refusal(ipa.SudoruleRemoveRunasuser(&args, &opt));
    }
    case List::kSudoRunAsGroup: {
      freeipa::SudoruleRemoveRunasgroupArgs args{.Cn = rule};
      freeipa::SudoruleRemoveRunasgroupOptionalArgs opt;
      opt.Group = names;
      return Refusal(ipa.SudoruleRemoveRunasgroup(&args, &opt));
    }
    default:
      // The table takes a member off by hand only where the parent keeps
      // external values.
      return "no removal by hand from a " + std::string(ParentKind(list));
  }
}

// Appends to out, so calls can be chained over one list. An attribute that the reply lacks adds
// nothing; "host" with the texts a and b adds "host:a" and "host:b".
void Tag(std::vector<std::string>& out, const char* attribute, const freeipa::OptionalTexts& texts) {
  for (const auto& t : texts.value_or({})) out.push_back(std::string(attribute) + ":" + std::string(t));
}

}  // namespace

std::string RunAdmin(const e2e::Sim& sim, List list, const std::string& rule, const AdminAction& action) {
  const auto ipa = sim.Admin();
  if (!ipa) return "no administrator's client";
  using Op = AdminAction::Op;
  switch (action.op) {
    case Op::kCreateParent:
      return CreateParent(*ipa, list, rule);
    case Op::kCreate:
      return Create(*ipa, action.kind, action.name, action.private_group);
    case Op::kDelete:
    case Op::kPreserve:
      // Both deletions share one path and differ only in this flag.
      return Delete(*ipa, action.kind, action.name, action.op == Op::kPreserve);
    case Op::kUndelete: {
      freeipa::UserUndelArgs args;
      freeipa::UserUndelOptionalArgs opt{.UID = action.name};
      return Refusal(ipa->UserUndel(&args, &opt));
    }
    case Op::kAdd:
      return AddToRule(*ipa, list, rule, action.kind, action.name);
    case Op::kRemove:
      return RemoveFromRule(*ipa, list, rule, action.kind, action.name);
    // Sets an attribute through the simulator's own endpoint rather than a FreeIPA call. The kind
    // sent is "sudorule" whatever the list, so rule has to name a sudo rule.
    case Op::kWrite: {
      std::string values;
      // The first value gets no comma before it: a and b become "a", "b", and no values at all
      // leave an empty JSON array.
      for (const auto& v : action.values) values += (values.empty() ? "\"" : ", \"") + v + "\"";
      const std::string reply = sim.Post("/_sim/write", R"({"kind": "sudorule", "key": ")" + rule +
                                                            R"(", "attr": ")" + action.attribute +
                                                            R"(", "values": [)" + values + "]}");
      // Success is this exact reply, newline included; any other body comes back as the refusal.
      return reply == "{}\n" ? "" : "write refused: " + reply;
    }
  }
  return "";
}

// Picks the show call by the same test order as CreateParent, with HBAC again as the remainder. A
// parent without members gives an empty list.
std::vector<std::string> RuleHolds(const e2e::Sim& sim, List list, const std::string& rule) {
  const auto ipa = sim.Admin();
  std::vector<std::string> out;
  if (IsSudo(list)) {
    freeipa::SudoruleShowArgs args{.Cn = rule};
    freeipa::SudoruleShowOptionalArgs opt;
    // Asks FreeIPA for the full set of attributes instead of its default selection.
    opt.All = true;
    auto shown = ipa->SudoruleShow(&args, &opt);
    // The error stands as the sole element and carries no tag of ours, so comparing it with
    // expected members fails and shows the reason.
    if (!shown.ok()) return {shown.status().ToString()};
    const auto& r = shown->Result;
    Tag(out, "user", r.MemberuserUser);
    Tag(out, "group", r.MemberuserGroup);
    // Sudo rules keep names that FreeIPA has no entry for in separate external attributes. They
    // get tags of their own, so a real member and an external value of the same name stay
    // distinct.
    Tag(out, "externaluser", r.Externaluser);
    Tag(out, "host", r.MemberhostHost);
    Tag(out, "hostgroup", r.MemberhostHostgroup);
    Tag(out, "externalhost", r.Externalhost);
    Tag(out, "runasuser", r.IpasudorunasUser);
    // Groups whose members may be run as, unlike "runasgroup" below, which holds the groups a
    // command may run under.
    Tag(out, "runasuser_group", r.IpasudorunasGroup);
    Tag(out, "ipasudorunasextuser", r.Ipasudorunasextuser);
    Tag(out, "ipasudorunasextusergroup", r.Ipasudorunasextusergroup);
    Tag(out, "runasgroup", r.IpasudorunasgroupGroup);
    Tag(out, "ipasudorunasextgroup", r.Ipasudorunasextgroup);
  } else if (list == List::kGroupMember) {
    freeipa::GroupShowArgs args{.Cn = rule};
    freeipa::GroupShowOptionalArgs opt;
    opt.All = true;
    auto shown = ipa->GroupShow(&args, &opt);
    if (!shown.ok()) return {shown.status().ToString()};
    Tag(out, "user", shown->Result.MemberUser);
    Tag(out, "group", shown->Result.MemberGroup);
  } else if (list == List::kHostgroupMember) {
    freeipa::HostgroupShowArgs args{.Cn = rule};
    freeipa::HostgroupShowOptionalArgs opt;
    opt.All = true;
    auto shown = ipa->HostgroupShow(&args, &opt);
    if (!shown.ok()) return {shown.status().ToString()};
    Tag(out, "host", shown->Result.MemberHost);
    Tag(out, "hostgroup", shown->Result.MemberHostgroup);
  } else {
    freeipa::HbacruleShowArgs args{.Cn = rule};
    freeipa::HbacruleShowOptionalArgs opt;
    opt.All = true;
    auto shown = ipa->HbacruleShow(&args, &opt);
    if (!shown.ok()) return {shown.status().ToString()};
    const auto& r = shown->Result;
    Tag(out, "user", r.MemberuserUser);
    Tag(out, "group", r.MemberuserGroup);
    Tag(out, "host", r.MemberhostHost);
    Tag(out, "hostgroup", r.MemberhostHostgroup);
    Tag(out, "hbacsvc", r.MemberserviceHbacsvc);
    Tag(out, "hbacsvcgroup", r.MemberserviceHbacsvcgroup);
  }
  // Sorting the tagged text makes the result independent of the reply's order and of the Tag calls
  // above: "group:z" comes before "user:a". Duplicates stay.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace names
