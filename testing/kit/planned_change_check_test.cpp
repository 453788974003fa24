/*
 * Feeds made-up harness and simulator logs to UnappliedChanges and counts the faults it returns.
 * One helper writes an apply call with its prior and planned state and its time span, the other a
 * simulator log entry with a start time and a completed count. The two logs meet only through
 * those times, so a request counts for a call when its time falls within the call's span.
 */
#include "testing/kit/planned_change_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace testkit {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using When = NoOpAllowance::When;

// One ApplyResourceChange of the apply walk, as the harness logs it.
std::string Call(const std::string& addr, const std::string& prior, const std::string& planned, double from,
                 double to, const std::string& planned_private = "") {
  // The private state goes into a JSON string as it stands, so a caller must escape its quotes, as
  // the import mark case does.
  return R"({"walk":"apply","rpc":"ApplyResourceChange","provider":"registry.terraform.io/orlenbay/freeipa",)"
         R"("type_name":"freeipa_sudo_rule_user_membership","addr":")" + addr + R"(","prior_state":)" + prior +
         R"(,"planned_state":)" + planned + R"(,"planned_private":")" + planned_private +
         R"(","started_us":)" + std::to_string(from) + R"(,"finished_us":)" + std::to_string(to) + "}\n";
}

// A member command the simulator logged, with its completed count.
freeipa::Json Request(const std::string& method, double at, int completed) {
  // The log holds a request's body as text, not as a nested object. Setting it through the object
  // leaves the escaping of its quotes to the JSON class.
  auto body = freeipa::Json::Parse(R"({"method":")" + method + R"(","params":[[],{}]})")->Dump();
  auto entry = freeipa::Json::Parse(R"({"path":"/ipa/session/json","status":200,"error_code":null,"completed":)" +
                                    std::to_string(completed) + R"(,"started_us":)" + std::to_string(at) + "}");
  auto object = entry->as_object();
  object["body"] = freeipa::Json(*body);
  return freeipa::Json(object);
}

// Each direction between the two lists needs its own entry, because an allowance covers one
// attribute and names the other in its last field.
const std::vector<NoOpAllowance> kAllowed = {
    {"orlenbay", "freeipa_sudo_rule_user_membership", "users", When::kHandedOver, "handed over"},
    {"orlenbay", "freeipa_sudo_rule_user_membership", "users", When::kHandedBetweenLists, "shared", "groups"},
    {"orlenbay", "freeipa_sudo_rule_user_membership", "groups", When::kHandedBetweenLists, "shared", "users"},
};

// A member list update that sends nothing is a fault unless another
// membership of the same parent hands the member over in the same apply;
// no private state exempts a call.
TEST(PlannedChangeCheck, MemberListsPassOnlyWhenHandedOver) {
  const std::string a_u1 = R"({"name":"ops","users":["u1"]})", a_none = R"({"name":"ops","users":[]})";
  // The added member is "U1" while the other resource drops "u1", so the handover is found only if
  // names are compared without regard to case.
  const std::string b_u2 = R"({"name":"ops","users":["u2"]})", b_both = R"({"name":"ops","users":["u2","U1"]})";
  const std::string other_parent = R"({"name":"dev","users":["u1"]})";
  struct Case {
    const char* what;
    std::string rpc_log;
    std::vector<freeipa::Json> requests;
    size_t faults;
  };
  // In the first case b adds U1 during 10 to 20, and its request at 15 completes 0, so nothing was
  // changed for it. Resource a drops u1 from the same parent, "ops", which excuses b, and a's own
  // request at 35 completes 1, giving no fault. With the parent "dev" instead, the excuse is gone
  // and b alone is at fault.
  const Case cases[] = {
      {"an add that completes none, the member handed over in the apply",
       Call("b", b_u2, b_both, 10, 20) + Call("a", a_u1, a_none, 30, 40),
       {Request("sudorule_add_user", 15, 0), Request("sudorule_remove_user", 35, 1)}, 0},
      {"an add that completes none, nobody handing the member over",
       Call("b", b_u2, b_both, 10, 20), {Request("sudorule_add_user", 15, 0)}, 1},
      {"the member dropped under another parent", Call("b", b_u2, b_both, 10, 20) +
                                                      Call("a", other_parent, R"({"name":"dev","users":[]})", 30, 40),
       {Request("sudorule_add_user", 15, 0), Request("sudorule_remove_user", 35, 1)}, 1},
      {"an update that sent nothing carrying an import mark",
       Call("b", b_u2, b_both, 10, 20, R"({\".imported\":\"ImltcG9ydGVkIg==\"})"), {}, 1},
      {"an add that completes one", Call("b", b_u2, b_both, 10, 20), {Request("sudorule_add_user", 15, 1)}, 0},
      // Lists whose unknown names FreeIPA keeps in one attribute.
      {"a name moved from users to groups of one resource",
       Call("a", R"({"name":"ops","users":["u1"],"groups":[]})", R"({"name":"ops","users":[],"groups":["U1"]})", 10,
            20),
       {}, 0},
      {"a name dropped from groups that users of one resource keeps",
       Call("a", R"({"name":"ops","users":["u1"],"groups":["u1"]})", R"({"name":"ops","users":["u1"],"groups":[]})",
            10, 20),
       {}, 0},
      {"a name dropped from users that no list takes",
       Call("a", R"({"name":"ops","users":["u1"],"groups":[]})", R"({"name":"ops","users":[],"groups":[]})", 10, 20),
       {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The requests are wrapped as one JSON array, the shape of the simulator's whole log.
    auto faults = UnappliedChanges(c.rpc_log, freeipa::Json(c.requests), kAllowed);
    EXPECT_EQ(faults.size(), c.faults) << ::testing::PrintToString(faults);
  }
}

}  // namespace
}  // namespace testkit
