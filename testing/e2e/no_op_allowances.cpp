#include "testing/e2e/no_op_allowances.h"

namespace e2e {

const std::vector<testkit::NoOpAllowance>& NoOpAllowances() {
  static const std::vector<testkit::NoOpAllowance> kAllowances = {};
  return kAllowances;
}

}  // namespace e2e
