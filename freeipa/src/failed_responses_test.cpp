/*
 * Checks the failed report from JSON text through decoding to the refusal queries and the printed
 * forms. Each test decodes a literal with the Decode helper and then compares maps, lists or exact
 * strings. The later tests add a parsed entry, which is what lets a bare name count as already
 * present.
 */
#include "failed_responses.h"

#include <gtest/gtest.h>

#include "freeipa/json.h"
#include "freeipa/refused_members.h"
#include "json_reader.h"

namespace freeipa::detail {
namespace {

// Decoding finishes while `reader` is still alive, because simdjson elements refer to the parsed
// document; `out` receives string copies and can outlive it. Malformed JSON is a mistake in the
// test, not a case to try here.
Status Decode(const char* json, FailedOperations& out) {
  JsonReader reader;
  Result<simdjson::dom::element> root = reader.Read(json);
  EXPECT_TRUE(root.ok()) << json;
  return DecodeFailedOperations(*root, out);
}

TEST(FailedOperations, DecodesAndFlattens) {
  FailedOperations f;
  ASSERT_TRUE(Decode(R"({"member":{"user":[["m1","r"]],"group":[]}})", f).ok());
  // The input names user first, but the maps print in key order, so group comes first.
  EXPECT_EQ(f.Format(), "map[member:map[group:[] user:[{m1 r}]]]");
  fromRootFailedOperations flat = f.GetFailures();
  // Only "member/user" remains, since the empty group list adds no flat key.
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat.at("member/user").at(0).Name, "m1");
  EXPECT_EQ(flat.String(), "map[member/user/m1:r]");
}

TEST(FailedOperations, EmptyListsFlattenToNothing) {
  FailedOperations f;
  // Covers null at both levels: "group" becomes an empty list, while "managedby" is passed over.
  ASSERT_TRUE(Decode(R"({"member":{"user":[],"group":null},"managedby":null})", f).ok());
  EXPECT_TRUE(f.GetFailures().empty());
  EXPECT_EQ(f.GetFailures().String(), "map[]");
  EXPECT_TRUE(f.at("member").at("group").empty());  // null reads as an empty list
}

TEST(FailedOperations, LaterReasonForOneNameWins) {
  FailedOperations f;
  ASSERT_TRUE(Decode(R"({"member":{"user":[["m1","first"],["m2","x"],["m1","second"]]}})", f).ok());
  // Three entries give two items: the second m1 overwrites the reason of the first, and the sorted
  // keys put m1 ahead of m2.
  EXPECT_EQ(f.GetFailures().String(), "map[member/user/m1:second member/user/m2:x]");
}

// The first three rows fail on the number of elements and have exact messages. The others fail on
// a JSON type and are checked by prefix only.
TEST(FailedOperations, Refusals) {
  struct Case {
    const char* json;
    const char* want;  // exact message, or a prefix ending in '*'
  } cases[] = {
      {R"({"member":{"user":[["a","b","c"]]}})", "failed entry [a b c] does not have two elements"},
      {R"({"member":{"user":[["m1"]]}})", "failed entry [m1] does not have two elements"},
      {R"({"member":{"user":[null]}})", "failed entry [] does not have two elements"},
      {R"({"member":{"user":[["m1",5]]}})", "cannot read failed report*"},
      {R"({"member":{"user":"x"}})", "cannot read failed report*"},
      {R"({"member":[]})", "cannot read failed report*"},
  };
  for (const Case& c : cases) {
    FailedOperations f;
    Status s = Decode(c.json, f);
    ASSERT_FALSE(s.ok()) << c.json;
    std::string want = c.want;
    if (want.back() == '*') {
      // rfind with position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(s.ToString().rfind(want.substr(0, want.size() - 1), 0), 0u) << s.ToString();
    } else {
      EXPECT_EQ(s.ToString(), want);
    }
  }
}

TEST(FailedOperations, NullElementReadsAsEmptyText) {
  FailedOperations f;
  // Null inside a pair is accepted as text, unlike a null in place of the whole pair, which
  // Refusals covers.
  ASSERT_TRUE(Decode(R"({"member":{"user":[[null,"why"]]}})", f).ok());
  EXPECT_EQ(f["member"]["user"].at(0).Name, "");
  EXPECT_EQ(f["member"]["user"].at(0).Reason, "why");
}

TEST(FailedOperations, AlreadyAMemberIsNotRefused) {
  FailedOperations f;
  ASSERT_TRUE(Decode(R"({"member":{"user":[["u1","This entry is already a member"],["ghost","no such entry"]],
                                  "group":[["g1","This entry is already a member"]]},
                        "memberuser":{"user":[]}})",
                     f)
                  .ok());
  std::vector<RefusedMember> refused = RefusedMembers(f);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].Attribute, "member");
  EXPECT_EQ(refused[0].Kind, "user");
  EXPECT_EQ(refused[0].Name, "ghost");
  EXPECT_EQ(refused[0].Reason, "no such entry");
  // u1 and g1 are gone because of their reasons, yet the emptied group list and the list that was
  // empty from the start keep their keys.
  EXPECT_EQ(OnlyRefused(f).Format(), "map[member:map[group:[] user:[{ghost no such entry}]] memberuser:map[user:[]]]");
}

