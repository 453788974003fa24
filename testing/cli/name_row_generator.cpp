#include "testing/cli/name_row_generator.h"

#include <algorithm>
#include <queue>
#include <random>
#include <set>
#include <tuple>
#include <unordered_map>

#include "testing/cli/name_expectation.h"

namespace names {

std::vector<std::string> ModelFeatures(const Row& row) {
  Expectation model(row.program, row.list);
  const Scenario scenario = BuildScenario(row);
  std::set<std::string> features;
  std::vector<Imported> imports;
  for (Step step : Steps(row.flow)) {
    RunOutcome out;
    switch (step) {
      case Step::kSetup:
        for (const auto& a : scenario.setup) ApplyAdmin(model, row.list, a);
        continue;
      case Step::kByHand:
        for (const auto& a : scenario.by_hand) ApplyAdmin(model, row.list, a);
        continue;
      case Step::kStateRm:
        imports = ImportsAfterStateRm(model, row.program, scenario.second);
        model.ForgetAll(&features);
        continue;
      case Step::kPlan:
        continue;
      case Step::kApplySecondNoRefresh:
        out = model.Apply(scenario.second, false, {});
        break;
      default:
        out = model.Apply(scenario.Config(step), true, imports);
        imports.clear();
        break;
    }
    features.insert(out.features.begin(), out.features.end());
    if (!out.failing.empty()) break;
  }
  std::vector<std::string> tagged;
  for (const auto& f : features) tagged.push_back(std::string(ListName(row.list)) + " " + f);
  return tagged;
}

namespace {

// Greedy covering (as AETG picks test cases): each pick is the candidate
// covering most targets not covered yet; ties go to the earlier candidate
// in a shuffled order fixed by `seed`. Scores only fall, so a candidate's
// stale score bounds its true one (lazy evaluation).
std::vector<Row> Cover(std::vector<Row> candidates, std::mt19937& random) {
  for (size_t i = candidates.size(); i > 1; --i) {
    std::swap(candidates[i - 1], candidates[random() % i]);
  }
  std::unordered_map<std::string, int> ids;
  std::vector<std::vector<int>> targets(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) {
    const auto dims = candidates[i].Dimensions();
    std::vector<std::string> keys;
    for (size_t a = 0; a < dims.size(); ++a) {
      for (size_t b = a + 1; b < dims.size(); ++b) {
        keys.push_back(std::to_string(a) + "=" + dims[a] + " " + std::to_string(b) + "=" + dims[b]);
      }
    }
    // A row the programs promise nothing for covers nothing.
    const auto features = ModelFeatures(candidates[i]);
    if (std::any_of(features.begin(), features.end(),
                    [](const std::string& f) { return f.find(kOutside) != std::string::npos; })) {
      continue;
    }
    for (auto& f : features) keys.push_back(f);
    for (const auto& k : keys) targets[i].push_back(ids.emplace(k, static_cast<int>(ids.size())).first->second);
  }
  std::vector<char> covered(ids.size(), 0);
  auto score = [&](size_t i) {
    int s = 0;
    for (int t : targets[i]) s += covered[t] == 0;
    return s;
  };
  // (score, -position): the highest score, then the earliest.
  std::priority_queue<std::pair<int, int>> heap;
  for (size_t i = 0; i < candidates.size(); ++i) heap.emplace(score(i), -static_cast<int>(i));
  std::vector<Row> picked;
  while (!heap.empty()) {
    auto [stale, negative] = heap.top();
    heap.pop();
    const size_t i = static_cast<size_t>(-negative);
    const int now = score(i);
    if (now == 0) continue;
    if (now < stale && !heap.empty() && std::make_pair(now, negative) < heap.top()) {
      heap.emplace(now, negative);
      continue;
    }
    picked.push_back(candidates[i]);
    for (int t : targets[i]) covered[t] = 1;
  }
  return picked;
}

}  // namespace

std::vector<Row> GenerateRows(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<Row> rows;
  for (Program p : {Program::kBrackenfold, Program::kQuillmoss}) {
    auto picked = Cover(AllRows(p), random);
    rows.insert(rows.end(), picked.begin(), picked.end());
  }
  auto order = [](const Row& r) {
    return std::make_tuple(r.program, r.list, r.subject, r.base, r.holds, r.change, r.how, r.flow, r.capitals);
  };
  std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return order(a) < order(b); });
  for (size_t i = 0; i < rows.size(); ++i) rows[i].id = static_cast<int>(i);
  return rows;
}

const std::vector<FaultShape>& KnownFaultShapes() {
  static const std::vector<FaultShape> shapes = {
      {"a name moved in place between a user membership's users and groups, where it names an object in the "
       "list it goes to: its external value of the list it leaves is taken off",
       Program::kBrackenfold,
       {"sudo_user leave:update:user: external=taken twin", "sudo_user leave:update:group: external=taken twin"}},
      {"a short host name taken out beside the full name of its host, over an administrator's external host "
       "of the short name",
       Program::kBrackenfold,
       {"sudo_host leave:update:short: now=kept-same record=kept-same external=taken-admin"}},
      {"a replacement created before its destroy drops a name from users and keeps the group of that name",
       Program::kBrackenfold,
       {"sudo_user leave:replace-cbd:user: external=taken twin"}},
      {"a user membership of a group's name, kept as an external user, replaced (created first) by a group "
       "membership of that name",
       Program::kQuillmoss,
       {"sudo_user leave:replace-cbd:user: external=taken twin"}},
      {"a host membership by a short name respelled as the host's full name (in place), or destroyed, over an "
       "administrator's external host of the short name",
       Program::kQuillmoss,
       {"sudo_host leave:update:short: now=kept-same record=kept-same external=taken-admin",
        "sudo_host leave:destroy:short: now=taken record=taken external=taken-admin"}},
  };
  return shapes;
}

bool FaultShape::Matches(const Row& row, const std::vector<std::string>& features) const {
  if (row.program != program) return false;
  return std::any_of(any_of.begin(), any_of.end(), [&](const std::string& f) {
    return std::find(features.begin(), features.end(), f) != features.end();
  });
}

}  // namespace names
