#include "freeipa/host_name.h"

#include <gtest/gtest.h>

namespace freeipa {
namespace {

TEST(HostNameRefusal, RefusesOnlyANameWithoutDomain) {
  const std::string refused = "invalid 'hostname': invalid domain-name: not fully qualified";
  const struct {
    const char* name;
    std::string refusal;
  } cases[] = {
      {"web10", refused},
      {"web10.", refused},  // a final dot makes no domain
      {"web10.example.test", ""},
      {"Web10.Example.Test.", ""},
      {"", ""},  // FreeIPA asks for a name
  };
  for (const auto& c : cases) EXPECT_EQ(HostNameRefusal(c.name), c.refusal) << c.name;
}

}  // namespace
}  // namespace freeipa