// A rule that stored unknown names as external members lists the kind's
// failures as bare names: the members already there, in the member list or
// the external list, are not refused; any other bare name is.
TEST(FailedOperations, BareNames) {
  FailedOperations f;
  ASSERT_TRUE(
      Decode(R"({"memberuser":{"user":["jdoe","lost","root"],"group":[["g1","no such entry"]]}})", f).ok());
  EXPECT_EQ(f.Format(), "map[memberuser:map[group:[{g1 no such entry}] user:[{jdoe } {lost } {root }]]]");

  // jdoe matches the stored JDoe because both are keyed alike, and root is found in the external
  // list. "lost" is in neither, so it stays refused.
  auto result = Json::Parse(R"({"cn":["r1"],"memberuser_user":["JDoe"],"externaluser":["root","postgres"]})");
  ASSERT_TRUE(result.ok());
  std::vector<std::string> names;
  for (const auto& r : RefusedMembers(f, *result)) names.push_back(r.Kind + ":" + r.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"group:g1", "user:lost"}));
  EXPECT_EQ(OnlyRefused(f, *result).Format(), "map[memberuser:map[group:[{g1 no such entry}] user:[{lost }]]]");
  // Without the entry nothing shows a bare name present.
  EXPECT_EQ(RefusedMembers(f).size(), 4u);
}

// The external lists by relation: a run-as user and a group's external
// member already held are present.
TEST(FailedOperations, BareNamesInOtherExternalLists) {
  struct Case {
    std::string failed, entry;
  } cases[] = {
      {R"({"ipasudorunas":{"user":["root"],"group":[]}})", R"({"ipasudorunasextuser":["root"]})"},
      {R"({"ipasudorunasgroup":{"group":["wheel"]}})", R"({"ipasudorunasextgroup":["wheel"]})"},
      {R"({"memberhost":{"host":["laptop.local"],"hostgroup":[]}})", R"({"externalhost":["laptop.local"]})"},
      {R"({"member":{"group":["s-1-5-21-1"],"user":[]}})", R"({"ipaexternalmember":["S-1-5-21-1"]})"},
  };
  // Each entry holds nothing but the external attribute, so a pass proves that the lookup reached
  // it and not the plain "attribute_kind" list.
  for (const auto& c : cases) {
    FailedOperations f;
    ASSERT_TRUE(Decode(c.failed.c_str(), f).ok()) << c.failed;
    auto entry = Json::Parse(c.entry);
    ASSERT_TRUE(entry.ok());
    EXPECT_TRUE(RefusedMembers(f, *entry).empty()) << c.failed;
  }
  // A bare short host name is held only as the host the caller's lookup
  // finds for it, never by its first label.
  FailedOperations f;
  ASSERT_TRUE(Decode(R"({"memberhost":{"host":["web1"],"hostgroup":[]}})", f).ok());
  auto entry = Json::Parse(R"({"memberhost_host":["web1.example.test"]})");
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(RefusedMembers(f, *entry).size(), 1u);
  // Stands in for the caller's lookup: web1 turns into web1.example.test, which equals the stored
  // host.
  auto found = [](const std::string&, const std::string& name) { return name + ".example.test"; };
  EXPECT_TRUE(RefusedMembers(f, *entry, found).empty());
}

}  // namespace
}  // namespace freeipa::detail
