#include "testing/e2e/no_op_allowances.h"

namespace e2e {

const std::vector<testkit::NoOpAllowance>& NoOpAllowances() {
  static const std::vector<testkit::NoOpAllowance> kAllowances = {
      // A manager named again in other capitals is the same user: FreeIPA
      // keeps the uid it finds, so the change has nothing to send.
      {"orlenbay", "freeipa_user", "manager", "a change of case only names the same manager"},
  };
  return kAllowances;
}

}  // namespace e2e
