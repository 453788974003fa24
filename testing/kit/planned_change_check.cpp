/*
 * Finds updates that were planned and applied but left the server as it was. UnappliedChanges
 * picks the apply calls out of the harness's RPC log, gathers which resource added or dropped
 * which list member, and then judges each call: PlannedChanges names the attributes that differ
 * and are not excused by Allowed, and ChangedServer looks for a write among the requests logged
 * during the call. A call with such attributes and no such write becomes one line of the result.
 * The handovers must be complete before the first call is judged, since a later call may drop the
 * member an earlier one adds.
 */
#include "testing/kit/planned_change_check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

namespace testkit {

namespace {

using freeipa::Json;

// Null when `object` is no object or lacks the key; a key holding JSON null gives a pointer to
// that null. The pointer leads into `object`, which must outlive it.
const Json* Field(const Json& object, std::string_view key) {
  if (object.kind() != Json::Kind::kObject) return nullptr;
  auto it = object.as_object().find(key);
  return it == object.as_object().end() ? nullptr : &it->second;
}

std::string Text(const Json& object, std::string_view key) {
  const Json* v = Field(object, key);
  return v != nullptr && v->kind() == Json::Kind::kString ? v->as_string() : std::string();
}

double Number(const Json& object, std::string_view key) {
  const Json* v = Field(object, key);
  return v != nullptr && v->kind() == Json::Kind::kNumber ? v->as_number() : -1;
}

// The harness's marker for a value not known until the apply.
constexpr std::string_view kUnknown = "<unknown>";

bool HasError(const Json& call) {
  const Json* diags = Field(call, "diagnostics");
  if (diags == nullptr || diags->kind() != Json::Kind::kArray) return false;
  return std::any_of(diags->as_array().begin(), diags->as_array().end(),
                     [](const Json& d) { return Text(d, "severity") == "error"; });
}

// "orlenbay" of "registry.terraform.io/orlenbay/freeipa".
std::string Namespace(const std::string& address) {
  auto first = address.find('/');
  // For "registry.terraform.io/orlenbay/freeipa" the slashes are at 21 and 30, so 30 - 21 - 1 = 8
  // characters are taken from 22. Without a slash the address is returned whole.
  auto second = address.find('/', first + 1);
  return first == std::string::npos ? address : address.substr(first + 1, second - first - 1);
}

// `v` with every text lower-cased and without a final dot.
Json Lowered(const Json& v) {
  switch (v.kind()) {
    case Json::Kind::kString: {
      std::string s = v.as_string();
      std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
      // A lone "." is kept, so the DNS root does not become an empty text.
      if (s.size() > 1 && s.back() == '.') s.pop_back();
      return s;
    }
    case Json::Kind::kArray: {
      Json::Array out;
      // The order is kept: two lists with the same texts in another order stay different.
      for (const auto& e : v.as_array()) out.push_back(Lowered(e));
      return out;
    }
    default:
      return v;
  }
}

// An SOA mailbox as FreeIPA stores it: an address's "@" becomes a dot and
// the dots before it are escaped; lower-cased, without a final dot.
std::string MailboxName(const Json& v) {
  if (v.kind() != Json::Kind::kString) return "";
  const std::string& text = v.as_string();
  const size_t at = text.find('@');
  if (at == std::string::npos) return Lowered(v).as_string();
  std::string name;
  // Only dots before the "@" are escaped: the local part "dns.admin" with the domain
  // "Example.com." becomes "dns\.admin.example.com".
  for (char c : text.substr(0, at)) name += c == '.' ? std::string("\\.") : std::string(1, c);
  return Lowered(Json(name + "." + text.substr(at + 1))).as_string();
}

// The first labels of a host name or a list of them, lower-cased: a short name and
// the full name of the one host FreeIPA finds for it are one.
std::set<std::string> FirstLabels(const Json& hosts) {
  std::set<std::string> out;
  if (hosts.kind() == Json::Kind::kString) return FirstLabels(Json(std::vector<Json>{hosts}));
  if (hosts.kind() != Json::Kind::kArray) return out;
  const Json lowered = Lowered(hosts);
  for (const auto& h : lowered.as_array()) {
    // "Web1.example.com" and "web1" both give "web1"; a name without a dot is taken whole, since
    // find then returns npos. The set forgets order and repeats.
    if (h.kind() == Json::Kind::kString) out.insert(h.as_string().substr(0, h.as_string().find('.')));
  }
  return out;
}

// A record name relative to `zone`: lower-cased, an absolute name within
// the zone cut to its labels, the zone itself as "@".
std::string RelativeName(const Json& name, const Json* zone) {
  if (name.kind() != Json::Kind::kString) return "";
  // Read before Lowered takes the final dot away, for that dot is what tells an absolute name from
  // a relative one.
  const bool absolute = name.as_string().ends_with('.');
  std::string n = Lowered(name).as_string();
  const std::string z = zone != nullptr ? Lowered(*zone).as_string() : "";
  if (!absolute || z.empty()) return n;
  if (n == z) return "@";
  return n.ends_with("." + z) ? n.substr(0, n.size() - z.size() - 1) : n;
}

// The lower-cased texts of a list in `after` and not in `before`.
std::set<std::string> Added(const Json* before, const Json* after) {
  // A null pointer or a value that is no list counts as an empty list, so a create adds all its
  // members. Callers swap the arguments to get what was dropped: from ["a", "b"] to ["B", "c"],
  // "c" is added and "a" is dropped.
  std::set<std::string> out;
  if (after == nullptr || after->kind() != Json::Kind::kArray) return out;
  std::set<std::string> held;
  if (before != nullptr && before->kind() == Json::Kind::kArray) {
    const Json lowered = Lowered(*before);
    for (const auto& e : lowered.as_array()) {
      if (e.kind() == Json::Kind::kString) held.insert(e.as_string());
    }
  }
  const Json lowered = Lowered(*after);
  for (const auto& e : lowered.as_array()) {
    if (e.kind() == Json::Kind::kString && !held.contains(e.as_string())) out.insert(e.as_string());
  }
  return out;
}

// Which resources of an apply added and dropped each member of a list:
// keyed by provider, type, parent name, attribute and member.
struct Handovers {
  std::map<std::string, std::set<std::string>> added, dropped;  // the resources' addresses

