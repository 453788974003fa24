// What the rows of the access table share: the rules and the DNS zone,
// which both programs serve under the same attribute names.
#pragma once

#include <string>
#include <vector>

#include "testing/properties/access_window.h"
#include "testing/properties/lost_reply_rows.h"

namespace properties::access_window {

using lost_reply::Block;
using lost_reply::HoldsValue;
using lost_reply::On;

inline IpaProbe Shows(const std::string& show, const std::string& key, const std::string& attribute,
                      const std::string& value) {
  return HoldsValue(show, key, attribute, value, R"({"all": true})");
}

// The entry `key` is there without `value` under `attribute`.
inline IpaProbe Lacks(const std::string& show, const std::string& key, const std::string& attribute,
                      const std::string& value) {
  IpaProbe probe = Shows(show, key, attribute, value);
  probe.lacks = true;
  return probe;
}

// A sudo rule or an HBAC policy: `categories` its category attributes,
// "usercategory" first.
struct RuleKind {
  std::string type;    // "sudo_rule"
  std::string name;    // the rule's name
  std::string prefix;  // "sudorule": its commands' prefix
  std::vector<std::string> categories;
};

inline std::string RuleConfig(const RuleKind& k, bool enabled, size_t first_category) {
  std::string body = "  name = \"" + k.name + "\"\n  enabled = " + (enabled ? "true" : "false") + "\n";
  for (size_t i = first_category; i < k.categories.size(); ++i) body += "  " + k.categories[i] + " = \"all\"\n";
  return Block(k.type, body);
}

inline Grant Enabled(const RuleKind& k, const std::string& category) {
  const std::string show = k.prefix + "_show";
  return {"enabled with " + category + " all",
          {Shows(show, k.name, "ipaenabledflag", "true"), Shows(show, k.name, category, "all")}};
}

// Configured disabled with every category "all". FreeIPA enables every
// rule it adds; the rule must never be live with its user category, which
// would let every user in. `updates`: then enabled without the user
// category, then disabled with it again (brackenfold's enable and disable
// are calls of their own; quillmoss changes the flag in the one modify).
inline AccessRow RuleRow(const std::string& program, const RuleKind& k, bool updates) {
  const std::string add = k.prefix + "_add", mod = k.prefix + "_mod";
  const std::vector<Grant> everyone = {Enabled(k, "usercategory")};
  AccessRow row{.name = program + "_" + k.type};
  if (!updates) {
    row.steps.push_back({RuleConfig(k, false, 0), {{add, false, true}, {mod, true}}, {}, {}, everyone});
    return row;
  }
  const std::string disable = k.prefix + "_disable", enable = k.prefix + "_enable";
  const std::vector<Grant> members = {Enabled(k, "hostcategory")};
  row.steps = {
      {RuleConfig(k, false, 0), {{add, false, true}, {disable, true}, {mod}}, {}, {}, everyone},
      {RuleConfig(k, true, 1), {{mod, true}, {enable}}, {}, members, everyone},
      {RuleConfig(k, false, 0), {{disable, true}, {mod}}, members, {}, everyone},
  };
  return row;
}

inline AccessRow SudoRuleRow(const std::string& program, bool updates) {
  return RuleRow(program, {"sudo_rule", "window_sudo", "sudorule", {"usercategory", "hostcategory", "commandcategory"}},
                 updates);
}
inline AccessRow HbacPolicyRow(const std::string& program, bool updates) {
  return RuleRow(program,
                 {"hbac_policy", "window_hbac", "hbacrule", {"usercategory", "hostcategory", "servicecategory"}},
                 updates);
}

// A zone configured disabled that anyone may transfer: FreeIPA adds every
// zone active, and it must never be served so. Then enabled and closed to
// transfers, then disabled and open again.
inline AccessRow DnsZoneRow(const std::string& program) {
  auto zone = [](bool disabled, const std::string& transfer) {
    return Block("dns_zone", std::string("  zone_name = \"window.test\"\n  disable_zone = ") +
                                 (disabled ? "true" : "false") + "\n  allow_transfer = \"" + transfer + "\"\n");
  };
  const std::string name = "window.test.";
  const Grant active{"zone active", {Shows("dnszone_show", name, "idnszoneactive", "true")}};
  const std::vector<Grant> to_anyone = {
      {"zone active, transferred to anyone",
       {active.all[0], Shows("dnszone_show", name, "idnsallowtransfer", "any;")}}};
  AccessRow row{.name = program + "_dns_zone"};
  row.steps = {
      {zone(true, "any;"), {{"dnszone_add", false, true}, {"dnszone_disable", true}, {"dnszone_mod"}}, {}, {},
       to_anyone},
      {zone(false, "none;"), {{"dnszone_mod", true}, {"dnszone_enable"}}, {}, {active}, to_anyone},
      {zone(true, "any;"), {{"dnszone_disable", true}, {"dnszone_mod"}}, {active}, {}, to_anyone},
  };
  return row;
}

}  // namespace properties::access_window
