/*
 * Reads the simulator's activity report over its HTTP interface into a SimActivity, and lets a
 * HeldRequest be matched by a name among its options. ReadActivity lower-cases each held request's
 * parent and texts, and Names relies on that: it lowers only the value it is given.
 */
#include "testing/cli/sim_activity.h"

#include <algorithm>
#include <cctype>

#include "freeipa/json.h"

namespace cli {

namespace {

std::string Lowered(std::string s) {
  // tolower is undefined for a negative char, so each byte goes through unsigned char first.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// A text matches whole or by what follows its first '='. For example, "JDoe" is lowered to "jdoe"
// and matches both "jdoe" and "uid=jdoe".
bool HeldRequest::Names(const std::string& value) const {
  const std::string want = Lowered(value);
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
    const auto eq = t.find('=');
    return t == want || (eq != std::string::npos && t.substr(eq + 1) == want);
  });
}

SimActivity ReadActivity(const e2e::Sim& sim) {
  SimActivity a;
  auto parsed = freeipa::Json::Parse(sim.Get("/_sim/activity"));
  if (!parsed.ok() || parsed->kind() != freeipa::Json::Kind::kObject) {
    a.active = 1;  // unknown: not settled
    return a;
  }
  const auto& o = parsed->as_object();
  // The pointer leads into `parsed`, so it holds only until ReadActivity returns.
  auto field = [&](const char* name) -> const freeipa::Json* {
    auto it = o.find(name);
    return it == o.end() ? nullptr : &it->second;
  };
  if (const auto* v = field("active"); v && v->kind() == freeipa::Json::Kind::kNumber) {
    a.active = static_cast<int>(v->as_number());
  }
  if (const auto* v = field("quiet_ms"); v && v->kind() == freeipa::Json::Kind::kNumber) a.quiet_ms = v->as_number();
  if (const auto* v = field("writes"); v && v->kind() == freeipa::Json::Kind::kObject) {
    for (const auto& [parent, n] : v->as_object()) a.writes[parent] = static_cast<int>(n.as_number());
  }
  if (const auto* v = field("held"); v && v->kind() == freeipa::Json::Kind::kArray) {
    for (const auto& h : v->as_array()) {
      const auto& e = h.as_object();
      HeldRequest held{Lowered(e.at("parent").as_string()), e.at("kind").as_string(), {}};
      if (auto t = e.find("texts"); t != e.end() && t->second.kind() == freeipa::Json::Kind::kArray) {
        for (const auto& text : t->second.as_array()) held.texts.push_back(Lowered(text.as_string()));
      }
      a.held.push_back(std::move(held));
    }
  }
  return a;
}

}  // namespace cli
