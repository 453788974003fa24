// Resource operations on a provider Terraform never configured.
#include <gtest/gtest.h>

#include "quillmoss/internal/resources/resources.h"
#include "quillmoss/tests/resource_driver.h"

namespace quillmoss {
namespace {

using testkit::Attrs;
using testkit::S;
using testkit::Texts;

TEST(UnconfiguredProvider, OperationsEndInAnErrorDiagnostic) {
  // The lookup finds no value for any name and no configure step follows, so the provider has no
  // settings from either source.
  Provider provider([](const std::string&) { return std::optional<std::string>(); });
  struct Case {
    std::unique_ptr<fw::Resource> resource;
    Attrs state;
    // The exact summary Read must give; it also labels the case when a check fails.
    const char* read_summary;
  };
  Case cases[] = {
      {NewGroup(provider), {{"cn", S("devs")}}, "Failed to read Group"},
      {NewHost(provider), {{"fqdn", S("web1.example.test")}}, "Failed to read host"},
      {NewDnsRecord(provider),
       {{"idnsname", S("www")}, {"dnszoneidnsname", S("example.test.")}, {"type", S("A")},
        {"records", Texts({"192.0.2.1"})}},
       "Failed to read DNS record"},
  };
  for (auto& c : cases) {
    // The driver takes over the resource, so c.resource is empty from here on.
    testkit::ResourceDriver driver(std::move(c.resource));
    const auto state = driver.Object(c.state);
    auto read = driver.Read(state);
    // Stops the test on a wrong count, because the next checks index diags[0].
    ASSERT_EQ(read.diags.size(), 1u) << c.read_summary;
    EXPECT_EQ(read.diags[0].summary, c.read_summary);
    EXPECT_NE(read.diags[0].detail.find("not configured"), std::string::npos) << read.diags[0].detail;
    // Delete must fail too: passing quietly would let Terraform forget an object that still
    // exists.
    EXPECT_TRUE(driver.Delete(state).diags.has_error()) << c.read_summary;
    EXPECT_TRUE(driver.Create(state).diags.has_error()) << c.read_summary;
  }
}

}  // namespace
}  // namespace quillmoss
