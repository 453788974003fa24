#include "testing/cli/name_oracle.h"

#include <algorithm>
#include <iterator>
#include <utility>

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

// FreeIPA compares users, groups, services and hosts without case: a name
// respelled only in case is the same name (a short host name and its
// host's full name are two).
bool SameName(const Name& a, const Name& b) { return a.kind == b.kind && Lower(a.text) == Lower(b.text); }

bool Contains(const std::vector<Name>& names, const Name& n) {
  return std::any_of(names.begin(), names.end(), [&](const Name& m) { return SameName(m, n); });
}

template <class Map>
auto FindName(Map& by_name, const Name& n) {
  return std::find_if(by_name.begin(), by_name.end(), [&](const auto& entry) { return SameName(entry.first, n); });
}

bool Refused(const Stands& s) { return s.meaning == Meaning::kRefused || s.meaning == Meaning::kAmbiguous; }

bool Dotted(const Name& n) { return n.kind == Kind::kHost && !n.text.empty() && n.text.back() == '.'; }

}  // namespace

std::string Oracle::NameClass(const Name& name) const {
  if (name.kind != Kind::kHost) return KindName(name.kind);
  if (!name.text.empty() && name.text.back() == '.') return "dotted";
  return IsShortHost(name) ? "short" : "full";
}

Stands Oracle::Lookup(const Name& name) const {
  if (Dotted(name)) return Resolve(list_, name.kind, name.text.substr(0, name.text.size() - 1), dir_);
  return Resolve(list_, name.kind, name.text, dir_);
}

Stands Oracle::ValueNow(const Name& name, const Instance* instance) const {
  // What a member command finds now; a short host name, what FreeIPA
  // stored for it (the host while it lives, or the external host), never a
  // host enrolled under that label since: that is what a short name means
  // in a configuration of either program. So it also stands for something
  // where a member command cannot tell (a label several hosts share).
  const Stands now = Lookup(name);
  if (instance == nullptr || !IsShortHost(name)) return now;
  auto it = FindName(instance->records, name);
  if (it == instance->records.end() || it->second.empty() || !dir_.Alive(it->second)) return now;
  return {it->second.external() ? Meaning::kExternal : Meaning::kMember, it->second};
}

bool Oracle::SameObject(const Instance& instance, const Declared& declared) const {
  if (instance.names.size() != 1 || declared.names.size() != 1) return Sorted(instance.names) == Sorted(declared.names);
  const Name& was = instance.names.front();
  const Name& is = declared.names.front();
  if (SameName(was, is)) return true;
  // quillmoss changes a host respelled as FreeIPA finds the same host (its
  // short and full names) in place: its id names the one host either way.
  if (was.kind != Kind::kHost || is.kind != Kind::kHost) return false;
  const Stands before = ValueNow(was, &instance);
  const Stands now = Lookup(is);
  return before.meaning == Meaning::kMember && now.meaning == Meaning::kMember && before.value.Key() == now.value.Key();
}

void Oracle::CreateObject(Kind kind, const std::string& name, bool private_group) {
  if (kind == Kind::kUser && private_group) {
    dir_.AddUserWithPrivateGroup(name);
  } else {
    dir_.Add(kind, name);
  }
}

void Oracle::DeleteObject(Kind kind, const std::string& name) {
  // Referential integrity takes the member off whoever put it there.
  Directory same = dir_;
  names::DeleteObject(same, ideal_, list_, kind, name);
  names::DeleteObject(dir_, admin_, list_, kind, name);
}

void Oracle::UndeleteUser(const std::string& name) { dir_.AddUserWithPrivateGroup(name); }

bool Oracle::AddToParent(Kind kind, const std::string& name) {
  const Stands s = Resolve(list_, kind, name, dir_);
  if (!AddByCommand(ideal_, list_, kind, name, dir_)) return false;
  AddByCommand(admin_, list_, kind, name, dir_);
  // A value added by hand is the administrator's again.
  if (!s.value.empty()) {
    touched_.erase(s.value.Key());
    forbidden_.erase(s.value.Key());
  }
  return true;
}

void Oracle::RemoveFromParent(Kind kind, const std::string& name) {
  const RuleValues before = ideal_;
  RemoveByCommand(ideal_, list_, kind, name, dir_);
  // What went is gone whoever put it there.
  for (const auto& [key, value] : before.values()) {
    if (!ideal_.Holds(key)) admin_.Erase(key);
  }
}

