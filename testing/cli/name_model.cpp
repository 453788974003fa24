#include "testing/cli/name_model.h"

#include <algorithm>

namespace names {

namespace {

// A host's key, as host_add stores it: lower-cased, without a final dot.
std::string HostKey(const std::string& name) {
  std::string key = Lower(name);
  if (!key.empty() && key.back() == '.') key.pop_back();
  return key;
}

Kind KindOfMember(const std::string& attribute) {
  if (attribute == "group" || attribute == "runasgroup") return Kind::kGroup;
  if (attribute == "host") return Kind::kHost;
  if (attribute == "hostgroup") return Kind::kHostgroup;
  if (attribute == "hbacsvc") return Kind::kHbacsvc;
  if (attribute == "hbacsvcgroup") return Kind::kHbacsvcgroup;
  return Kind::kUser;
}

}  // namespace

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool IsSudo(List list) {
  return list == List::kSudoUser || list == List::kSudoHost || list == List::kSudoRunAsUser ||
         list == List::kSudoRunAsGroup;
}

const char* ParentKind(List list) {
  if (IsSudo(list)) return "sudorule";
  if (list == List::kGroupMember) return "group";
  if (list == List::kHostgroupMember) return "hostgroup";
  return "hbacrule";
}

std::string ExternalAttribute(List list, Kind kind) {
  // sudorule.py: add_user and remove_user keep both users and groups in
  // "externaluser"; the run-as lists and hosts have one attribute each. Host
  // groups, every HBAC list and the members of user and host groups keep
  // nothing the directory does not know (a user group's
  // ipaexternalmember needs a trust).
  switch (list) {
    case List::kSudoUser:
      return "externaluser";
    case List::kSudoHost:
      return kind == Kind::kHost ? "externalhost" : "";
    case List::kSudoRunAsUser:
      return "ipasudorunasextuser";
    case List::kSudoRunAsGroup:
      return "ipasudorunasextgroup";
    default:
      return "";
  }
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kUser:
      return "user";
    case Kind::kGroup:
      return "group";
    case Kind::kHost:
      return "host";
    case Kind::kHostgroup:
      return "hostgroup";
    case Kind::kHbacsvc:
      return "hbacsvc";
    case Kind::kHbacsvcgroup:
      return "hbacsvcgroup";
  }
  return "";
}

std::string MemberAttribute(List list, Kind kind) {
  if (list == List::kSudoRunAsUser) return "runasuser";
  if (list == List::kSudoRunAsGroup) return "runasgroup";
  return KindName(kind);
}

const char* MeaningName(Meaning m) {
  switch (m) {
    case Meaning::kMember:
      return "member";
    case Meaning::kExternal:
      return "external";
    case Meaning::kRefused:
      return "refused";
    case Meaning::kAmbiguous:
      return "ambiguous";
  }
  return "";
}

std::set<std::string>& Directory::Of(Kind kind) {
  switch (kind) {
    case Kind::kUser:
      return users_;
    case Kind::kGroup:
      return groups_;
    case Kind::kHost:
      return hosts_;
    case Kind::kHostgroup:
      return hostgroups_;
    case Kind::kHbacsvc:
      return services_;
    case Kind::kHbacsvcgroup:
      return servicegroups_;
  }
  return users_;
}

const std::set<std::string>& Directory::Of(Kind kind) const { return const_cast<Directory*>(this)->Of(kind); }

void Directory::Add(Kind kind, const std::string& name) {
  Of(kind).insert(kind == Kind::kHost ? HostKey(name) : Lower(name));
}

void Directory::AddUserWithPrivateGroup(const std::string& name) {
  Add(Kind::kUser, name);
  Add(Kind::kGroup, name);
  private_groups_.insert(Lower(name));
}

void Directory::Remove(Kind kind, const std::string& name) {
  if (kind == Kind::kUser) private_groups_.erase(Lower(name));
  Of(kind).erase(kind == Kind::kHost ? HostKey(name) : Lower(name));
}

bool Directory::Has(Kind kind, const std::string& name) const {
  return Of(kind).contains(kind == Kind::kHost ? HostKey(name) : Lower(name));
}

std::vector<std::string> Directory::HostsLabelled(const std::string& label) const {
  std::vector<std::string> found;
  const std::string want = Lower(label);
  for (const auto& fqdn : hosts_) {
    if (fqdn.substr(0, fqdn.find('.')) == want) found.push_back(fqdn);
  }
  return found;
}

