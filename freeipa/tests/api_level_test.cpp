// The real API description as built at one level (FREEIPA_LEVEL).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "envelope.h"
#include "freeipa/client.h"

namespace freeipa {
namespace {

// Checks the command table and the generated records of one API level, chosen at build time by
// FREEIPA_LEVEL. k2254 switches the expectations that differ, so the same tests serve each level.
// Some tests walk Commands() and look at names, families and versions; others find one entry
// through Cmd and hand it to detail::WriteRequest to compare the exact body. The last ones decode
// user records and check their text form, where passwords must be masked. The macro is wrapped in
// std::string so that == compares characters, not pointers.
const bool k2254 = std::string(FREEIPA_LEVEL) == "2.254";

// A family seen for the first time starts at zero through operator[], then counts one for each
// command.
std::map<std::string, int> CountByFamily() {
  std::map<std::string, int> n;
  for (const detail::CommandInfo* c : Commands()) ++n[c->family];
  return n;
}

// A set holds each name once, so a lookup with count() gives 1 or 0 and would not reveal a name
// listed twice.
std::set<std::string> Names() {
  std::set<std::string> names;
  for (const detail::CommandInfo* c : Commands()) names.insert(c->name);
  return names;
}

TEST(ApiLevel, VersionSentWithEveryCommand) {
  EXPECT_EQ(apiVersion, FREEIPA_LEVEL);
  // STREQ compares the characters; a plain EXPECT_EQ could compare two pointers. The command name
  // is added so a failure tells which entry is off.
  for (const detail::CommandInfo* c : Commands()) EXPECT_STREQ(c->version, FREEIPA_LEVEL) << c->name;
}

TEST(ApiLevel, IdentityCommandCounts) {
  std::map<std::string, int> n = CountByFamily();
  int identity = 0;
  for (const char* family : {"user", "group", "host", "hostgroup", "service", "stageuser"}) {
    // A family missing from the table adds 0 here, so it shows up as a wrong sum and not as an
    // exception.
    identity += n[family];
  }
  // The totals are the sums of the counts below: 22+10+20+9+21+16 = 98 at 2.254, and
  // 20+10+16+9+17+14 = 86 otherwise. A change to one family's count has to be made in both places.
  EXPECT_EQ(identity, k2254 ? 98 : 86);
  EXPECT_EQ(n["user"], k2254 ? 22 : 20);
  EXPECT_EQ(n["group"], 10);
  EXPECT_EQ(n["host"], k2254 ? 20 : 16);
  EXPECT_EQ(n["hostgroup"], 9);
  EXPECT_EQ(n["service"], k2254 ? 21 : 17);
  EXPECT_EQ(n["stageuser"], k2254 ? 16 : 14);
}

TEST(ApiLevel, LevelOnlyCommands) {
  std::set<std::string> names = Names();
  for (const char* only2254 : {"user_add_passkey", "user_remove_passkey", "stageuser_add_passkey",
                               "stageuser_remove_passkey", "host_add_delegation",
                               "host_allow_add_delegation", "service_remove_delegation"}) {
    // Checks both directions: the command must be there at 2.254 and must be absent at the other
    // level.
    EXPECT_EQ(names.count(only2254), k2254 ? 1u : 0u) << only2254;
  }
  for (const char* both : {"user_add", "passwd", "group_add_member", "hostgroup_find", "service_add_smb"}) {
    EXPECT_EQ(names.count(both), 1u) << both;
  }
}

TEST(ApiLevel, MethodNamesFollowTheNamingRule) {
  std::map<std::string, std::string> methods;
  // A command that is not in the table reads back as an empty string below, which fails the
  // comparison.
  for (const detail::CommandInfo* c : Commands()) methods[c->name] = c->method;
  // Each part between underscores gets a capital and the underscores go. "hostgroup" is one part,
  // so it becomes Hostgroup, not HostGroup.
  EXPECT_EQ(methods["user_add"], "UserAdd");
  EXPECT_EQ(methods["hostgroup_add_member"], "HostgroupAddMember");
  EXPECT_EQ(methods["passwd"], "Passwd");
}

// Searches the table from the front and returns a reference to the entry itself. An unknown name
// throws with that name as the message, so a misspelt command, or one the level lacks, fails the
// test and does not yield an empty entry.
const detail::CommandInfo& Cmd(std::string_view name) {
  for (const detail::CommandInfo* c : Commands()) {
    if (c->name == name) return *c;
  }
  throw std::runtime_error(std::string(name));
}

// Only a command that changes nothing may be sent again after its
// connection broke.
TEST(ApiLevel, ReadsAreTheShowsAndFinds) {
  for (const char* read : {"user_show", "user_find", "config_show", "dnsrecord_find", "cert_show"}) {
    EXPECT_TRUE(Cmd(read).read) << read;
  }
  // automember_find_orphans may delete; trust_fetch_domains stores what it fetches.
  for (const char* write : {"user_add", "user_mod", "group_add_member", "automember_find_orphans",
                            "trust_fetch_domains", "session_logout"}) {
    // A command wrongly marked as a read could be sent twice and so make its change twice.
    EXPECT_FALSE(Cmd(write).read) << write;
  }
}

TEST(ApiLevel, RequestsOfTheUserCommands) {
  UserAddArgs add{.Givenname = "A", .Sn = "B"};
  UserAddOptionalArgs addOpt;
  addOpt.UID = "x";
  // user_add takes no text, so this only gives WriteRequest something to point at. C++ has no
  // arrays of length zero, hence the one unused element; the body still starts with an empty list.
  std::string_view none[1];
  // The version is added as the last keyword, after the required and then the optional members.
  EXPECT_EQ(*detail::WriteRequest(Cmd("user_add"), none, &add, &addOpt),
            std::string(R"({"method":"user_add","params":[[],{"givenname":"A","sn":"B","uid":"x","version":")") +
                FREEIPA_LEVEL + "\"}]}");
  UserFindArgs find;
  std::string_view criteria[] = {"j"};
  EXPECT_EQ(*detail::WriteRequest(Cmd("user_find"), criteria, &find, nullptr),
            std::string(R"({"method":"user_find","params":[["j"],{"version":")") + FREEIPA_LEVEL + "\"}]}");
  // FreeIPA's date parameters take UTC in whole seconds with "Z" only.
  UserAddOptionalArgs expiring;
  // The last argument is the zone offset in seconds: 3600 + 1800 is 1 h 30 min ahead of UTC. So
  // 01:30:00.25 local time becomes 00:00:00Z, with the quarter second dropped.
  expiring.Krbprincipalexpiration = Time::Date(2030, 1, 1, 1, 30, 0, 250000000, 3600 + 1800);
  EXPECT_EQ(*detail::WriteRequest(Cmd("user_add"), none, &add, &expiring),
            std::string(R"({"method":"user_add","params":[[],{"givenname":"A","sn":"B",)"
                        R"("krbprincipalexpiration":"2030-01-01T00:00:00Z","version":")") +
                FREEIPA_LEVEL + "\"}]}");
  // The empty required password is left out of the body, not sent as "".
  PasswdArgs passwd{.Principal = "p", .Password = ""};
  EXPECT_EQ(*detail::WriteRequest(Cmd("passwd"), none, &passwd, nullptr),
            std::string(R"({"method":"passwd","params":[[],{"principal":"p","version":")") + FREEIPA_LEVEL + "\"}]}");
}

// FreeIPA fills its arguments by position; where its first argument is a
// parent or primary key, the text the method takes goes by name, or it would
// land in the parent (or clash with it: OverlapError).
TEST(ApiLevel, TextsAfterAParentKeyGoByName) {
  // One command with a callable that writes its body and the keywords expected in it, text first.
  // The loop at the end adds the parts that are the same for each case.
  struct Case {
    const char* command;
    std::function<Result<std::string>(const detail::CommandInfo&)> write;
    const char* keywords;  // before "version"
  };
  // Passes the address of its one text as an array of one, which fits because each command in the
  // table takes a single text.
  auto write = [](const detail::CommandInfo& c, std::string_view text, const void* req, const void* opt) {
    return detail::WriteRequest(c, &text, req, opt);
  };
  // The callables hold write by reference, so they may run only while this test function is
  // active.
  const Case cases[] = {
      {"dnsrecord_find",
       [&](const auto& c) {
         DnsrecordFindArgs req;
         // The zone is a Json value here, and its text goes out unchanged, with the final dot.
         DnsrecordFindOptionalArgs opt{.Dnszoneidnsname = Json("example.test.")};
         return write(c, "www", &req, &opt);
       },
       R"("criteria":"www","dnszoneidnsname":"example.test.",)"},
      {"service_add_smb",
       [&](const auto& c) {
         // The text's keyword depends on the command: here it is ipantflatname, not criteria.
         ServiceAddSmbArgs req{.Fqdn = "fs.example.test"};
         return write(c, "FS", &req, nullptr);
       },
       R"("ipantflatname":"FS","fqdn":"fs.example.test",)"},
      {"user_add_certmapdata",
       [&](const auto& c) {
         UserAddCertmapdataArgs req;
         // The user is named in the optional record. A positional text would be taken for that
         // uid, so the mapping data has to go under its own key.
         UserAddCertmapdataOptionalArgs opt{.UID = "jdoe"};
         return write(c, "X509:CN=j,O=T", &req, &opt);
       },
       R"("ipacertmapdata":"X509:CN=j,O=T","uid":"jdoe",)"},
      {"user_remove_certmapdata",
       [&](const auto& c) {
         UserRemoveCertmapdataArgs req;
         UserRemoveCertmapdataOptionalArgs opt{.UID = "jdoe"};
         return write(c, "m", &req, &opt);
       },
       R"("ipacertmapdata":"m","uid":"jdoe",)"},
      {"stageuser_add_certmapdata",
       [&](const auto& c) {
         StageuserAddCertmapdataArgs req;
         StageuserAddCertmapdataOptionalArgs opt{.UID = "new"};
         return write(c, "m", &req, &opt);
       },
       R"("ipacertmapdata":"m","uid":"new",)"},
      {"stageuser_remove_certmapdata",
       [&](const auto& c) {
         StageuserRemoveCertmapdataArgs req;
         StageuserRemoveCertmapdataOptionalArgs opt{.UID = "new"};
         return write(c, "m", &req, &opt);
       },
       R"("ipacertmapdata":"m","uid":"new",)"},
      {"automountkey_find",
       [&](const auto& c) {
         // With two parent keys, both follow the text in the record's member order: location
         // first, then map.
         AutomountkeyFindArgs req{.Automountlocationcn = "default", .Automountmapautomountmapname = "auto.home"};
         return write(c, "k", &req, nullptr);
       },
       R"("criteria":"k","automountlocationcn":"default","automountmapautomountmapname":"auto.home",)"},
      {"automountmap_find",
       [&](const auto& c) {
         AutomountmapFindArgs req{.Automountlocationcn = "default"};
         return write(c, "auto", &req, nullptr);
       },
       R"("criteria":"auto","automountlocationcn":"default",)"},
      {"idoverrideuser_find",
       [&](const auto& c) {
         IdoverrideuserFindArgs req{.Idviewcn = "v"};
         return write(c, "alice", &req, nullptr);
       },
       R"("criteria":"alice","idviewcn":"v",)"},
      {"idoverridegroup_find",
       [&](const auto& c) {
         IdoverridegroupFindArgs req{.Idviewcn = "v"};
         // An empty search text is still sent, as "criteria":"", unlike an empty required member,
         // which is dropped.
         return write(c, "", &req, nullptr);
       },
       R"("criteria":"","idviewcn":"v",)"},
      {"topologysegment_find",
       [&](const auto& c) {
         TopologysegmentFindArgs req{.Topologysuffixcn = "domain"};
         return write(c, "a-to-b", &req, nullptr);
       },
       R"("criteria":"a-to-b","topologysuffixcn":"domain",)"},
      {"trustdomain_find",
       [&](const auto& c) {
         TrustdomainFindArgs req{.Trustcn = "ad.test"};
         return write(c, "child", &req, nullptr);
       },
       R"("criteria":"child","trustcn":"ad.test",)"},
      {"output_find",
       [&](const auto& c) {
         // The slash in the value is written as it is, without a backslash.
         OutputFindArgs req{.CommandfullName = "user_add/1"};
         return write(c, "summary", &req, nullptr);
       },
       R"("criteria":"summary","commandfull_name":"user_add/1",)"},
      {"param_find",
       [&](const auto& c) {
         ParamFindArgs req{.MetaobjectfullName = "user"};
         return write(c, "uid", &req, nullptr);
       },
       R"("criteria":"uid","metaobjectfull_name":"user",)"},
  };
  for (const Case& c : cases) {
    Result<std::string> body = c.write(Cmd(c.command));
    // Ends the test before *body is read from a failed result.
    ASSERT_TRUE(body.ok()) << c.command << ": " << body.status().ToString();
    // The positional list must be [] in each case; a text that slipped back into it fails here.
    EXPECT_EQ(*body, std::string(R"({"method":")") + c.command + R"(","params":[[],{)" + c.keywords +
                         R"("version":")" + FREEIPA_LEVEL + "\"}]}")
        << c.command;
  }
}

TEST(ApiLevel, UserRecordDiffersByLevel) {
  User u;
  // The passkey is in the JSON at both levels. A level whose record has no such member must still
  // decode the rest without an error.
  ASSERT_TRUE(u.UnmarshalJSON(R"({"uid":["jdoe"],"sn":["Doe"],"ipapasskey":["key"],"userpassword":["pw"]})").ok());
  std::string text = u.String();
  // Compares two booleans, so the key must show at 2.254 and must not show otherwise.
  EXPECT_EQ(text.find("\"ipapasskey\"") != std::string::npos, k2254) << text;
  EXPECT_EQ(text.find("pw\""), std::string::npos) << text;
  // The password's key stays visible and only its value is replaced by the mask.
  EXPECT_NE(text.find(R"("userpassword":"********")"), std::string::npos) << text;
}

TEST(ApiLevel, UserKeepsEveryManager) {
  User u;
  ASSERT_TRUE(u.UnmarshalJSON(R"({"uid":["jdoe"],"sn":["Doe"],"manager":["ann","bob"]})").ok());
  // Both names must survive, in the order received; a single-text member would refuse an array of
  // two.
  EXPECT_EQ(u.Manager, (std::vector<std::string>{"ann", "bob"}));
  EXPECT_NE(u.String().find(R"("manager":["ann","bob"])"), std::string::npos) << u.String();
}

TEST(ApiLevel, UserTextFormKeepsDeclarationOrder) {
  User u;
  ASSERT_TRUE(u.UnmarshalJSON(R"({"sn":"Doe","uid":"jdoe"})").ok());
  // The JSON has sn first, but the text form starts with uid: the order comes from the record, not
  // from the input.
  EXPECT_EQ(u.String(), R"(User{"uid":"jdoe","sn":"Doe"})");
  Stageuser s;
  // The same JSON that is enough for a User fails for a Stageuser, which also requires a given
  // name.
  EXPECT_EQ(s.UnmarshalJSON(R"({"sn":"Doe","uid":"jdoe"})").ToString(),
            "unexpected value for field Givenname: got no value; expected a string, or an array of one string");
}

// The result is filled by hand, without decoding, so the masking is shown to belong to the text
// form. Members left unset are not printed.
TEST(ApiLevel, UserAddResultMasksPasswords) {
  UserAddResult r;
  r.Result.UID = "jdoe";
  r.Result.Randompassword = "s3cret";
  EXPECT_EQ(r.String(), R"(UserAddResult{"result":{"uid":"jdoe","randompassword":"********"}})");
}

}  // namespace
}  // namespace freeipa
