// quillmoss's rows of the access table. Its rules change "enabled" in the
// same modify as their categories, so only their create takes two calls;
// its memberships hold one member each, added or removed in one call.
#include "testing/properties/access_window.h"
#include "testing/properties/access_window_rows.h"

namespace properties {

namespace access_window_quillmoss {

using namespace access_window;

// A host managed by one host, then by another in its place: the manager
// taken out goes first.
AccessRow ManagedHostRow() {
  const std::string name = "windowhost.example.test";
  auto host = [&](const std::string& manager) {
    return Block("host", "  fqdn = \"" + name + "\"\n  force = true\n  managedby_hosts = [\"" + manager + "\"]\n");
  };
  auto manages = [&](const std::string& manager) {
    return Grant{manager + " manages the host", {Shows("host_show", name, "managedby_host", manager)}};
  };
  return {.name = "quillmoss_host",
          .seed = {lost_reply::Host("m1.example.test"), lost_reply::Host("m2.example.test")},
          .steps = {{host("m1.example.test"), {}},
                    {host("m2.example.test"),
                     {{"host_remove_managedby", true}, {"host_add_managedby"}},
                     {manages("m1.example.test")},
                     {manages("m2.example.test")}}}};
}

}  // namespace access_window_quillmoss

std::vector<AccessRow> QuillmossAccessRows() {
  using namespace access_window_quillmoss;
  return {
      SudoRuleRow("quillmoss", false),
      HbacPolicyRow("quillmoss", false),
      DnsZoneRow("quillmoss"),
      ManagedHostRow(),
  };
}

}  // namespace properties
