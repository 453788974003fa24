// The legacy memberships end to end, one case per membership row whose
// parent and member the simulator holds from the start.
#include <gmock/gmock.h>

#include "quillmoss/tests/e2e_kit.h"

namespace quillmoss::e2e {
namespace {

using ::testing::HasSubstr;

struct Row {
  const char* type;
  const char* parent;
  const char* attribute;
  const char* member;
  const char* id;
};

class LegacyMembershipTest : public SimTest, public ::testing::WithParamInterface<Row> {
 protected:
  void Configure(const std::string& member) {
    const Row& r = GetParam();
    ws->WriteConfig(std::string("resource \"") + r.type + "\" \"m\" {\n  name = \"" + r.parent + "\"\n  " +
                    r.attribute + " = \"" + member + "\"\n}\n");
  }
};

TEST_P(LegacyMembershipTest, CreateRefuseAndDestroy) {
  const Row& r = GetParam();
  Configure(r.member);
  Must({"apply"});
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  Must({"destroy"});
  // Already gone: nothing left to remove still counts as destroyed.
  Must({"apply"});
  Must({"destroy"});

  Configure("nosuchmember");
  HostRun refused = MustFail({"apply"});
  EXPECT_THAT(refused.out + refused.err, HasSubstr("nosuchmember"));
}

INSTANTIATE_TEST_SUITE_P(Rows, LegacyMembershipTest,
                         ::testing::Values(Row{"freeipa_user_group_membership", "editors", "user", "admin",
                                               "editors/u/admin"}),
                         [](const auto& info) { return std::string(info.param.type).substr(8); });

}  // namespace
}  // namespace quillmoss::e2e
