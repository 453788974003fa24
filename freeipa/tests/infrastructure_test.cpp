// Configuration, metadata, trusts, enrolment and migration, ID ranges and
// other infrastructure commands of the real description at one level.
#include "family_test_support.h"

namespace freeipa {
namespace {

using namespace family_test;

// Each row pairs a title and a lambda that returns request text with the exact text wanted. In
// Want the second argument is the positional list and the third the named members, each ending in
// a comma, so "" there means that no named member is sent.
TEST(InfrastructureRequests, Shapes) {
  Check({
      {"json_metadata sends its two positional texts, empty ones included",
       [] {
         // Position carries the meaning in this list, so empty texts must stay: two empty strings
         // give ["",""], not []. Empty named members are treated differently, as the bind password
         // row below shows.
         JSONMetadataArgs req;
         return Request("json_metadata", {"", ""}, &req, nullptr);
       },
       Want("json_metadata", R"(["",""])", "")},
      {"secrets go into the request as given",
       [] {
         // Members from the required struct are written before those from the optional one, so cn
         // leads the expected text.
         TrustAddArgs req{.Cn = "ad.test"};
         TrustAddOptionalArgs opt{.RealmPasswd = "Adm1n!", .TrustSecret = "Sh4red"};
         return Request("trust_add", {}, &req, &opt);
       },
       Want("trust_add", "[]", R"("cn":"ad.test","realm_passwd":"Adm1n!","trust_secret":"Sh4red",)")},
      {"the migration bind password, and an empty one that is not sent",
       [] {
         // These two differ only in Bindpw. Left at its empty default, it disappears from the
         // request instead of going out as "bindpw":"".
         MigrateDsArgs with{.Ldapuri = "ldap://old", .Bindpw = "B1nd"};
         MigrateDsArgs without{.Ldapuri = "ldap://old"};
         // An optional that has been set is sent even when it holds false; only an unset one is
         // dropped.
         MigrateDsOptionalArgs opt{.Continue = false};
         // Joining both requests lets one row check them together; the two Want texts must be
         // joined in the same order.
         return Request("migrate_ds", {}, &with, nullptr) + Request("migrate_ds", {}, &without, &opt);
       },
       Want("migrate_ds", "[]", R"("ldapuri":"ldap://old","bindpw":"B1nd",)") +
           Want("migrate_ds", "[]", R"("ldapuri":"ldap://old","continue":false,)")},
      {"a required integer of 0 is not sent, 1 is",
       [] {
         // Ipadomainlevel keeps its default of 0 here, and a required integer of 0 is left out, so
         // the caller gets a request with no level in it.
         DomainlevelSetArgs zero;
         DomainlevelSetArgs one{.Ipadomainlevel = 1};
         return Request("domainlevel_set", {}, &zero, nullptr) + Request("domainlevel_set", {}, &one, nullptr);
       },
       Want("domainlevel_set", "[]", "") + Want("domainlevel_set", "[]", R"("ipadomainlevel":1,)")},
      {"an ID range with base 0: the base is left out",
       [] {
         // The same value takes two paths: Ipabaseid = 0 is a required field and vanishes, while
         // Ipabaserid = 0 is a set optional and is written as "ipabaserid":0.
         IdrangeAddArgs req{.Cn = "r", .Ipabaseid = 0, .Ipaidrangesize = 200000};
         IdrangeAddOptionalArgs opt{.Ipabaserid = 0};
         return Request("idrange_add", {}, &req, &opt);
       },
       Want("idrange_add", "[]", R"("cn":"r","ipaidrangesize":200000,"ipabaserid":0,)")},
      {"an ID range delete of two names",
       [] {
         // Both names travel in one request as a named cn array, not as positional values.
         IdrangeDelArgs req{.Cn = {"a", "b"}};
         return Request("idrange_del", {}, &req, nullptr);
       },
       Want("idrange_del", "[]", R"("cn":["a","b"],)")},
      {"a find with an empty search text",
       [] {
         // The search text is positional, so an empty one is sent as [""] and the list does not
         // shrink to [].
         IdrangeFindArgs req;
         return Request("idrange_find", {""}, &req, nullptr);
       },
       Want("idrange_find", R"([""])", "")},
      {"the configuration with a false flag",
       [] {
         ConfigModArgs req;
         ConfigModOptionalArgs opt{.Ipamigrationenabled = false};
         return Request("config_mod", {}, &req, &opt);
       },
       Want("config_mod", "[]", R"("ipamigrationenabled":false,)")},
      {"an ID view applied to two hosts and an empty host group list",
       [] {
         IdviewApplyArgs req{.Cn = "v"};
         // A list that is set but empty is sent as "hostgroup":[], which differs from leaving the
         // optional unset.
         IdviewApplyOptionalArgs opt{.Host = std::vector<std::string>{"h1", "h2"},
                                     .Hostgroup = std::vector<std::string>{}};
         return Request("idview_apply", {}, &req, &opt);
       },
       Want("idview_apply", "[]", R"("cn":"v","host":["h1","h2"],"hostgroup":[],)")},
      {"trust_resolve with no SIDs",
       [] {
         // A required list left empty is dropped altogether, unlike the empty optional list in the
         // row above.
         TrustResolveArgs req;
         return Request("trust_resolve", {}, &req, nullptr);
       },
       Want("trust_resolve", "[]", "")},
  });
}

// Looks through the record tables reachable from the config_show result, so it checks the field
// tables themselves and not a decoded reply.
TEST(InfrastructureRecords, HsmTokenNameOnlyAtTheNewerLevel) {
  const detail::CommandInfo* show = Find("config_show");
  // Stops the test here, since show is dereferenced below.
  ASSERT_NE(show, nullptr);
  bool has = false;
  for (uint16_t i = 0; i < show->result->count; ++i) {
    const detail::RecordInfo* e = show->result->members[i].entity;
    // Result members without a record have a null entity and must be skipped before e->count is
    // read.
    if (!e) continue;
    // The |= keeps an earlier match when later keys differ.
    for (uint16_t m = 0; m < e->count; ++m) has |= e->members[m].key == "hsm_token_name";
  }
  // Comparing with k2254 tests both directions: the key must be present when the constant is true
  // and absent when it is false.
  EXPECT_EQ(has, k2254);
}

// Each row decodes a JSON object and compares either the record written back as text or the error.
// Integers arrive as an array of one decimal string: ["+007"] becomes 7 and ["-7"] becomes -7. An
// optional one may be [] and is then left out, but two elements fail. Rows that also lack
// ipaidrangesize still report Ipabaseid, the first bad field.
TEST(InfrastructureDecoding, Entities) {
  Check({
      {"a range's base as one decimal text",
       [] { return Entity<Idrange>(R"({"cn":"r","ipabaseid":["+007"],"ipaidrangesize":["-7"],"ipabaserid":[]})"); },
       R"(Idrange{"cn":"r","ipabaseid":7,"ipaidrangesize":-7})"},
      {"a range's base as a bare number", [] { return Entity<Idrange>(R"({"cn":"r","ipabaseid":1})"); },
       "error: unexpected value for field Ipabaseid: got a number; expected an array of one decimal string"},
      {"a range's base missing", [] { return Entity<Idrange>(R"({"cn":"r"})"); },
       "error: unexpected value for field Ipabaseid: got no value; expected an array of one decimal string"},
      {"a required integer of two values",
       [] { return Entity<Idrange>(R"({"cn":"r","ipabaseid":["7","8"]})"); },
       "error: unexpected value for field Ipabaseid: got an array of 2 elements; expected exactly one element"},
      {"a required integer holding 7.0", [] { return Entity<Idrange>(R"({"cn":"r","ipabaseid":["7.0"]})"); },
       "error: unexpected value for field Ipabaseid: got an array holding a string that is not a 64-bit decimal "
       "integer; expected an array of one decimal string"},
      {"an optional integer of two values",
       [] { return Entity<Idrange>(R"({"cn":"r","ipabaseid":["1"],"ipaidrangesize":["2"],"ipabaserid":["1","2"]})"); },
       "error: unexpected value for field Ipabaserid: got an array of 2 elements; expected at most one element"},
      {"a trust with only its name", [] { return Entity<Trust>(R"({"cn":"ad"})"); },
       "error: unexpected value for field Ipantflatname: got no value; expected a string, or an array of one string"},
      {"realm domains as a single text",
       [] { return Entity<Realmdomains>(R"({"associateddomain":"example.test"})"); },
       R"(Realmdomains{"associateddomain":["example.test"]})"},
  });
}

// Here whole replies are decoded. An empty result object is accepted and gives an empty record,
// but a null result is an error. The row with a level given as text compares only the first six
// characters, the length of "error:", so its message wording is not pinned.
TEST(InfrastructureDecoding, Results) {
  Check({
      {"a range find with one bad entry fails whole",
       [] {
         // Entry a is complete, but b has no ipaidrangesize. Its error replaces the whole reply,
         // so a is not returned either.
         return Reply<IdrangeFindResult>(
             "idrange_find",
             R"({"result":{"result":[{"cn":"a","ipabaseid":["1"],"ipaidrangesize":["2"]},{"cn":"b","ipabaseid":["1"]}],"count":2}})");
       },
       "error: unexpected value for field Ipaidrangesize: got no value; expected an array of one decimal string"},
      {"a domain level reply without a level gives 0, written as nothing",
       [] { return Reply<DomainlevelGetResult>("domainlevel_get", R"({"result":{}})"); }, "DomainlevelGetResult{}"},
      {"a domain level given as text",
       [] { return Reply<DomainlevelGetResult>("domainlevel_get", R"({"result":{"result":"1"}})").substr(0, 6); },
       "error:"},
      {"a null result", [] { return Reply<TrustShowResult>("trust_show", R"({"result":null})"); },
       "error: missing result in response"},
      {"a migration report without members",
       [] { return Reply<MigrateDsResult>("migrate_ds", R"({"result":{}})"); }, "MigrateDsResult{}"},
      {"a migration report with a three-text entry",
       [] {
         // Each failure under failed, user, x must be a pair of texts; the three here make the
         // decode fail even though enabled is valid.
         return Reply<MigrateDsResult>("migrate_ds",
                                       R"({"result":{"failed":{"user":{"x":[["a","b","c"]]}},"enabled":true}})");
       },
       "error: failed entry [a b c] does not have two elements"},
      {"join answered with an object", [] { return Reply<JoinResult>("join", R"({"result":{"anything":1}})"); },
       "JoinResult{}"},
  });
}

TEST(InfrastructureCalls, ThroughTheGeneratedMethods) {
  ScriptedIpa ipa;
  auto client = ipa.Connect();
  // The client may be dereferenced only after this check passes.
  ASSERT_TRUE(client.ok()) << client.status().ToString();
  EXPECT_EQ((*client)->Ping(nullptr).status().ToString(), "reqArgs cannot be nil");
  // The null argument is refused before anything is posted, and connecting has left no entry in
  // Posts either.
  EXPECT_TRUE(ipa.Posts().empty());
  JSONMetadataArgs req;
  ASSERT_TRUE((*client)->JSONMetadata("user", "user_add", &req).ok());
  // Must hold before Posts()[0] is read; it also shows that one call makes exactly one post.
  ASSERT_EQ(ipa.Posts().size(), 1u);
  // The method's two texts become the positional list in call order, in the same form the Shapes
  // rows expect.
  EXPECT_EQ(ipa.Posts()[0], Want("json_metadata", R"(["user","user_add"])", ""));
}

}  // namespace
}  // namespace freeipa
