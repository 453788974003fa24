// Member names keyed as FreeIPA would store them, so that two spellings of
// one member compare alike and two members never do. A short host name is
// keyed by the host FreeIPA's lookup finds for it, which only the server
// knows; one MemberKeys asks it once per name, for one operation.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "freeipa/status.h"

namespace freeipa {

class MemberKeys {
 public:
  // Shows the host `name` finds (host_show): its full name, or FreeIPA's
  // error.
  using HostLookup = std::function<Result<std::string>(const std::string& name)>;

  explicit MemberKeys(HostLookup lookup) : lookup_(std::move(lookup)) {}

  // MemberNameKey of `name`; a short host name is the key of the host it
  // finds. One it finds none for (NotFound) or several (SingleMatchExpected)
  // keys as itself, as a name to send: a sudo rule keeps it so, or holds
  // an external value of that name, other parents refuse it. Any other
  // failure of the lookup is the error. A read or a removal asks
  // Ambiguity too: several found never says which host the parent holds.
  Result<std::string> Key(std::string_view kind, const std::string& name);

  // FreeIPA's answer (SingleMatchExpected) where `name` is a short host
  // name that finds several hosts and nothing remembered says which it
  // stood for, so that Key took it for itself; OK for any other name, and
  // where the lookup failed otherwise (Key's error). Shares Key's lookups.
  Status Ambiguity(std::string_view kind, const std::string& name);

  // For a removal from a parent whose member hosts (no external values)
  // are `held`: an ambiguous name (Ambiguity) stands for the one host among
  // them under its label from now on (Remember), which FreeIPA's remove
  // would refuse to find by the name. None held under it leaves the name as
  // it is: nothing it may stand for is there. Several: the refusal, which
  // tells how to say which: the state given up, and an import by the full
  // name.
  Status SettleForRemoval(std::string_view kind, const std::string& name, const std::vector<std::string>& held);

  // The key of the host `name` names, for a parent that holds hosts only
  // (a host's managers): a short name that finds no host or several is
  // that lookup's error too. Shares Key's lookups.
  Result<std::string> HostKey(const std::string& name);

  // What a short host name stood for when FreeIPA stored it: the full name
  // of the host it found, or the name itself kept as an external host.
  // Key and HostKey take it as the answer and ask the server no more, so a
  // host enrolled later under that label or name changes nothing.
  void Remember(const std::string& name, const std::string& stored);
  // What the short name `name` stands for, by what was remembered or
  // found: the host's full name, the name itself where FreeIPA found no
  // host; nullopt where it was never asked or found several.
  std::optional<std::string> StoredAs(const std::string& name) const;
  // What was remembered for `name` alone (Remember, RememberAll), no
  // lookup's answer.
  std::optional<std::string> Recorded(const std::string& name) const {
    if (auto it = remembered_.find(name); it != remembered_.end()) return it->second;
    return std::nullopt;
  }
  // The host the server finds for the short name `name` now, whatever was
  // remembered for it: its full name, or the lookup's error (NotFound or
  // SingleMatchExpected where it finds none or several). Shares Key's
  // lookups.
  Result<std::string> FoundNow(const std::string& name) { return Found(name); }
  // What the short host names among `names` stand for, as a JSON object
  // ({"web1": "web1.example.test"}) for a resource to keep while they are
  // in its state; "" when none does. RememberAll takes it back, and
  // ignores anything else.
  std::string StoredJson(const std::vector<std::string>& names) const;
  void RememberAll(std::string_view json);

 private:
  // The lookup of a short name; the server's answers (a host, none,
  // several) are kept for the next ask, a failure without one is not.
  Result<std::string> Found(const std::string& name);

  HostLookup lookup_;
  std::map<std::string, Result<std::string>, std::less<>> found_;  // short name as given → full name or answer
  std::map<std::string, std::string, std::less<>> remembered_;  // short name as given → what it was stored as
};

// Whether a host lookup found more than one host (SingleMatchExpected):
// FreeIPA then refuses the name in every member command. Apart from one
// that found none (NotFound), which alone may mean a member is gone.
bool FoundSeveralHosts(const Status& status);

// Why the short host name `name`, which found several hosts (`answer`),
// cannot stand for the member `held` (none: ""), in a plan's place or a
// read's, and what works: a name in full where it is configured, and for
// one the state holds, a destroy without refresh or a new import.
std::string SeveralHostsRefusal(const std::string& name, const std::string& held, const Status& answer);
Status SeveralHostsStatus(const std::string& name, const std::string& held, const Status& answer);

// The full host names among `hosts` whose first label is `label`, without
// case: the hosts FreeIPA's lookup of that short name weighs, since it
// records a host's first label as its short name when the host is added.
std::vector<std::string> HostsUnderLabel(std::string_view label, const std::vector<std::string>& hosts);

}  // namespace freeipa