bool Directory::Alive(const Value& member) const {
  return member.external() || Has(KindOfMember(member.attribute), member.text);
}

const Value* RuleValues::Find(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

void RuleValues::Put(const Value& value) { values_.emplace(value.Key(), value); }

std::vector<std::string> RuleValues::Tags() const {
  std::vector<std::string> tags;
  for (const auto& [key, value] : values_) tags.push_back(value.Tag());
  std::sort(tags.begin(), tags.end());
  return tags;
}

Stands Resolve(List list, Kind kind, const std::string& name, const Directory& dir) {
  const std::string member = MemberAttribute(list, kind);
  if (kind == Kind::kHost) {
    // As sent: a final dot stays, and no host is keyed with one.
    const std::string key = Lower(name);
    if (!key.empty() && key.back() != '.' && dir.Has(Kind::kHost, key)) return {Meaning::kMember, {member, key}};
    // host.py get_dn: a name that is no host's full name is looked up as the
    // serverhostname (first label) of one host; several raise
    // SingleMatchExpected.
    if (key.find('.') == std::string::npos) {
      const auto labelled = dir.HostsLabelled(key);
      if (labelled.size() == 1) return {Meaning::kMember, {member, labelled.front()}};
      if (labelled.size() > 1) return {Meaning::kAmbiguous, {}};
    }
  } else if (dir.Has(kind, name)) {
    return {Meaning::kMember, {member, Lower(name)}};
  }
  const std::string external = ExternalAttribute(list, kind);
  // add_external_post_callback stores entry[0].lower().
  if (!external.empty()) return {Meaning::kExternal, {external, Lower(name)}};
  return {Meaning::kRefused, {}};
}

bool AddByCommand(RuleValues& rule, List list, Kind kind, const std::string& name, const Directory& dir) {
  const Stands s = Resolve(list, kind, name, dir);
  // The member lookup runs again in the post-callback (get_dn), where a
  // SingleMatchExpected fails the whole command.
  if (s.meaning == Meaning::kAmbiguous) return false;
  // Members: LDAPAddMember, "already a member" when held. External values:
  // appended unless the attribute holds the name in any case.
  if (s.meaning == Meaning::kMember || s.meaning == Meaning::kExternal) rule.Put(s.value);
  return true;
}

void RemoveByCommand(RuleValues& rule, List list, Kind kind, const std::string& name, const Directory& dir) {
  const Stands s = Resolve(list, kind, name, dir);
  if (s.meaning == Meaning::kMember && rule.Holds(s.value.Key())) {
    rule.Erase(s.value.Key());
    return;
  }
  // remove_external_post_callback: entry[0].lower(), or as given.
  if (const std::string external = ExternalAttribute(list, kind); !external.empty()) {
    rule.Erase(Value{external, Lower(name)}.Key());
  }
}

bool BeyondEveryRemove(List list, const Value& external, const RuleValues& held, bool others) {
  // sudorule.py: externaluser, ipasudorunasextuser and ipasudorunasextgroup
  // are single-valued params whose validators raise "deprecated".
  if (!others || (external.attribute != "externaluser" && external.attribute != "ipasudorunasextuser" &&
                  external.attribute != "ipasudorunasextgroup")) {
    return false;
  }
  // The member kinds whose remove falls back on that attribute:
  // sudorule_remove_user's users and groups, sudorule_remove_runasuser's
  // users, sudorule_remove_runasgroup's groups.
  std::vector<Kind> kinds;
  if (list == List::kSudoUser) kinds = {Kind::kUser, Kind::kGroup};
  if (list == List::kSudoRunAsUser) kinds = {Kind::kUser};
  if (list == List::kSudoRunAsGroup) kinds = {Kind::kGroup};
  if (kinds.empty()) return false;
  return std::all_of(kinds.begin(), kinds.end(), [&](Kind k) {
    return held.Holds(Value{MemberAttribute(list, k), Lower(external.text)}.Key());
  });
}

void DeleteObject(Directory& dir, RuleValues& rule, List list, Kind kind, const std::string& name) {
  // user_del: the managed entry plugin deletes the user's private group.
  if (kind == Kind::kUser && dir.HasPrivateGroup(name)) DeleteObject(dir, rule, list, Kind::kGroup, name);
  dir.Remove(kind, name);
  rule.Erase(Value{MemberAttribute(list, kind), kind == Kind::kHost ? HostKey(name) : Lower(name)}.Key());
}

}  // namespace names
