#include "freeipa/value_removal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace freeipa {
namespace {

using Texts = std::vector<std::string>;

const NameList kUsers{"user", "externaluser"};
const NameList kGroups{"group", "externaluser"};
const NameList kRunAsUsers{"user", "ipasudorunasextuser"};

// A sudo rule as FreeIPA keeps it: members by list, external values by
// attribute (lists may share one), and its rules for the writes a plan
// sends, in the order both programs send them.
struct Rule {
  std::vector<NameList> lists;
  std::vector<Texts> members;                 // by list
  std::map<std::string_view, Texts> external;  // by attribute

  HeldList HeldOf(size_t i) const {
    auto it = external.find(lists[i].external_attribute);
    return {members[i], it == external.end() ? Texts{} : it->second};
  }
  std::vector<HeldList> Held() const {
    std::vector<HeldList> out;
    for (size_t i = 0; i < lists.size(); ++i) out.push_back(HeldOf(i));
    return out;
  }
  std::string Key(size_t i, const NameValue& v) const { return std::to_string(i) + v.Claim(lists[i]); }
  // What it holds, by claim key per list.
  std::set<std::string> Values() const {
    std::set<std::string> out;
    for (size_t i = 0; i < lists.size(); ++i) {
      const HeldList held = HeldOf(i);
      for (const auto& m : held.members) out.insert(Key(i, NameValue::Member(lists[i].kind, m)));
      for (const auto& e : held.external) out.insert(Key(i, NameValue::External(lists[i].kind, e)));
    }
    return out;
  }

  // sudorule_mod delattr: each value must be there (AttrValueNotFound),
  // and what is left is validated (baseldap.py process_attr_options): the
  // deprecated single-valued attributes take only none.
  std::string Delattr(std::string_view attribute, const Texts& texts) {
    Texts left = external[attribute];
    for (const auto& t : texts) {
      auto it = std::find(left.begin(), left.end(), t);
      if (it == left.end()) return "AttrValueNotFound " + t;
      left.erase(it);
    }
    if (!left.empty()) return left.size() > 1 ? "OnlyOneValueAllowed" : "ValidationError: deprecated";
    external[attribute] = left;
    return "";
  }
  // A remove of `text` under list j: the member of that name, else the
  // external value of the attribute (remove_external_post_callback).
  void Remove(size_t j, const std::string& text) {
    const NameValue member = NameValue::Member(lists[j].kind, text);
    auto& m = members[j];
    auto held = std::find_if(m.begin(), m.end(), [&](const std::string& x) {
      return NameValue::Member(lists[j].kind, x) == member;
    });
    if (held != m.end()) {
      m.erase(held);
      return;
    }
    Texts& ext = external[lists[j].external_attribute];
    auto it = std::find_if(ext.begin(), ext.end(), [&](const std::string& x) {
      return x == text || NameValue::External(lists[j].kind, x) == NameValue::External(lists[j].kind, text);
    });
    if (it != ext.end()) ext.erase(it);
  }
  // Runs the plan; the first refused write stops it, as the programs do.
  std::string Run(const ValueRemovalPlan& plan) {
    for (size_t i = 0; i < lists.size(); ++i) {
      if (plan.external_delattr[i].empty()) continue;
      if (auto refused = Delattr(lists[i].external_attribute, plan.external_delattr[i]); !refused.empty()) {
        return "delattr " + std::string(lists[i].external_attribute) + ": " + refused;
      }
    }
    for (const auto* stage : {&plan.first, &plan.second}) {
      for (size_t j = 0; j < lists.size(); ++j) {
        for (const auto& text : (*stage)[j]) Remove(j, text);
      }
    }
    return "";
  }
};

// A plan takes off every value it can reach and nothing else, and FreeIPA
// accepts each of its writes: a delattr of an attribute that keeps one
// value at most leaves it empty, so it carries every value of the
// attribute that goes, whatever else could reach one; a value no write can
// take off without touching what stays is left unreached.
TEST(ValueRemoval, EveryWriteFreeIpaAccepts) {
  const NameValue svc_ext{true, "svc"}, ext5{true, "ext5"}, ext6{true, "ext6"}, x_ext{true, "x"},
      x_user{false, "x"}, devs_ext{true, "devs"}, ops_ext{true, "ops"}, ghost{true, "ghost"};
  struct Case {
    const char* why;
    Rule rule;
    std::vector<ListedValue> values;
    size_t unreachable;
  } cases[] = {
      {"a stale run-as value and another external value of the attribute",
       {{kRunAsUsers}, {{"svc"}}, {{"ipasudorunasextuser", {"svc", "ext5"}}}},
       {{0, svc_ext}, {0, ext5}}, 0},
      {"a stale run-as value and two others, in capitals",
       {{kRunAsUsers}, {{"svc"}}, {{"ipasudorunasextuser", {"SVC", "Ext5", "ext6"}}}},
       {{0, svc_ext}, {0, ext5}, {0, ext6}}, 0},
      {"a stale run-as value, an external value and its member going",
       {{kRunAsUsers}, {{"svc", "x"}}, {{"ipasudorunasextuser", {"svc", "x"}}}},
       {{0, svc_ext}, {0, x_ext}, {0, x_user}}, 0},
      {"a stale run-as value beside an administrator's value that stays",
       {{kRunAsUsers}, {{"svc"}}, {{"ipasudorunasextuser", {"svc", "ext5", "admin"}}}},
       {{0, svc_ext}, {0, ext5}}, 1},
      {"a stale user beside an unknown group of the shared attribute",
       {{kUsers, kGroups}, {{"devs"}, {"devs"}}, {{"externaluser", {"devs", "ghost"}}}},
       {{0, devs_ext}, {1, ghost}}, 0},
      {"a stale value under each kind sharing the attribute",
       {{kUsers, kGroups}, {{"devs", "ops"}, {"devs", "ops"}}, {{"externaluser", {"devs", "ops"}}}},
       {{0, devs_ext}, {1, ops_ext}}, 0},
      {"a stale value alone",
       {{kUsers, kGroups}, {{"devs"}, {"devs"}}, {{"externaluser", {"Devs"}}}},
       {{1, devs_ext}}, 0},
      {"reachable values only: no delattr",
       {{kRunAsUsers}, {{"x"}}, {{"ipasudorunasextuser", {"ext5", "x"}}}},
       {{0, ext5}, {0, x_ext}, {0, x_user}}, 0},
  };
  for (auto& c : cases) {
    const std::set<std::string> before = c.rule.Values();
    const ValueRemovalPlan plan = PlanValueRemoval(c.rule.lists, c.rule.Held(), c.values, false);
    EXPECT_EQ(c.rule.Run(plan), "") << c.why;
    EXPECT_EQ(plan.unreachable.size(), c.unreachable) << c.why;
    // What is left: what was held, less each value that goes and is not
    // left unreached.
    std::set<std::string> want = before;
    for (size_t at = 0; at < c.values.size(); ++at) {
      if (std::find(plan.unreachable.begin(), plan.unreachable.end(), at) != plan.unreachable.end()) continue;
      const ListedValue& v = c.values[at];
      for (size_t i = 0; i < c.rule.lists.size(); ++i) {
        const bool same_value = i == v.list || (v.value.external && c.rule.lists[i].external_attribute ==
                                                                        c.rule.lists[v.list].external_attribute);
        if (same_value) want.erase(c.rule.Key(i, v.value));
      }
    }
    EXPECT_EQ(c.rule.Values(), want) << c.why;
  }
}

}  // namespace
}  // namespace freeipa
