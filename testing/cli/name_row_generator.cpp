#include "testing/cli/name_row_generator.h"

#include <algorithm>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <tuple>
#include <unordered_map>

#include "testing/cli/name_oracle.h"

namespace names {

std::map<Step, std::set<std::string>> OraclePaths(const Row& row) {
  Oracle oracle(row.program, row.list);
  const Scenario scenario = BuildScenario(row);
  std::map<Step, std::set<std::string>> paths;
  std::vector<Imported> imports;
  for (Step step : Steps(row.flow)) {
    Verdict out;
    switch (step) {
      case Step::kSetup:
        for (const auto& a : scenario.setup) ApplyAdmin(oracle, a);
        continue;
      case Step::kByHand:
        for (const auto& a : scenario.by_hand) ApplyAdmin(oracle, a);
        continue;
      case Step::kByHandLater:
        for (const auto& a : scenario.by_hand_later) ApplyAdmin(oracle, a);
        continue;
      case Step::kStateRm: {
        std::set<std::string> held;
        for (const auto& [key, value] : oracle.ideal().values()) held.insert(key);
        imports = oracle.ForgetAll(scenario.second, held);
        paths[step].insert(std::string("state-rm:") + (imports.empty() ? "nothing-imported" : "imports"));
        continue;
      }
      case Step::kPlan:
        continue;
      case Step::kApplySecondNoRefresh:
        out = oracle.Apply(scenario.second, false, imports);
        imports.clear();
        break;
      default:
        if (!scenario.Has(step)) continue;
        out = oracle.Apply(scenario.Config(step), true, imports);
        imports.clear();
        break;
    }
    paths[step].insert(out.features.begin(), out.features.end());
    if (!out.failing.empty()) {
      paths[step].insert("fails");
      if (!scenario.goes_on_after_failure) break;
    }
  }
  return paths;
}

std::vector<std::string> OracleFeatures(const Row& row) {
  std::set<std::string> features;
  for (const auto& [step, paths] : OraclePaths(row)) features.insert(paths.begin(), paths.end());
  // Lists that keep no external values take each path alike, but for the
  // host lists' short names: the paths are covered once for each of those
  // two families, and once for each sudo list.
  std::string tag = ListName(row.list);
  if (!IsSudo(row.list)) tag = IsHostList(row.list) ? "host_lists" : "name_lists";
  std::vector<std::string> tagged;
  for (const auto& f : features) tagged.push_back(tag + " " + f);
  return tagged;
}

bool BackTakesTwo(const Row& row) {
  // The change back is the same refreshed apply in every flow (the flows
  // differ in how the change is made): the plain flow's rows carry its cuts.
  if (row.change == Change::kTrade || row.flow != Flow::kPlain ||
      (row.list != List::kSudoUser && row.list != List::kSudoRunAsUser && row.list != List::kSudoRunAsGroup)) {
    return false;
  }
  const auto paths = OraclePaths(row);
  const auto back = paths.find(Step::kApplyThird);
  if (back == paths.end() || back->second.contains("fails")) return false;
  for (const auto& p : back->second) {
    // A leaving name's forms taken off ("leave:update:user: record=taken
    // external=taken-admin"), or a value no request reached before.
    size_t taken = 0;
    for (size_t at = p.find("=taken"); at != std::string::npos; at = p.find("=taken", at + 1)) ++taken;
    if ((p.starts_with("leave:") && taken >= 2) || p.starts_with("reached-again:")) return true;
  }
  return false;
}

namespace {

// A row the programs promise nothing for (the oracle's kOutside) is no row.
bool Promised(const std::vector<std::string>& features) {
  return std::none_of(features.begin(), features.end(),
                      [](const std::string& f) { return f.find(kOutside) != std::string::npos; });
}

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
    const auto features = OracleFeatures(candidates[i]);
    if (!Promised(features)) continue;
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
    const auto candidates = AllRows(p);
    auto picked = Cover(candidates, random);
    // A trade's orders fall into classes that relabelling the memberships
    // round the cycle (and their values with them) maps onto each other:
    // one of each, those that start with the first membership, stands for
    // its class.
    auto trades = TradeRows(p);
    std::erase_if(trades, [](const Row& r) { return !RunsCut(r); });
    picked.insert(picked.end(), trades.begin(), trades.end());
    // Whatever the seed, the table has a row of each shape of a fault found
    // through the CLI: where the covering picked none, the first candidate
    // of that shape in a seeded order.
    std::vector<const Row*> order;
    for (const auto& shape : KnownFaultShapes()) {
      if (std::any_of(picked.begin(), picked.end(), shape.matches)) continue;
      if (order.empty()) {
        // An order of its own: the covering's stays as it was.
        std::mt19937 shuffled(seed + static_cast<uint32_t>(p));
        for (const auto& c : candidates) order.push_back(&c);
        std::shuffle(order.begin(), order.end(), shuffled);
      }
      for (const Row* c : order) {
        if (shape.matches(*c) && Promised(OracleFeatures(*c))) {
          picked.push_back(*c);
          break;
        }
      }
    }
    rows.insert(rows.end(), picked.begin(), picked.end());
  }
  auto order = [](const Row& r) {
    return std::make_tuple(r.program, r.flow, r.list, r.change == Change::kTrade, r.subject, r.base, r.holds,
                           r.change, r.how, r.capitals, r.traders, r.giver, r.order);
  };
  std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return order(a) < order(b); });
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].id = static_cast<int>(i);
    // The cut kind of a cut point that takes one: from the row's
    // dimensions and the seed (FNV-1a).
    uint32_t hash = 2166136261u ^ seed;
    std::string text = ProgramTag(rows[i].program);
    for (const auto& d : rows[i].Dimensions()) text += "/" + d;
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    rows[i].one_cut_lost = (hash >> 16) % 2 == 0;
    rows[i].back_cut = BackTakesTwo(rows[i]);
  }
  return rows;
}

