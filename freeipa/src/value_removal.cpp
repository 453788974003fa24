#include "freeipa/value_removal.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "freeipa/text.h"

namespace freeipa {

bool ValueRemovalPlan::SendsAny() const {
  auto any = [](const std::vector<std::vector<std::string>>& by_kind) {
    return std::any_of(by_kind.begin(), by_kind.end(), [](const auto& texts) { return !texts.empty(); });
  };
  return any(first) || any(second) || any(external_hosts) || any(external_delattr);
}

std::string UnreachedValues(const std::string& parent, const std::vector<std::string>& described) {
  return CommaJoined(described) + " not removed from " + parent +
         ": FreeIPA takes no such value off by itself while a member of its name stays on it, and that member "
         "stays; nothing was sent for them";
}

std::vector<ListedValue> MembersNamedLike(const std::vector<NameList>& lists, size_t list, const std::string& text) {
  std::vector<ListedValue> out;
  for (size_t j = 0; j < lists.size() && list < lists.size(); ++j) {
    if (lists[j].external_attribute.empty() || lists[j].external_attribute != lists[list].external_attribute) continue;
    out.push_back({j, NameValue::Member(lists[j].kind, text)});
  }
  return out;
}

ValueRemovalPlan PlanValueRemoval(const std::vector<NameList>& lists, const std::vector<HeldList>& held,
                                  const std::vector<ListedValue>& values, bool delattr_hosts,
                                  const ClaimedMember& claimed) {
  const size_t n = lists.size();
  ValueRemovalPlan plan{std::vector<std::vector<std::string>>(n), std::vector<std::vector<std::string>>(n),
                        std::vector<std::vector<std::string>>(n), std::vector<std::vector<std::string>>(n), {}};
  auto add = [](std::vector<std::string>& texts, const std::string& text) {
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
  };
  // Whether the values take off the member of list j that `text` names.
  auto member_goes = [&](size_t j, const std::string& text) {
    const NameValue member = NameValue::Member(lists[j].kind, text);
    return std::any_of(values.begin(), values.end(),
                       [&](const ListedValue& v) { return v.list == j && v.value == member; });
  };
  // Each held value's way off, by its index in `values`: the write of
  // list `list` that carries its text, or none.
  enum class Way { kNotHeld, kFirst, kSecond, kHost, kUnreached, kDelattr };
  struct Route {
    Way way = Way::kNotHeld;
    size_t list = 0;
    std::string text;
  };
  std::vector<Route> routes(values.size());
  for (size_t at = 0; at < values.size(); ++at) {
    const ListedValue& v = values[at];
    if (v.list >= n) continue;
    const auto text = held[v.list].TextOf(lists[v.list], v.value);
    if (!text) continue;  // not held: nothing to take off
    Route& r = routes[at];
    if (!v.value.external) {
      r = {Way::kFirst, v.list, *text};
      continue;
    }
    if (delattr_hosts && lists[v.list].kind == "host") {
      r = {Way::kHost, v.list, *text};
      continue;
    }
    std::optional<size_t> now, after;
    for (const auto& [j, member] : MembersNamedLike(lists, v.list, *text)) {
      const bool taken = claimed && claimed(j, member);
      if (!held[j].Holds(lists[j], member) && !taken) {
        if (!now) now = j;
      } else if (!taken && member_goes(j, *text) && !after) {
        after = j;
      }
    }
    if (now) {
      r = {Way::kFirst, *now, *text};
    } else if (after) {
      r = {Way::kSecond, *after, *text};
    } else {
      r = {Way::kUnreached, v.list, *text};
    }
  }
  // The first list that keeps `attribute`: the one delattr of an
  // attribute goes under it.
  auto first_of = [&](std::string_view attribute) {
    size_t i = 0;
    while (i < n && lists[i].external_attribute != attribute) ++i;
    return i;
  };
  // Whether every external value `held` lists in the attribute of list i
  // is among those going.
  auto empties = [&](size_t i) {
    for (const auto& text : held[i].external) {
      const NameValue value = NameValue::External(lists[i].kind, text);
      const bool going = std::any_of(values.begin(), values.end(), [&](const ListedValue& v) {
        return v.value == value && lists[v.list].external_attribute == lists[i].external_attribute;
      });
      if (!going) return false;
    }
    return true;
  };
  // FreeIPA checks what a delattr leaves of such an attribute and takes it
  // only empty, so one delattr carries every external value of it that
  // goes, the removes could reach or not: a delattr sent beside a remove of
  // another value of the attribute, or per list, would leave a value.
  std::vector<std::string_view> emptied;
  for (size_t at = 0; at < values.size(); ++at) {
    if (routes[at].way != Way::kUnreached || !empties(values[at].list)) continue;
    const std::string_view attribute = lists[values[at].list].external_attribute;
    if (std::find(emptied.begin(), emptied.end(), attribute) == emptied.end()) emptied.push_back(attribute);
  }
  for (size_t at = 0; at < values.size(); ++at) {
    Route& r = routes[at];
    if (r.way == Way::kNotHeld || r.way == Way::kHost || !values[at].value.external) continue;
    const std::string_view attribute = lists[values[at].list].external_attribute;
    if (std::find(emptied.begin(), emptied.end(), attribute) != emptied.end()) {
      r = {Way::kDelattr, first_of(attribute), r.text};
    }
  }
  for (size_t at = 0; at < values.size(); ++at) {
    const Route& r = routes[at];
    switch (r.way) {
      case Way::kNotHeld: break;
      case Way::kFirst: add(plan.first[r.list], r.text); break;
      case Way::kSecond: add(plan.second[r.list], r.text); break;
      case Way::kHost: add(plan.external_hosts[r.list], r.text); break;
      case Way::kDelattr: add(plan.external_delattr[r.list], r.text); break;
      case Way::kUnreached: plan.unreachable.push_back(at); break;
    }
  }
  return plan;
}

}  // namespace freeipa
