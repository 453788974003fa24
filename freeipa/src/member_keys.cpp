/*
 * Turns member names into keys that can be compared; the hard case is a short host name, which
 * FreeIPA may resolve to one host, none or several. remembered_ holds what a name stood for when
 * it was stored and goes before found_, the cache of lookup answers. StoredJson writes these
 * meanings out and RememberAll reads them back, so a name keeps its meaning even when the server
 * would now answer differently. Names of other kinds and full host names are keyed without a
 * lookup.
 */
#include "freeipa/member_keys.h"

#include "freeipa/error_codes.h"
#include "freeipa/json.h"
#include "freeipa/member_names.h"

namespace freeipa {

bool FoundSeveralHosts(const Status& status) { return HasErrorCode(status, kSingleMatchExpectedCode); }

// Naming the host in full mends a configuration or an import's id, not a
// state: a short name there fails every refresh, whatever is configured.
Status SeveralHostsStatus(const std::string& name, const std::string& held, const Status& answer) {
  const std::string hint = held.empty() ? "" : " (\"" + held + "\" is the member held now)";
  return Status::Wrap("host \"" + name + "\" names several hosts, and FreeIPA refuses such a name as a member" + hint +
                          ": name the host in full, in the configuration and in an import's id; where the state "
                          "holds the short name, every refresh fails whatever the configuration names: run "
                          "terraform destroy -refresh=false, or terraform state rm and an import by the full name",
                      answer);
}

std::string SeveralHostsRefusal(const std::string& name, const std::string& held, const Status& answer) {
  return SeveralHostsStatus(name, held, answer).ToString();
}

std::vector<std::string> HostsUnderLabel(std::string_view label, const std::vector<std::string>& hosts) {
  std::vector<std::string> out;
  for (const auto& host : hosts) {
    const std::string key = HostNameKey(host);
    const auto dot = key.find('.');
    // The whole first label must match: "Db1" finds "DB1.Example.Test" but not
    // "db10.example.test", and a held "db1" without a dot is left out.
    if (dot != std::string::npos && SameIgnoringCase(std::string_view(key).substr(0, dot), label)) {
      out.push_back(host);
    }
  }
  return out;
}

Result<std::string> MemberKeys::Found(const std::string& name) {
  if (auto it = found_.find(name); it != found_.end()) return it->second;
  auto found = lookup_(name);
  // One host, none and several are answers about the name and are kept. A failure such as a
  // refused connection is not, so the next call asks again.
  if (found.ok() || IsNotFound(found.status()) || FoundSeveralHosts(found.status())) found_.emplace(name, found);
  return found;
}

Result<std::string> MemberKeys::Key(std::string_view kind, const std::string& name) {
  if (!IsShortHostName(kind, name)) return MemberNameKey(kind, name);
  if (auto it = remembered_.find(name); it != remembered_.end()) return MemberNameKey(kind, it->second);
  auto found = Found(name);
  if (found.ok()) return MemberNameKey(kind, *found);
  // With no single host the name is keyed as itself, lower-cased, so that comparing can go on;
  // HostKey returns an error for the same answers.
  if (IsNotFound(found.status()) || FoundSeveralHosts(found.status())) return MemberNameKey(kind, name);
  return Status::Wrap("looking up host " + name, found.status());
}

Status MemberKeys::Ambiguity(std::string_view kind, const std::string& name) {
  if (!IsShortHostName(kind, name) || remembered_.contains(name)) return Status();
  auto found = Found(name);
  if (!found.ok() && FoundSeveralHosts(found.status())) return found.status();
  // A lookup that failed for another reason, such as a lost connection, passes as OK here; Key is
  // the one that reports it.
  return Status();
}

Status MemberKeys::SettleForRemoval(std::string_view kind, const std::string& name,
                                    const std::vector<std::string>& held) {
  const Status answer = Ambiguity(kind, name);
  if (answer.ok()) return answer;
  // Call this before Key when removing, as it decides what Key returns. With "db1" ambiguous and
  // "DB1.Example.Test" the only held host under that label, the name is remembered as
  // "db1.example.test". With none held the name stays its own key, and with two or more the
  // removal is refused.
  const std::vector<std::string> under = HostsUnderLabel(HostNameKey(name), held);
  if (under.size() > 1) {
    return Status::Wrap("host \"" + name + "\" names several hosts, and the parent holds more than one of them, so " +
                            "which the state's short name stands for cannot be told: run terraform state rm, and an " +
                            "import by the full name of the member",
                        answer);
  }
  if (under.size() == 1) Remember(name, HostNameKey(under.front()));
  return Status();
}

Result<std::string> MemberKeys::HostKey(const std::string& name) {
  if (!IsShortHostName("host", name)) return HostNameKey(name);
  if (auto it = remembered_.find(name); it != remembered_.end()) return HostNameKey(it->second);
  auto found = Found(name);
  if (!found.ok()) return Status::Wrap("looking up host " + name, found.status());
  return HostNameKey(*found);
}

void MemberKeys::Remember(const std::string& name, const std::string& stored) {
  remembered_.insert_or_assign(name, stored);
}

std::optional<std::string> MemberKeys::StoredAs(const std::string& name) const {
  if (auto it = remembered_.find(name); it != remembered_.end()) return it->second;
  auto it = found_.find(name);
  if (it == found_.end()) return std::nullopt;
  if (it->second.ok()) return *it->second;
  // A name without a host is stored as itself. One that finds several hosts, or was not looked up
  // yet, has no answer and gives nullopt; no lookup is made here.
  if (IsNotFound(it->second.status())) return name;
  return std::nullopt;
}

std::string MemberKeys::StoredJson(const std::vector<std::string>& names) const {
  Json::Object stored;
  for (const auto& name : names) {
    // Full names are left out because their key does not depend on what the server finds.
    if (!IsShortHostName("host", name)) continue;
    if (auto as = StoredAs(name)) stored.insert_or_assign(name, Json(*as));
  }
  if (stored.empty()) return "";
  auto text = Json(std::move(stored)).Dump();
  return text.ok() ? *text : "";
}

void MemberKeys::RememberAll(std::string_view json) {
  auto parsed = Json::Parse(json);
  // Text that is not a JSON object changes nothing, and a value that is not a string is skipped:
  // from {"web1": "web1.example.test", "bad": 3} only web1 is remembered.
  if (!parsed.ok() || parsed->kind() != Json::Kind::kObject) return;
  for (const auto& [name, as] : parsed->as_object()) {
    if (as.kind() == Json::Kind::kString) Remember(name, as.as_string());
  }
}

}  // namespace freeipa
