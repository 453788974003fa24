#include "testing/cli/name_expectation.h"

#include <algorithm>

namespace names {

namespace {

enum class Action { kIdle, kCreate, kUpdate, kDestroy, kReplaceDestroyFirst, kReplaceCreateFirst };

const char* ActionName(Action a) {
  switch (a) {
    case Action::kIdle:
      return "idle";
    case Action::kCreate:
      return "create";
    case Action::kUpdate:
      return "update";
    case Action::kDestroy:
      return "destroy";
    case Action::kReplaceDestroyFirst:
      return "replace";
    case Action::kReplaceCreateFirst:
      return "replace-cbd";
  }
  return "";
}

bool IsShortHost(const Name& n) { return n.kind == Kind::kHost && n.text.find('.') == std::string::npos; }

std::vector<Name> Sorted(std::vector<Name> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// FreeIPA compares users, groups and hosts without case: a name respelled
// only in case is the same name (a short host name and its host's full name
// are two).
bool SameName(const Name& a, const Name& b) { return a.kind == b.kind && Lower(a.text) == Lower(b.text); }

bool Contains(const std::vector<Name>& names, const Name& n) {
  return std::any_of(names.begin(), names.end(), [&](const Name& m) { return SameName(m, n); });
}

template <class Map>
auto FindName(Map& by_name, const Name& n) {
  return std::find_if(by_name.begin(), by_name.end(), [&](const auto& entry) { return SameName(entry.first, n); });
}

// One resource instance's part in a run.
struct Planned {
  const Declared* declared = nullptr;  // null: destroyed
  Instance* instance = nullptr;        // null: created
  Action action = Action::kIdle;
};

}  // namespace

std::string Expectation::NameClass(const Name& name) const {
  switch (name.kind) {
    case Kind::kUser:
      return "user";
    case Kind::kGroup:
      return "group";
    case Kind::kHostgroup:
      return "hostgroup";
    case Kind::kHost:
      return IsShortHost(name) ? "short" : "full";
  }
  return "";
}

Stands Expectation::ValueOfName(const Name& name, const Instance* continuing) const {
  const Value* record = nullptr;
  if (continuing != nullptr) {
    if (auto it = FindName(continuing->records, name); it != continuing->records.end()) record = &it->second;
  }
  return ValueOf(list_, name.kind, name.text, dir_, record);
}

std::string Expectation::Owner(const std::string& key, const std::string& self) const {
  if (auto it = state_.find(self); it != state_.end() && it->second.owned.contains(key)) return "self";
  for (const auto& [address, instance] : state_) {
    if (address != self && instance.owned.contains(key)) return "other";
  }
  return "admin";
}

void Expectation::ForgetAll(std::set<std::string>* features) {
  for (const auto& [address, instance] : state_) {
    for (const auto& key : instance.owned) {
      if (rule_.Holds(key)) features->insert("forgotten");
    }
  }
  state_.clear();
}

bool Expectation::Importable(const Name& name) const {
  const Stands s = ValueOfName(name, nullptr);
  return s.meaning == Meaning::kAmbiguous || s.held_by(rule_);
}

std::set<std::string> Expectation::ValuesOf(const Declared& declared) const {
  auto it = state_.find(declared.address);
  const Instance* continuing = it == state_.end() ? nullptr : &it->second;
  std::set<std::string> keys;
  for (const auto& n : declared.names) {
    const Stands s = ValueOfName(n, continuing);
    if (!s.value.empty()) keys.insert(s.value.Key());
  }
  return keys;
}

void Expectation::Refresh(RunOutcome& out) {
  for (auto it = state_.begin(); it != state_.end();) {
    const std::string& address = it->first;
    Instance& instance = it->second;
    std::vector<Name> kept;
    for (const auto& n : instance.names) {
      const bool recorded = instance.records.contains(n);
      const Stands s = ValueOfName(n, &instance);
      // A short name without its record that finds several hosts cannot be
      // read: the refresh fails.
      if (s.meaning == Meaning::kAmbiguous) {
        out.failing[address].push_back(n);
        kept.push_back(n);
        continue;
      }
      const bool held = s.held_by(rule_);
      out.features.insert(std::string("refresh:") + NameClass(n) + ":" + MeaningName(s.meaning) +
                          (recorded ? ":record" : "") + (held ? ":held" : ":gone"));
      if (held) {
        kept.push_back(n);
      } else {
        instance.records.erase(n);
      }
    }
    // quillmoss keeps one member per resource and no record beside its id: a
    // member read as gone leaves the state, and what it owned stays as the
    // administrator's. brackenfold keeps the instance and what it owned.
    if (program_ == Program::kQuillmoss && kept.empty()) {
      for (const auto& key : instance.owned) {
        if (rule_.Holds(key)) out.features.insert("refresh:forgotten");
      }
      it = state_.erase(it);
      continue;
    }
    instance.names = kept;
    ++it;
  }
}

bool Expectation::SameObject(const Instance& instance, const Declared& declared) const {
  if (instance.names.size() != 1 || declared.names.size() != 1) return instance.names == declared.names;
  const Name& was = instance.names.front();
  const Name& is = declared.names.front();
  if (SameName(was, is)) return true;
  if (was.kind != Kind::kHost || is.kind != Kind::kHost) return false;
  const Stands before = ValueOfName(was, &instance);
  const Stands now = Resolve(list_, is.kind, is.text, dir_);
  return before.meaning == Meaning::kMember && now.meaning == Meaning::kMember && before.value.Key() == now.value.Key();
}

RunOutcome Expectation::Apply(const std::vector<Declared>& config, bool refresh,
                              const std::vector<Imported>& imports) {
  RunOutcome out;
  // Imports run in the plan, before the refresh of what is in the state.
  for (const auto& im : imports) {
    if (program_ == Program::kBrackenfold) {
      // Its id names only the parent and identifier: it adopts no member.
      state_[im.address] = Instance{.identifier = im.identifier};
      out.features.insert("import:list");
      continue;
    }
    const Stands s = ValueOfName(im.name, nullptr);
    if (s.meaning == Meaning::kAmbiguous || !s.held_by(rule_)) {
      out.failing[im.address].push_back(im.name);
      out.features.insert(std::string("import:fails:") + NameClass(im.name) + ":" + MeaningName(s.meaning));
      continue;
    }
    Instance instance{.names = {im.name}, .owned = {s.value.Key()}};
    if (IsShortHost(im.name)) instance.records[im.name] = s.value;
    state_[im.address] = instance;
    out.features.insert(std::string("import:") + NameClass(im.name) + ":" + MeaningName(s.meaning));
  }
  if (refresh) Refresh(out);

  // The plan: each address of the configuration and of the state.
  std::map<std::string, Planned> plan;
  for (const auto& d : config) plan[d.address].declared = &d;
  for (auto& [address, instance] : state_) plan[address].instance = &instance;
  for (auto& [address, p] : plan) {
    if (out.failing.contains(address)) continue;
    if (p.instance == nullptr) {
      p.action = Action::kCreate;
    } else if (p.declared == nullptr) {
      p.action = Action::kDestroy;
    } else if (program_ == Program::kBrackenfold ? p.instance->identifier != p.declared->identifier
                                                 : !SameObject(*p.instance, *p.declared)) {
      p.action = p.declared->create_before_destroy ? Action::kReplaceCreateFirst : Action::kReplaceDestroyFirst;
    } else if (Sorted(p.instance->names) != Sorted(p.declared->names)) {
      p.action = Action::kUpdate;
    }
    if (p.action != Action::kIdle) out.acting.insert(address);
  }

  // A name the run stores anew that FreeIPA refuses, or that several hosts
  // share, fails its resource.
  for (auto& [address, p] : plan) {
    if (p.declared == nullptr || p.action == Action::kIdle || p.action == Action::kDestroy) continue;
    for (const auto& n : p.declared->names) {
      if (p.action == Action::kUpdate && Contains(p.instance->names, n)) continue;
      const Stands s = ValueOfName(n, nullptr);
      if (s.meaning == Meaning::kRefused || s.meaning == Meaning::kAmbiguous) {
        out.failing[address].push_back(n);
        out.features.insert(std::string("fail:") + ActionName(p.action) + ":" + NameClass(n) + ":" +
                            MeaningName(s.meaning));
      }
    }
  }
  // A failing run is judged by what it leaves of the failing names alone.
  if (!out.failing.empty()) return out;

  // What every configured name stands for after the run: a name the
  // instance continues keeps its record.
  auto continuing = [](const Planned& p) {
    return p.action == Action::kUpdate || p.action == Action::kIdle ? p.instance : nullptr;
  };
  std::map<std::string, std::map<std::string, Value>> values;  // address -> key -> value
  std::set<std::string> wanted;
  for (const auto& [address, p] : plan) {
    if (p.declared == nullptr) continue;
    for (const auto& n : p.declared->names) {
      const Instance* c = continuing(p);
      const Stands s = ValueOfName(n, c);
      if (c != nullptr && FindName(c->records, n) != c->records.end()) {
        const Stands now = Resolve(list_, n.kind, n.text, dir_);
        if (now.value.Key() != s.value.Key()) {
          out.features.insert(std::string("record:") + NameClass(n) + ":" + MeaningName(s.meaning) + "/" +
                              MeaningName(now.meaning));
        }
      }
      values[address][s.value.Key()] = s.value;
      wanted.insert(s.value.Key());
    }
  }
  auto wanted_by = [&](const std::string& key, const std::string& self) -> std::string {
    if (auto it = values.find(self); it != values.end() && it->second.contains(key)) return "same";
    for (const auto& [address, keys] : values) {
      if (keys.contains(key)) return plan[address].action == Action::kIdle ? "idle" : "acting";
    }
    return "";
  };
  // quillmoss keeps no record across its resources: a value two of them
  // declare, one destroyed while the other is left alone, is beyond what it
  // can keep (its README: declare each value in one resource).
  if (program_ == Program::kQuillmoss) {
    for (const auto& [address, p] : plan) {
      if (p.action != Action::kDestroy) continue;
      for (const auto& key : p.instance->owned) {
        if (wanted_by(key, address) == "idle") out.features.insert(std::string(kOutside) + "declared-twice");
      }
    }
  }
  auto configured_twin = [&](const Name& n) {
    for (const auto& d : config) {
      for (const auto& other : d.names) {
        if (other.kind != n.kind && Lower(other.text) == Lower(n.text)) return true;
      }
    }
    return false;
  };

  // What leaves: every form the rule shows for a name that leaves a
  // resource (the member it finds now, the one its record names, its
  // external value in any case), and what a resource owned that its names
  // no longer stand for; except what any configured name wants.
  std::set<std::string> removed;
  auto take_off = [&](const std::string& key) {
    if (rule_.Holds(key) && !wanted.contains(key)) removed.insert(key);
  };
  for (const auto& [address, p] : plan) {
    if (p.action == Action::kIdle || p.action == Action::kCreate) continue;
    std::vector<Name> leaving;
    for (const auto& n : p.instance->names) {
      if (p.action != Action::kUpdate || !Contains(p.declared->names, n)) leaving.push_back(n);
    }
    for (const auto& n : leaving) {
      std::vector<std::pair<std::string, std::string>> forms;  // form, key
      if (const Stands now = Resolve(list_, n.kind, n.text, dir_); now.meaning == Meaning::kMember) {
        forms.emplace_back("now", now.value.Key());
      }
      if (auto r = p.instance->records.find(n); r != p.instance->records.end()) {
        forms.emplace_back("record", r->second.Key());
      }
      if (const std::string external = ExternalAttribute(list_, n.kind); !external.empty()) {
        forms.emplace_back("external", Value{external, n.text}.Key());
      }
      std::string signature;
      for (const auto& [form, key] : forms) {
        if (!rule_.Holds(key)) continue;
        take_off(key);
        const std::string by = wanted_by(key, address);
        // Who keeps a form (this resource, or another in the same apply) and
        // whether an administrator's form leaves tell the paths apart.
        signature += " " + form + "=" +
                     (by.empty() ? (Owner(key, address) == "admin" ? "taken-admin" : "taken")
                                 : by == "same" ? "kept-same" : "kept-other");
      }
      out.features.insert(std::string("leave:") + ActionName(p.action) + ":" + NameClass(n) + ":" + signature +
                          (configured_twin(n) ? " twin" : ""));
    }
    for (const auto& key : p.instance->owned) {
      if (p.action == Action::kUpdate && values[address].contains(key)) continue;
      if (!rule_.Holds(key)) continue;
      take_off(key);
      out.features.insert(std::string("unwanted:") + ActionName(p.action) + ":" +
                          (wanted.contains(key) ? "kept-" + wanted_by(key, address) : "taken"));
    }
  }

  // What is added: the values an acting resource's names stand for that
  // the rule lacks. A value held already in another case counts as held,
  // as FreeIPA's add finds it so.
  std::vector<Value> added;
  for (const auto& [address, p] : plan) {
    if (p.declared == nullptr || p.action == Action::kIdle) continue;
    for (const auto& n : p.declared->names) {
      const Stands s = ValueOfName(n, continuing(p));
      const std::string key = s.value.Key();
      if (const Value* held = rule_.Find(key); held != nullptr && !removed.contains(key)) {
        out.features.insert(std::string("held:") + MeaningName(s.meaning) + ":" + Owner(key, address) +
                            (held->text != Lower(held->text) ? ":case" : ""));
      } else {
        added.push_back(s.value);
        out.features.insert(std::string("add:") + ActionName(p.action) + ":" + NameClass(n) + ":" +
                            MeaningName(s.meaning));
      }
    }
  }
  for (const auto& key : removed) rule_.Erase(key);
  for (const auto& v : added) rule_.Put(v);

  // The state after the run.
  for (auto& [address, p] : plan) {
    if (p.action == Action::kIdle) continue;
    if (p.declared == nullptr) {
      state_.erase(address);
      continue;
    }
    const Instance* c = continuing(p);
    Instance next{.identifier = p.declared->identifier, .names = p.declared->names};
    for (const auto& n : p.declared->names) {
      const Stands s = ValueOfName(n, c);
      if (IsShortHost(n)) next.records[n] = s.value;
      next.owned.insert(s.value.Key());
    }
    state_[address] = std::move(next);
  }
  for (auto& [address, instance] : state_) {
    std::erase_if(instance.owned, [&](const std::string& key) { return !rule_.Holds(key); });
  }
  return out;
}

}  // namespace names