void Oracle::Failed(const std::set<std::string>& addresses) {
  for (const auto& [address, instance] : destroyed_) {
    if (addresses.contains(address) && !state_.contains(address)) state_[address] = instance;
  }
  destroyed_.clear();
}

void Oracle::WriteAttribute(const std::string& attribute, const std::vector<std::string>& values) {
  for (RuleValues* rule : {&admin_, &ideal_}) {
    for (const auto& [key, value] : std::map<std::string, Value>(rule->values())) {
      if (value.attribute == attribute) rule->Erase(key);
    }
    for (const auto& v : values) rule->Put({attribute, v});
  }
  for (const auto& v : values) {
    touched_.erase(Value{attribute, v}.Key());
    forbidden_.erase(Value{attribute, v}.Key());
  }
}

std::vector<Imported> Oracle::ForgetAll(const std::vector<Declared>& next, const std::set<std::string>& held) {
  std::vector<Imported> imports;
  for (const auto& d : next) {
    auto it = state_.find(d.address);
    if (it == state_.end()) continue;
    const Instance& forgotten = it->second;
    if (program_ == Program::kBrackenfold) {
      imports.push_back({d.address, forgotten.identifier, {}});
      continue;
    }
    if (forgotten.names.empty()) continue;
    const Name& n = forgotten.names.front();
    const Stands s = Lookup(n);
    if (s.meaning == Meaning::kAmbiguous || (!s.value.empty() && held.contains(s.value.Key()))) {
      imports.push_back({d.address, "", n});
    }
  }
  for (const auto& [address, instance] : state_) {
    for (const auto& [name, value] : instance.records) {
      if (!value.empty()) forgotten_.insert(value.Key());
    }
  }
  state_.clear();
  return imports;
}

std::set<std::string> Oracle::ValuesOf(const std::string& address) const {
  std::set<std::string> keys;
  if (auto it = state_.find(address); it != state_.end()) {
    for (const auto& [name, value] : it->second.records) {
      if (!value.empty()) keys.insert(value.Key());
    }
  }
  return keys;
}

Bounds Oracle::Now() const {
  Bounds b;
  b.required = wanted_;
  std::set<std::string> free = forgotten_;
  for (const auto& [key, value] : admin_.values()) {
    (touched_.contains(key) ? free : b.required).insert(key);
  }
  for (const auto& key : forbidden_) {
    if (!b.required.contains(key) && !beyond_reach_.contains(key)) b.forbidden.insert(key);
  }
  b.allowed = b.required;
  for (const auto& key : free) {
    if (!b.forbidden.contains(key)) b.allowed.insert(key);
  }
  b.allowed.insert(beyond_reach_.begin(), beyond_reach_.end());
  return b;
}

std::vector<std::pair<std::string, std::string>> Oracle::FormsOf(const Name& name, const Value& record) const {
  std::vector<std::pair<std::string, std::string>> forms;  // which, key
  if (!record.empty()) forms.emplace_back("record", record.Key());
  if (const Stands now = Lookup(name); now.meaning == Meaning::kMember) forms.emplace_back("now", now.value.Key());
  if (const std::string external = ExternalAttribute(list_, name.kind); !external.empty()) {
    forms.emplace_back("external", Value{external, Lower(name.text)}.Key());
  }
  return forms;
}

void Oracle::TakeForms(const Name& name, const Value& record, const std::set<std::string>& wanted,
                       const std::set<std::string>& spellings, const std::string& address, const std::string& action,
                       Verdict& out) {
  const bool spelt = spellings.contains(Lower(name.text));
  std::string signature;
  std::set<std::string> seen;
  for (const auto& [which, key] : FormsOf(name, record)) {
    if (!seen.insert(key).second) continue;
    // What it stood for leaves with it; its other forms stay where another
    // configured name has its spelling.
    if (which != "record" && spelt) continue;
    forbidden_.insert(key);
    if (!ideal_.Holds(key)) continue;
    // A replacement created first runs before its old object goes.
    given_up_[key] = address + (action == "replace-cbd" ? " (deposed)" : "");
    // Whether another name keeps a form, and whether an administrator put
    // it there, tell FreeIPA's paths apart.
    signature += " " + which + "=" +
                 (wanted.contains(key) ? "kept" : admin_.Holds(key) ? "taken-admin" : "taken");
  }
  out.features.insert("leave:" + action + ":" + NameClass(name) + ":" + signature + (spelt ? " spelt" : ""));
}

