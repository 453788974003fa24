// The whole command set at one level against the description it was
// generated from: nothing left out, nothing twice, and the counts.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "family_test_support.h"

namespace freeipa {
namespace {

using namespace family_test;

struct Described {
  std::string family, name, method;
};

// Every command block of the description that exists at this level.
std::vector<Described> DescribedCommands() {
  std::vector<Described> out;
  for (const auto& entry : std::filesystem::directory_iterator(FREEIPA_API_DIR)) {
    if (entry.path().extension() != ".api") continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      line = line.substr(0, line.find('#'));
      std::istringstream words(line);
      std::string word, name, method, tag;
      if (!(words >> word) || word != "command" || line[0] == ' ') continue;
      words >> name >> method >> tag;
      if (!tag.empty() && tag != std::string("@") + FREEIPA_LEVEL) continue;
      out.push_back({entry.path().stem().string(), name, method});
    }
  }
  return out;
}

TEST(CommandSet, EveryDescribedCommandIsAMethodOnce) {
  std::map<std::string, int> names, methods;
  std::map<std::string, std::string> method_of;
  for (const detail::CommandInfo* c : Commands()) {
    ++names[c->name];
    ++methods[c->method];
    method_of[c->name] = c->method;
  }
  for (const auto& [name, n] : names) EXPECT_EQ(n, 1) << "command listed twice: " << name;
  for (const auto& [method, n] : methods) EXPECT_EQ(n, 1) << "method listed twice: " << method;

  std::vector<Described> described = DescribedCommands();
  ASSERT_FALSE(described.empty());
  std::set<std::string> seen;
  for (const Described& d : described) {
    EXPECT_TRUE(seen.insert(d.name).second) << "described twice: " << d.name;
    auto it = method_of.find(d.name);
    if (it == method_of.end()) {
      ADD_FAILURE() << "described in " << d.family << " but not built: " << d.name;
    } else {
      EXPECT_EQ(it->second, d.method) << d.name;
    }
  }
  EXPECT_EQ(seen.size(), names.size());
}

TEST(CommandSet, Totals) {
  EXPECT_EQ(Commands().size(), k2254 ? 493u : 479u);
}

int CountIn(std::initializer_list<const char*> families) {
  std::map<std::string, int> n;
  for (const detail::CommandInfo* c : Commands()) ++n[c->family];
  int total = 0;
  for (const char* f : families) total += n[f];
  return total;
}

// Entity records that some command's result carries, by family.
int RecordsIn(std::initializer_list<const char*> families) {
  std::set<std::string> wanted(families.begin(), families.end());
  std::set<std::string> records;
  for (const detail::CommandInfo* c : Commands()) {
    if (!wanted.count(c->family)) continue;
    for (uint16_t i = 0; i < c->result->count; ++i) {
      if (const detail::RecordInfo* e = c->result->members[i].entity) records.insert(e->type_name);
    }
  }
  return static_cast<int>(records.size());
}

TEST(CommandSet, FamilyCounts) {
  EXPECT_EQ(CountIn({"sudocmd", "sudorule", "hbacrule", "hbacsvc", "automember", "selinuxusermap", "permission",
                     "privilege_role", "aci", "netgroup"}),
            133);
  EXPECT_EQ(CountIn({"dnsconfig", "dnsforwardzone", "dnsrecord", "dnsserver", "dnszone", "location"}), 38);
  EXPECT_EQ(CountIn({"config", "metadata", "trust", "automount", "join_migrate", "idrange", "idview",
                     "idoverride", "server", "topology", "subid"}),
            112);
  EXPECT_EQ(RecordsIn({"sudocmd", "sudorule", "hbacrule", "hbacsvc", "automember", "selinuxusermap", "permission",
                       "privilege_role", "aci", "netgroup"}),
            16);
  EXPECT_EQ(RecordsIn({"dnsconfig", "dnsforwardzone", "dnsrecord", "dnsserver", "dnszone", "location"}), 6);
  EXPECT_EQ(RecordsIn({"config", "metadata", "trust", "automount", "join_migrate", "idrange", "idview",
                       "idoverride", "server", "topology", "subid"}),
            22);
}

}  // namespace
}  // namespace freeipa