namespace {

bool Trade(const Row& r) { return r.change == Change::kTrade; }

// A name held both as the member and as the external value of its
// spelling, leaving in the change.
bool TwoFormsLeave(const Row& r) {
  const bool member = r.subject == Subject::kUser || r.subject == Subject::kBoth || r.subject == Subject::kGroup ||
                      r.subject == Subject::kFull || r.subject == Subject::kShortOne;
  const bool external = r.holds == Holds::kExternal || r.holds == Holds::kBoth || r.holds == Holds::kTwoExternals ||
                        r.holds == Holds::kExternalOtherCase;
  return member && external && IsSudo(r.list) &&
         (r.change == Change::kMove || r.change == Change::kRespell || r.change == Change::kByHandDrop);
}

bool CreatedWhileDropped(const Row& r) {
  return r.change == Change::kByHandDrop && (r.subject == Subject::kNeither || r.subject == Subject::kUnknown);
}

bool Preserved(const Row& r) { return r.subject == Subject::kPreserved; }
bool FinalDot(const Row& r) { return r.subject == Subject::kFinalDot; }

bool ReplacedOverAdminRunAs(const Row& r) {
  return r.how == How::kCreateBeforeDestroy && r.list == List::kSudoRunAsUser && r.holds != Holds::kNothing &&
         r.holds != Holds::kMember;
}

bool RefusedGiver(const Row& r) { return r.giver == Giver::kRefused; }

// A giver's removal cut (a lost reply, Ctrl-C) with its taker running
// after it: quillmoss's two-trader rows hold the taker already.
bool TakerAfterCutGiver(const Row& r) {
  return r.giver == Giver::kHeld || (r.program == Program::kQuillmoss && r.change == Change::kTrade && r.traders == 2);
}

bool RolledBack(const Row& r) { return r.change == Change::kRollBack; }

bool MemberByHandBesideAnother(const Row& r) {
  return r.change == Change::kByHandMember && r.holds == Holds::kTwoExternals;
}

// The stale value beside it is the last of its attribute once the other
// goes: one delattr takes both.
bool StaleWithOtherOut(const Row& r) {
  return r.change == Change::kByHandMemberOtherOut && r.holds != Holds::kTwoExternals;
}

bool BackCut(const Row& r) { return r.back_cut; }

}  // namespace

const std::vector<FaultShape>& KnownFaultShapes() {
  static const std::vector<FaultShape> shapes = {
      {"memberships of one parent trading values they hold: a value kept is claimed, whatever the order", Trade},
      {"a name held as the member and as the external value of its spelling, taken out (cut after the member's "
       "removal: the external value stays)",
       TwoFormsLeave},
      {"a name whose object the directory gained by hand, dropped in the same step", CreatedWhileDropped},
      {"a preserved user: user_show finds it, member commands do not", Preserved},
      {"a host named with a final dot: member options keep it", FinalDot},
      {"a run-as replacement created first over an administrator's external value of its spelling",
       ReplacedOverAdminRunAs},
      {"a giver whose update fails by a refused value in a trade, its taker running after it", RefusedGiver, true},
      {"a giver's removal cut by a lost reply or Ctrl-C, its taker running after it", TakerAfterCutGiver},
      {"a destroy that fails (cut), then the object kept (rolled back), then an update and a destroy", RolledBack},
      {"a name stored as an external value whose member an administrator puts on by hand beside another external "
       "value of its attribute (no request reaches the stale value), then takes off",
       MemberByHandBesideAnother},
      {"the change back cut where a name's removal takes two requests", BackCut},
      {"a stale value no request reaches (its member put on by hand) while the configuration takes another external "
       "value of its attribute out: FreeIPA takes the attribute by delattr only empty",
       StaleWithOtherOut},
  };
  return shapes;
}

}  // namespace names