Verdict Oracle::Apply(const std::vector<Declared>& declared, bool refresh, const std::vector<Imported>& imports,
                      const std::set<std::string>* held) {
  std::vector<Declared> config;
  std::copy_if(declared.begin(), declared.end(), std::back_inserter(config), [](const Declared& d) { return d.gate.empty(); });
  Verdict out;
  std::set<std::string> ideal_keys;
  for (const auto& [key, value] : ideal_.values()) ideal_keys.insert(key);
  const std::set<std::string>& holds = held != nullptr ? *held : ideal_keys;

  // Imports run in the plan, before the refresh of what is in the state.
  for (const auto& im : imports) {
    if (program_ == Program::kBrackenfold) {
      state_[im.address] = Instance{.identifier = im.identifier};
      out.features.insert("import:list");
      continue;
    }
    const Stands s = Lookup(im.name);
    if (Refused(s) || !holds.contains(s.value.Key())) {
      out.failing[im.address].push_back(im.name);
      out.features.insert("import:fails:" + NameClass(im.name) + ":" + MeaningName(s.meaning));
      continue;
    }
    state_[im.address] = Instance{.names = {im.name}, .records = {{im.name, s.value}}};
    out.features.insert("import:" + NameClass(im.name) + ":" + MeaningName(s.meaning));
  }

  // The plan: each address of the configuration and of the state.
  struct Planned {
    const Declared* declared = nullptr;  // null: destroyed
    const Instance* instance = nullptr;  // null: created
    Action action = Action::kIdle;
  };
  std::map<std::string, Planned> plan;
  for (const auto& d : config) plan[d.address].declared = &d;
  for (const auto& [address, instance] : state_) plan[address].instance = &instance;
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
  auto continuing = [](const Planned& p) {
    return p.action == Action::kUpdate || p.action == Action::kIdle ? p.instance : nullptr;
  };

  // A name stored anew that no member command finds where the list keeps
  // nothing else, or that several hosts share, fails its resource; so does,
  // where the apply refreshes, a name kept that now stands for nothing.
  for (const auto& [address, p] : plan) {
    if (p.declared == nullptr || out.failing.contains(address)) continue;
    for (const auto& n : p.declared->names) {
      const Instance* c = continuing(p);
      const bool kept = c != nullptr && Contains(c->names, n);
      if (kept && !refresh) continue;
      const Stands s = kept ? ValueNow(n, c) : Lookup(n);
      out.features.insert(std::string(kept ? "keep:" : "store:") + ActionName(p.action) + ":" + NameClass(n) + ":" +
                          MeaningName(s.meaning));
      if (Refused(s)) out.failing[address].push_back(n);
      if (!kept && Dotted(n)) out.may_fail.insert(address);
    }
  }
  // A failing apply is judged by its failure alone.
  destroyed_.clear();
  if (!out.failing.empty()) return out;

  // What the configured names stand for after the apply.
  std::map<std::string, Instance> next;
  std::set<std::string> wanted;
  for (const auto& [address, p] : plan) {
    if (p.declared == nullptr) continue;
    Instance instance{.identifier = p.declared->identifier, .names = p.declared->names};
    const Instance* c = continuing(p);
    for (const auto& n : p.declared->names) {
      const Stands s = c != nullptr && Contains(c->names, n) ? ValueNow(n, c) : Lookup(n);
      instance.records[n] = s.value;
      if (!s.value.empty()) wanted.insert(s.value.Key());
    }
    next[address] = std::move(instance);
  }

  // quillmoss keeps no record across its resources: a form of a name it
  // destroys that a resource the apply leaves alone stands for is beyond
  // what it can keep (its README: declare each value in one resource).
  if (program_ == Program::kQuillmoss) {
    std::set<std::string> idle;
    for (const auto& [address, p] : plan) {
      if (p.action != Action::kIdle || p.declared == nullptr) continue;
      for (const auto& [name, value] : next[address].records) idle.insert(value.Key());
    }
    for (const auto& [address, p] : plan) {
      if (p.action == Action::kIdle || p.action == Action::kCreate || p.action == Action::kUpdate) continue;
      for (const auto& [name, value] : p.instance->records) {
        for (const auto& [which, key] : FormsOf(name, value)) {
          if (idle.contains(key)) out.features.insert(std::string(kOutside) + "declared-twice");
        }
      }
    }
  }

  // A name no instance keeps leaves with its forms; a kept name that came
  // to stand for another value leaves the old one.
  std::set<std::string> spellings;
  for (const auto& d : config) {
    for (const auto& n : d.names) spellings.insert(Lower(n.text));
  }
  for (const auto& [address, instance] : state_) {
    const Action action = plan[address].action;
    for (const auto& n : instance.names) {
      auto record = FindName(instance.records, n);
      const Value was = record == instance.records.end() ? Value{} : record->second;
      const Instance* keeper = nullptr;
      for (const auto& [other, kept] : next) {
        if (Contains(kept.names, n)) keeper = &kept;
      }
      if (keeper == nullptr) {
        TakeForms(n, was, wanted, spellings, address, ActionName(action), out);
        continue;
      }
      const Value& is = FindName(keeper->records, n)->second;
      if (!was.empty() && was.Key() != is.Key()) {
        forbidden_.insert(was.Key());
        if (was.external()) stale_.insert(was.Key());
        given_up_[was.Key()] = address + (action == Action::kReplaceCreateFirst ? " (deposed)" : "");
        out.features.insert("stale:" + NameClass(n) + ":" + was.attribute + "/" + is.attribute);
      }
    }
  }
  for (const auto& [key, value] : admin_.values()) {
    bool touched = wanted.contains(key);
    for (const auto& d : config) {
      for (const auto& n : d.names) touched = touched || Lower(n.text) == Lower(value.text);
    }
    if (touched && !touched_.contains(key)) {
      touched_.insert(key);
      out.features.insert(std::string("admin:") + (wanted.contains(key) ? "claimed" : "beside") +
                          (value.external() ? ":external" : ":member"));
    }
  }
  for (const auto& key : wanted) forbidden_.erase(key);
  for (const auto& [address, p] : plan) {
    if (p.action == Action::kDestroy) destroyed_[address] = *p.instance;
  }
  state_ = std::move(next);
  wanted_ = std::move(wanted);

  // A value that must go but that no request can take off may stay: an
  // external value whose spelling names a member that stays, beside
  // another value of its attribute that stays (BeyondEveryRemove). The
  // member counts where the parent held it before the apply, or where
  // another resource than the one giving the value up puts it on (or the
  // replacement created before its old object goes): Terraform orders
  // nothing between those, or runs the replacement first. Once a request
  // can reach the value, it goes.
  const std::set<std::string> was_beyond = std::exchange(beyond_reach_, {});
  const Bounds settled = Now();
  std::map<std::string, std::pair<std::string, Value>> stood_for;  // by key: the address standing for it
  for (const auto& [address, instance] : state_) {
    for (const auto& [name, value] : instance.records) {
      if (!value.empty()) stood_for[value.Key()] = {address, value};
    }
  }
  for (const auto& key : settled.forbidden) {
    const Value* value = ideal_.Find(key);
    if (value == nullptr || !value->external()) continue;
    RuleValues staying;
    for (const auto& [other, v] : ideal_.values()) {
      if (settled.required.contains(other)) staying.Put(v);
    }
    const auto giver = given_up_.find(key);
    for (const auto& [other, at] : stood_for) {
      if (giver != given_up_.end() && at.first != giver->second) staying.Put(at.second);
    }
    // A resource that stood for it and takes no step in this apply planned
    // from a refresh where every value of the attribute the parent held
    // stayed: one another resource takes off leaves it there until the
    // next apply.
    const auto holder = giver == given_up_.end() ? plan.end() : plan.find(giver->second);
    const bool holder_idle = holder != plan.end() && holder->second.action == Action::kIdle;
    bool others = false;
    for (const auto& [other, v] : ideal_.values()) {
      others = others || (v.attribute == value->attribute && other != key &&
                          (settled.allowed.contains(other) || holder_idle));
    }
    const std::string why = stale_.contains(key) ? "stale" : "left";
    if (BeyondEveryRemove(list_, *value, staying, others)) {
      beyond_reach_.insert(key);
      out.features.insert("beyond-reach:" + why + ":" + value->attribute);
    } else if (was_beyond.contains(key)) {
      out.features.insert("reached-again:" + why + ":" + value->attribute);
    }
  }
  std::erase_if(stale_, [&](const std::string& key) { return !ideal_.Holds(key) || wanted_.contains(key); });
  given_up_.clear();

  // The ideal parent: what it must hold, and what it held that it may keep.
  const Bounds b = Now();
  RuleValues ideal;
  for (const auto& [key, value] : ideal_.values()) {
    if (b.allowed.contains(key)) ideal.Put(value);
  }
  for (const auto& [address, instance] : state_) {
    for (const auto& [name, value] : instance.records) {
      if (!value.empty()) ideal.Put(value);
    }
  }
  ideal_ = std::move(ideal);
  return out;
}

}  // namespace names