  static std::string Key(const std::string& provider, const std::string& type, const std::string& parent,
                         const std::string& attribute, const std::string& member) {
    // Newlines keep the parts apart. The parent is lower-cased so that two resources spelling it
    // differently share a key; `member` comes lower-cased from Added.
    return provider + '\n' + type + '\n' + Lowered(Json(parent)).as_string() + '\n' + attribute + '\n' + member;
  }
};

const Json* ObjectOrNull(const Json* v) { return v != nullptr && v->kind() == Json::Kind::kObject ? v : nullptr; }

// Records the list moves of each apply call, creates and deletes included: a membership destroyed
// in the same apply drops its members, and the check of one that takes them over must find that
// here.
Handovers HandoversOf(const std::vector<Json>& calls) {
  Handovers out;
  for (const Json& call : calls) {
    const Json* prior = ObjectOrNull(Field(call, "prior_state"));
    const Json* planned = ObjectOrNull(Field(call, "planned_state"));
    // A delete has no planned object, so its parent name and attributes come from the prior state.
    const Json* named = planned != nullptr ? planned : prior;
    if (named == nullptr) continue;
    const std::string provider = Namespace(Text(call, "provider")), type = Text(call, "type_name");
    const std::string parent = Text(*named, "name"), addr = Text(call, "addr");
    for (const auto& [attribute, ignored] : named->as_object()) {
      const Json* before = prior != nullptr ? Field(*prior, attribute) : nullptr;
      const Json* after = planned != nullptr ? Field(*planned, attribute) : nullptr;
      for (const auto& m : Added(before, after)) {
        out.added[Handovers::Key(provider, type, parent, attribute, m)].insert(addr);
      }
      for (const auto& m : Added(after, before)) {
        out.dropped[Handovers::Key(provider, type, parent, attribute, m)].insert(addr);
      }
    }
  }
  return out;
}

// Whether every member `call` adds to `attribute` another resource drops,
// and every one it drops another adds.
bool HandedOver(const Handovers& handovers, const Json& call, const std::string& attribute, const Json* before,
                const Json& after) {
  const Json* planned = Field(call, "planned_state");
  const std::string provider = Namespace(Text(call, "provider")), type = Text(call, "type_name");
  const std::string parent = planned != nullptr ? Text(*planned, "name") : "", addr = Text(call, "addr");
  // The calling resource's own address does not count, so a resource replaced within the apply,
  // which drops and adds the same member itself, is not its own partner.
  auto by_another = [&](const std::map<std::string, std::set<std::string>>& moves, const std::string& member) {
    auto it = moves.find(Handovers::Key(provider, type, parent, attribute, member));
    return it != moves.end() && std::any_of(it->second.begin(), it->second.end(),
                                            [&](const std::string& a) { return a != addr; });
  };
  const auto added = Added(before, &after), dropped = Added(&after, before);
  // Nothing added or dropped means the values differ in some other way, such as order or null
  // against an empty list. That is no handover, and the all_of calls below would pass empty sets.
  if (added.empty() && dropped.empty()) return false;
  // In a swap, one resource goes from ["a"] to ["b"] and another from ["b"] to ["a"]: for the
  // first, "b" is in the other's drops and "a" in its adds. If either half is missing, this
  // condition does not excuse the change.
  return std::all_of(added.begin(), added.end(), [&](const auto& m) { return by_another(handovers.dropped, m); }) &&
         std::all_of(dropped.begin(), dropped.end(), [&](const auto& m) { return by_another(handovers.added, m); });
}

// Whether every member `call` adds to `attribute` a resource of its type and
// parent drops from `other`, and every one it drops one adds to `other` or
// this call's planned `other` keeps.
bool HandedBetween(const Handovers& handovers, const Json& call, const std::string& other, const Json* before,
                   const Json& after) {
  const Json* planned = Field(call, "planned_state");
  const std::string provider = Namespace(Text(call, "provider")), type = Text(call, "type_name");
  const std::string parent = planned != nullptr ? Text(*planned, "name") : "";
  // Unlike in HandedOver, the same resource may be the partner, because it can move a name from
  // one of its lists to the other.
  auto moved = [&](const std::map<std::string, std::set<std::string>>& moves, const std::string& member) {
    return moves.contains(Handovers::Key(provider, type, parent, other, member));
  };
  const std::set<std::string> kept = Added(nullptr, planned != nullptr ? Field(*planned, other) : nullptr);
  const auto added = Added(before, &after), dropped = Added(&after, before);
  if (other.empty() || (added.empty() && dropped.empty())) return false;
  // An added name must have left the other list in this apply; finding it there unchanged is not
  // enough. A dropped name may have moved there or have been there all along.
  return std::all_of(added.begin(), added.end(), [&](const auto& m) { return moved(handovers.dropped, m); }) &&
         std::all_of(dropped.begin(), dropped.end(),
                     [&](const auto& m) { return moved(handovers.added, m) || kept.contains(m); });
}

bool Allowed(const std::vector<NoOpAllowance>& allowed, const Handovers& handovers, const Json& call,
             const std::string& attribute, const Json* before, const Json& after) {
  const std::string provider = Namespace(Text(call, "provider"));
  const std::string type = Text(call, "type_name");
  using When = NoOpAllowance::When;
  return std::any_of(allowed.begin(), allowed.end(), [&](const NoOpAllowance& a) {
    if ((!a.provider.empty() && a.provider != provider) || a.type != type || a.attribute != attribute) return false;
    switch (a.when) {
      case When::kAlways:
        return true;
      case When::kToNull:
        return after.is_null() || (after.kind() == Json::Kind::kArray && after.as_array().empty());
      case When::kTurnedOff:
        return after.is_null() || after == Json(false);
      case When::kFromNull:
        return before == nullptr || before->is_null();
      case When::kRespelled:
        return before != nullptr && Lowered(*before) == Lowered(after);
      case When::kSameHosts:
        return before != nullptr && FirstLabels(*before) == FirstLabels(after);
      case When::kHandedOver:
        return HandedOver(handovers, call, attribute, before, after);
      case When::kHandedBetweenLists:
        return HandedBetween(handovers, call, a.shared_with, before, after);
      case When::kSameDnsName: {
        const Json* planned = Field(call, "planned_state");
        const Json* zone = planned != nullptr ? Field(*planned, "zone_name") : nullptr;
        return before != nullptr && RelativeName(*before, zone) == RelativeName(after, zone);
      }
      case When::kFromComputedName: {
        const Json* planned = Field(call, "planned_state");
        const Json* prior = Field(call, "prior_state");
        // The planned state decides which attribute holds the computed name: computed_zone_name
        // where it exists, otherwise id. An unchanged computed name shows that the new spelling
        // leads to the same zone, so `after` itself is not compared; `before` must be that
        // computed name, as it is after an import.
        const char* key = planned != nullptr && Field(*planned, "computed_zone_name") ? "computed_zone_name" : "id";
        const Json* computed = planned != nullptr ? Field(*planned, key) : nullptr;
        const Json* held = prior != nullptr ? Field(*prior, key) : nullptr;
        return before != nullptr && computed != nullptr && held != nullptr && *computed == *held &&
               Lowered(*before) == Lowered(*computed);
      }
      case When::kSameMailbox:
        // MailboxName gives "" for anything but a text, so the emptiness test keeps two non-texts
        // from passing as the same mailbox.
        return before != nullptr && !MailboxName(*before).empty() && MailboxName(*before) == MailboxName(after);
      case When::kNoText: {
        auto no_text = [](const Json& v) { return v.is_null() || v == Json(""); };
        return before != nullptr && no_text(*before) && no_text(after);
      }
    }
    return false;
  });
}

// The attributes a plan changes from the prior state, less those whose new
// value is only known at apply and those allowed to change nothing.
std::vector<std::string> PlannedChanges(const Json& call, const std::vector<NoOpAllowance>& allowed,
                                        const Handovers& handovers) {
  const Json* prior = Field(call, "prior_state");
  const Json* planned = Field(call, "planned_state");
  std::vector<std::string> out;
  if (prior == nullptr || planned == nullptr || prior->kind() != Json::Kind::kObject ||
      planned->kind() != Json::Kind::kObject) {
    return out;  // a create or a delete
  }
  for (const auto& [name, value] : planned->as_object()) {
    // Only a value unknown as a whole is skipped; a list holding the marker among its elements is
    // still compared.
    if (value.kind() == Json::Kind::kString && value.as_string() == kUnknown) continue;
    const Json* before = Field(*prior, name);
    if (before != nullptr && *before == value) continue;
    if (Allowed(allowed, handovers, call, name, before, value)) continue;
    out.push_back(name);
  }
  return out;
}

// A JSON-RPC request's method; empty for other paths.
std::string Method(const Json& entry) {
  const std::string path = Text(entry, "path");
  if (path != "/ipa/session/json" && path != "/ipa/json") return "";
  auto body = Json::Parse(Text(entry, "body"));
  return body.ok() ? Text(*body, "method") : std::string();
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Any method not recognised here counts as a write, so user_mod does and user_show does not.
bool IsRead(std::string_view method) {
  static constexpr std::array<std::string_view, 7> kReads = {"ping",   "env",          "schema", "json_metadata",
                                                             "whoami", "i18n_messages", "session_logout"};
  return EndsWith(method, "_show") || EndsWith(method, "_find") ||
         std::find(kReads.begin(), kReads.end(), method) != kReads.end();
}

// A request that changed the server: a write answered 200 without an error,
// and a member command that completed at least one member.
bool ChangedServer(const Json& entry) {
  const std::string method = Method(entry);
  if (method.empty() || IsRead(method)) return false;
  if (Number(entry, "status") != 200) return false;
  const Json* code = Field(entry, "error_code");
  if (code != nullptr && !code->is_null()) return false;
  const Json* completed = Field(entry, "completed");
  // An entry without a count passes on its status and error code alone. With a count, 0 completed
  // means that no member was changed, though the request itself was answered without an error.
  return completed == nullptr || completed->is_null() || completed->as_number() > 0;
}

std::string Outcome(const Json& entry) {
  std::ostringstream out;
  out << Method(entry);
  const Json* code = Field(entry, "error_code");
  if (code != nullptr && !code->is_null()) {
    out << " (error " << code->as_number() << ")";
  } else if (const Json* completed = Field(entry, "completed"); completed != nullptr && !completed->is_null()) {
    out << " (" << completed->as_number() << " completed)";
  }
  return out.str();
}

}  // namespace

// Returns one line for each updating call whose unexcused changes met no successful write; an
// empty result means that none was found. Lines of `rpc_log` that do not parse or belong to
// another step are skipped, and a `sim_log` that is no array counts as no requests.
std::vector<std::string> UnappliedChanges(const std::string& rpc_log, const Json& sim_log,
                                          const std::vector<NoOpAllowance>& allowed) {
  std::vector<std::string> out;
  const Json::Array empty;
  const Json::Array& requests = sim_log.kind() == Json::Kind::kArray ? sim_log.as_array() : empty;
  std::vector<Json> calls;
  std::istringstream lines(rpc_log);
  for (std::string line; std::getline(lines, line);) {
    auto call = Json::Parse(line);
    if (call.ok() && Text(*call, "walk") == "apply" && Text(*call, "rpc") == "ApplyResourceChange") {
      calls.push_back(std::move(*call));
    }
  }
  const Handovers handovers = HandoversOf(calls);
  for (const Json& call : calls) {
    // A call that failed has already reported its error, and its changes cannot be expected on the
    // server.
    if (HasError(call)) continue;
    auto changed = PlannedChanges(call, allowed, handovers);
    if (changed.empty()) continue;
    const double from = Number(call, "started_us"), to = Number(call, "finished_us");
    std::vector<std::string> made;
    bool reached = false;
    for (const auto& entry : requests) {
      const double at = Number(entry, "started_us");
      // Requests are matched to the call by start time alone, both ends included, so both logs
      // must count their microseconds from the same zero.
      if (at < from || at > to || Method(entry).empty()) continue;
      made.push_back(Outcome(entry));
      reached = reached || ChangedServer(entry);
    }
    if (reached) continue;
    std::ostringstream line_out;
    line_out << Text(call, "addr") << ": the plan changed";
    for (const auto& name : changed) line_out << ' ' << name;
    line_out << " and no request changed the server (requests during the call:";
    if (made.empty()) line_out << " none";
    for (const auto& m : made) line_out << ' ' << m;
    line_out << ")";
    out.push_back(line_out.str());
  }
  return out;
}

}  // namespace testkit
