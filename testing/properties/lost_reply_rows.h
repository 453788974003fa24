// What the rows of the lost-reply table share: seeds and probes by FreeIPA's
// command names.
#pragma once

#include <string>

#include "testing/properties/ipa_probe.h"
#include "testing/properties/lost_reply.h"

namespace properties::lost_reply {

// `method` on one entry named `key`, with `options` (JSON text).
inline IpaCall On(const std::string& method, const std::string& key, const std::string& options = "{}") {
  return {method, "[\"" + key + "\"]", options};
}

// The entry `key` exists.
inline IpaProbe Exists(const std::string& show, const std::string& key, const std::string& options = "{}") {
  return {On(show, key, options), "", ""};
}

// The entry `key` holds `value` under `attribute`.
inline IpaProbe HoldsValue(const std::string& show, const std::string& key, const std::string& attribute,
                           const std::string& value, const std::string& options = "{}") {
  return {On(show, key, options), attribute, value};
}

// A configured HCL value as FreeIPA shows it: a quoted text unquoted.
inline std::string Unquoted(const std::string& hcl) {
  return hcl.size() >= 2 && hcl.front() == '"' && hcl.back() == '"' ? hcl.substr(1, hcl.size() - 2) : hcl;
}

inline IpaCall Host(const std::string& fqdn) { return On("host_add", fqdn, R"({"force": true})"); }
inline IpaCall User(const std::string& login) {
  return On("user_add", login, R"({"givenname": "A", "sn": "B"})");
}

// One resource block of the row's type, named "r".
inline std::string Block(const std::string& type, const std::string& body) {
  return "resource \"freeipa_" + type + "\" \"r\" {\n" + body + "}\n";
}

inline const std::string kAutomemberShow = R"({"type": "hostgroup", "all": true})";

// An option beside the administrator's on one rule; a change replaces it.
inline LostReplyRow SudoRuleOptionRow(const std::string& program, const e2e::Plugin& plugin) {
  auto option = [](const std::string& value) {
    return Block("sudo_rule_option", "  name = \"ops\"\n  option = \"" + value + "\"\n");
  };
  return {.name = program + "_sudo_rule_option",
          .plugin = plugin,
          .seed = {On("sudorule_add", "ops"), On("sudorule_add_option", "ops", R"({"ipasudoopt": "!authenticate"})")},
          .config = option("!requiretty"),
          .create_method = "sudorule_add_option",
          .changed = option("!visiblepw"),
          .by_config = {HoldsValue("sudorule_show", "ops", "ipasudoopt", "!requiretty")},
          .by_changed = {HoldsValue("sudorule_show", "ops", "ipasudoopt", "!visiblepw")},
          .admins = {HoldsValue("sudorule_show", "ops", "ipasudoopt", "!authenticate")}};
}

// A condition beside the administrator's expression on one rule; a change
// replaces it.
inline LostReplyRow AutomemberConditionRow(const std::string& program, const e2e::Plugin& plugin) {
  auto condition = [](const std::string& regex) {
    return Block("automemberadd_condition", "  name = \"webservers\"\n  type = \"hostgroup\"\n  key = \"fqdn\"\n"
                                            "  description = \"c\"\n  inclusiveregex = [\"" + regex + "\"]\n");
  };
  auto holds = [](const std::string& value) {
    return HoldsValue("automember_show", "webservers", "automemberinclusiveregex", value, kAutomemberShow);
  };
  return {.name = program + "_automemberadd_condition",
          .plugin = plugin,
          .seed = {On("hostgroup_add", "webservers"), On("automember_add", "webservers", R"({"type": "hostgroup"})"),
                   On("automember_add_condition", "webservers",
                      R"({"type": "hostgroup", "key": "fqdn", "automemberinclusiveregex": ["^admin"]})")},
          .config = condition("^web"),
          .create_method = "automember_add_condition",
          .changed = condition("^www"),
          .by_config = {holds("fqdn=^web")},
          .by_changed = {holds("fqdn=^www")},
          .admins = {holds("fqdn=^admin")}};
}

// A sudo rule membership naming a member FreeIPA does not know, which the
// rule keeps as an external name, beside one it knows; the change drops
// the unknown one. brackenfold names both in one list (the change is an
// update, whose lost reply the row covers too), quillmoss one per resource.
inline std::vector<LostReplyRow> ExternalNameRows(const std::string& program, const e2e::Plugin& plugin) {
  struct Kind {
    std::string name, type, add, list, single, unknown, known, external_as, known_as;
    IpaCall seed;
  };
  const Kind kinds[] = {
      {"users", "sudo_rule_user_membership", "sudorule_add_user", "users", "user", "contractor8b", "alice",
       "externaluser", "memberuser_user", User("alice")},
      {"groups", "sudo_rule_user_membership", "sudorule_add_user", "groups", "group", "contractors9", "g1",
       "externaluser", "memberuser_group", On("group_add", "g1")},
      {"hosts", "sudo_rule_host_membership", "sudorule_add_host", "hosts", "host", "ghost5", "h1.example.test",
       "externalhost", "memberhost_host", Host("h1.example.test")},
  };
  const bool list_form = program == "brackenfold";
  std::vector<LostReplyRow> rows;
  for (const Kind& k : kinds) {
    auto config = [&](const std::vector<std::string>& names) {
      std::string out;
      if (list_form) {
        std::string list;
        for (const auto& n : names) list += (list.empty() ? "\"" : ", \"") + n + "\"";
        return Block(k.type, "  name       = \"ops\"\n  identifier = \"lost\"\n  " + k.list + " = [" + list + "]\n");
      }
      for (const auto& n : names) {
        out += "resource \"freeipa_" + k.type + "\" \"m_" + n.substr(0, n.find('.')) + "\" {\n  name = \"ops\"\n  " +
               k.single + " = \"" + n + "\"\n}\n";
      }
      return out;
    };
    rows.push_back({.name = program + "_" + k.type + "_external_" + k.name,
                    .plugin = plugin,
                    .seed = {On("sudorule_add", "ops"), k.seed},
                    .config = config({k.unknown, k.known}),
                    .create_method = k.add,
                    .changed = config({k.known}),
                    .update_method = list_form ? k.add : "",
                    .update_adds = list_form,
                    .added = {HoldsValue("sudorule_show", "ops", k.known_as, k.known)},
                    .by_config = {HoldsValue("sudorule_show", "ops", k.external_as, k.unknown)}});
  }
  return rows;
}

// Held-before rows from a program's lost-reply rows: each row whose
// configuration names its own value beside an administrator's names the
// administrator's instead, once, with no change after it.
inline std::vector<LostReplyRow> HeldBefore(const std::vector<LostReplyRow>& rows) {
  std::vector<LostReplyRow> out;
  for (const auto& row : rows) {
    if (row.admins.size() != 1 || row.by_config.size() != 1) continue;
    const std::string ours = "\"" + row.by_config[0].value + "\"";
    const size_t at = row.config.find(ours);
    if (at == std::string::npos) continue;
    LostReplyRow held{.name = row.name, .plugin = row.plugin, .seed = row.seed, .config = row.config,
                      .create_method = row.create_method, .admins = row.admins};
    held.config.replace(at, ours.size(), "\"" + row.admins[0].value + "\"");
    out.push_back(std::move(held));
  }
  return out;
}

}  // namespace properties::lost_reply
