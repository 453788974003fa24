// Secrets at one level (FREEIPA_LEVEL): every secret entity member and every
// secret key is masked in text forms and refusal messages, and secret
// arguments reach the request as given. The cases are checked against the
// description, so a secret added there without a case here fails.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "family_test_support.h"

namespace freeipa {
namespace {

using family_test::Entity;
using family_test::Reply;
using family_test::Request;

// The ArgCase bodies below assign this value. It carries the S3CRET marker that Leaks looks for,
// and the argument test spells the full text out again in its search string, so the two must
// change together.
constexpr const char* kValue = "S3CRET-value";

// Splits on runs of whitespace, so a blank line gives an empty vector and indentation is lost.
// ReadDescription therefore tests for empty before it touches t[0], and looks at the raw line to
// see whether it was indented.
std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> t;
  for (std::string w; in >> w;) t.push_back(w);
  return t;
}

// What the description marks secret at this level: "Record/key" entity
// members, "command/key" arguments and the raw-value keys.
struct Described {
  // Sets, so that a secret met twice counts once and the tests can compare with == whatever the
  // order of files and lines.
  std::set<std::string> members, args, keys;
};

// Walks each description file as blocks: an unindented line opens a block and the indented lines
// after it belong to that block. A "record Vault" header followed by an indented line that starts
// with ipavaultsalt and ends in secret yields "Vault/ipavaultsalt".
Described ReadDescription() {
  Described d;
  const std::string level = std::string("@") + FREEIPA_LEVEL;
  // Only the families named here are read, so a new description file has to join this list before
  // its secrets count in the comparisons.
  for (const char* family : {"cert", "ca", "certprofile", "caacl", "certmap", "vault", "krbtpolicy", "otptoken",
                             "otpconfig_passkeyconfig", "idp_radiusproxy", "pwpolicy_cosentry",
                             "servicedelegation", "user", "stageuser", "host", "trust", "join_migrate"}) {
    std::ifstream in(std::string(FREEIPA_API_DIR) + "/" + family + ".api");
    EXPECT_TRUE(in.good()) << family;
    std::string record, command;
    bool skip = false;
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> t = Tokens(line);
      if (t.empty() || t[0][0] == '#') continue;
      // The level tag is the last word of a line, if there is one. It is judged before being
      // dropped, and dropped so that "secret" becomes the last word again for the checks below.
      bool other_level = t.back()[0] == '@' && t.back() != level;
      if (t.back()[0] == '@') t.pop_back();
      if (line[0] != ' ') {
        // Both names are reset on every header, so the lines of a block that is neither record nor
        // command are not credited to the block before it.
        record = command = "";
        // Keeps the verdict on the header's own tag for the whole block, as the indented lines
        // need not repeat it.
        skip = other_level;
        if (t[0] == "record") record = t[1];
        if (t[0] == "command") command = t[1];
        if (t[0] == "secret" && t.size() == 2) d.keys.insert(t[1]);
        continue;
      }
      if (skip || other_level || t.back() != "secret") continue;
      // A record line starts with its key, while a command line starts with req or opt and has the
      // key second. At most one of the two names is set, as each header clears both.
      if (!record.empty()) d.members.insert(record + "/" + t[0]);
      if (!command.empty() && (t[0] == "req" || t[0] == "opt")) d.args.insert(command + "/" + t[1]);
    }
  }
  return d;
}

// Matches only the marker, which the test values share whatever their suffix (-value, -a, -n).
// Secrets without it, such as numbers, need a check of their own.
bool Leaks(const std::string& text) { return text.find("S3CRET") != std::string::npos; }

struct MemberCase {
  const char* id;     // "Record/key"
  const char* base;   // the record's other members, each followed by a comma
  // Gives the text form of the decoded entity, or a text that starts with "error: " when the JSON
  // is refused; the tests tell the two apart by that prefix.
  std::function<std::string(std::string_view)> decode;
};

// Hides the entity type behind one function signature, so that cases for different records fit in
// one vector.
template <class E>
std::function<std::string(std::string_view)> As() {
  return [](std::string_view json) { return Entity<E>(json); };
}

const std::vector<MemberCase>& MemberCases() {
  // Built on the first call and shared by the tests that follow. A record with two secrets has a
  // row for each, as a row tests one key.
  static const std::vector<MemberCase> cases = {
      {"Otptoken/ipatokenotpkey", R"("ipatokenuniqueid":["t1"],)", As<Otptoken>()},
      {"Otptoken/uri", R"("ipatokenuniqueid":["t1"],)", As<Otptoken>()},
      {"Idp/ipaidpclientsecret", R"("cn":["idp1"],"ipaidpclientid":["c1"],)", As<Idp>()},
      {"Radiusproxy/ipatokenradiussecret", R"("cn":["r1"],"ipatokenradiusserver":["r.example.test"],)", As<Radiusproxy>()},
      {"Vault/ipavaultsalt", R"("cn":["v1"],)", As<Vault>()},
      {"User/userpassword", R"("uid":["u1"],"sn":["S"],)", As<User>()},
      {"User/randompassword", R"("uid":["u1"],"sn":["S"],)", As<User>()},
      {"Stageuser/userpassword", R"("uid":["u1"],"givenname":["G"],"sn":["S"],"cn":["G S"],)", As<Stageuser>()},
      {"Stageuser/randompassword", R"("uid":["u1"],"givenname":["G"],"sn":["S"],"cn":["G S"],)", As<Stageuser>()},
      {"Host/userpassword", R"("fqdn":["h.example.test"],)", As<Host>()},
      {"Host/randompassword", R"("fqdn":["h.example.test"],)", As<Host>()},
  };
  return cases;
}

TEST(SecretMasking, EveryDescribedSecretHasACase) {
  Described d = ReadDescription();
  std::set<std::string> members;
  for (const MemberCase& c : MemberCases()) members.insert(c.id);
  // Equality works both ways: a described secret without a row fails, and so does a row whose
  // member the description does not mark.
  EXPECT_EQ(members, d.members);
  // The raw-value keys are written out here because the test that uses them loops over the
  // description itself and would pass unnoticed if a key vanished from it.
  EXPECT_EQ(d.keys, (std::set<std::string>{"ipaidpclientsecret", "ipatokenotpkey", "ipatokenradiussecret",
                                           "ipavaultsalt", "nonce", "session_key", "vault_data"}));
}

TEST(SecretMasking, EntityMembersInTextFormsAndRefusals) {
  for (const MemberCase& c : MemberCases()) {
    std::string key = std::string(c.id).substr(std::string(c.id).find('/') + 1);
    // Puts the key under test last, straight after the comma that ends base. For
    // Vault/ipavaultsalt and the value "x" this gives {"cn":["v1"],"ipavaultsalt":"x"}.
    auto with = [&](const std::string& value) {
      return c.decode("{" + std::string(c.base) + "\"" + key + "\":" + value + "}");
    };
    // Decoded: the key stays, the value is the mask.
    for (const std::string& v : {std::string("\"S3CRET-value\""), std::string("[\"S3CRET-value\"]")}) {
      std::string text = with(v);
      // Looks for key and mask together. Without this, a text form that simply dropped the member
      // would pass the leak check. Both inputs, the bare string and the array of one, must come
      // out as the same bare mask.
      EXPECT_NE(text.find("\"" + key + "\":\"********\""), std::string::npos) << c.id << ": " << text;
      EXPECT_FALSE(Leaks(text)) << c.id << ": " << text;
    }
    // Refused: the message names the member but never quotes the value.
    for (const char* v : {R"(["S3CRET-a","S3CRET-b"])", R"({"S3CRET":1})", R"([{"k":"S3CRET"}])", "true"}) {
      // Shapes that are not one string: two strings, an object, an array holding an object, and a
      // boolean. The last has no marker in it, so it tests the refusal alone.
      std::string text = with(v);
      // With a start position of 0, rfind can match only at the beginning, so this is a "starts
      // with" test.
      EXPECT_EQ(text.rfind("error: ", 0), 0u) << c.id << " " << v << ": " << text;
      EXPECT_FALSE(Leaks(text)) << c.id << " " << v << ": " << text;
    }
  }
}

TEST(SecretMasking, SecretKeysInsideRawValues) {
  // The loop binds to a field of the returned temporary, which keeps the whole Described alive
  // until the loop ends.
  for (const std::string& described : ReadDescription().keys) {
    std::string upper = described;
    // toupper is undefined for negative values, hence the cast to unsigned char first. Underscores
    // stay as they are: session_key becomes SESSION_KEY.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Masking must not depend on the case of the key, and the key must come out in the case it
    // came in.
    for (const std::string& key : {described, upper}) {
      SCOPED_TRACE(key);
      // Carries the key three times: with a string at the top, then inside an array with an object
      // and with a 23-digit number. The plain member beside them shows whether masking stops at
      // the secret keys.
      const std::string obj = R"({"plain":"shown",")" + key + R"(":"S3CRET-v","deep":[{")" + key +
                              R"(":{"x":"S3CRET-n"}},{")" + key + R"(":12345678901234567890123}]})";
      // A raw "result" at the top of a reply.
      std::string value = family_test::k2254 ? R"("7")" : "7";
      std::string text =
          Reply<CertRequestResult>("cert_request", R"({"result":{"result":)" + obj + R"(,"value":)" + value + "}}");
      EXPECT_NE(text.find("\"" + key + "\":\"********\""), std::string::npos) << text;
      // The harmless neighbour must survive, or blanking the whole object would pass as masking.
      EXPECT_NE(text.find("shown"), std::string::npos) << text;
      EXPECT_FALSE(Leaks(text)) << text;
      // The number has no marker, so Leaks cannot see it.
      EXPECT_EQ(text.find("12345678901234567890123"), std::string::npos) << text;
      // A raw entity member.
      text = Entity<User>(R"({"uid":["u1"],"sn":["S"],"usercertificate":[)" + obj + "]}");
      EXPECT_NE(text.find("\"" + key + "\":\"********\""), std::string::npos) << text;
      EXPECT_FALSE(Leaks(text)) << text;
      // A raw list result member.
      text = Reply<TrustResolveResult>("trust_resolve", R"({"result":{"result":[)" + obj + "]}}");
      EXPECT_NE(text.find("********"), std::string::npos) << text;
      EXPECT_FALSE(Leaks(text)) << text;
      // A refusal names only the kind it got, never the value: an entity's
      // member and a result's serial alike.
      const std::string cert = R"({"subject":"CN=a","issuer":"CN=ca","serial_number_hex":"0x1",)"
                               R"("valid_not_before":"Tue Jan 02 03:04:05 2024 UTC",)"
                               R"("valid_not_after":"Sun Mar 9 23:59:59 2025 UTC",)";
      // The object stands in turn where a string, an array of one string, a serial number and a
      // result's value are expected.
      for (const std::string& refused :
           {Entity<User>(R"({"uid":["u1"],"sn":["S"],"givenname":)" + obj + "}"),
            Entity<User>(R"({"uid":["u1"],"sn":["S"],"givenname":[)" + obj + "," + obj + "]}"),
            Entity<Cert>(cert + R"("serial_number":)" + obj + "}"),
            Reply<CertShowResult>(
                "cert_show", R"({"result":{"result":)" + cert + R"("serial_number":"1"},"value":)" + obj + "}}")}) {
        EXPECT_EQ(refused.rfind("error: ", 0), 0u) << refused;
        EXPECT_FALSE(Leaks(refused)) << refused;
        // Even the plain member must be absent, which shows that the message quotes no part of the
        // refused object.
        EXPECT_EQ(refused.find("shown"), std::string::npos) << refused;
      }
      for (const std::string& refused :
           {Reply<TrustFetchDomainsResult>("trust_fetch_domains", R"({"result":{"count":)" + obj + "}}"),
            Reply<UserShowResult>("user_show", R"({"result":{"result":[)" + obj + "]}}")}) {
        EXPECT_EQ(refused.rfind("error: ", 0), 0u) << refused;
        EXPECT_FALSE(Leaks(refused)) << refused;
      }
    }
  }
}

TEST(SecretMasking, SecretResultMemberIsMaskedWhole) {
  // The inner key, data, is not among the raw-value keys, so only masking the result member as a
  // whole can hide it.
  std::string text = Reply<VaultRetrieveInternalResult>(
      "vault_retrieve_internal", R"({"result":{"result":{"data":"S3CRET-data"},"value":"v1"}})");
  EXPECT_NE(text.find(R"("result":"********")"), std::string::npos) << text;
  EXPECT_FALSE(Leaks(text)) << text;
}

// Secret arguments travel as the caller gives them.
struct ArgCase {
  const char* id;  // "command/key"
  // Run by the test's loop, so a request is built only when its case is reached.
  std::function<std::string()> body;
};

// Joins cmd, "/" and key at compile time, so both must be string literals, and pastes Args onto
// Type: MigrateDs becomes MigrateDsArgs. A wrong type or member name fails to compile.
#define REQ_ARG(cmd, key, Type, Member)            \
  ArgCase {                                        \
    cmd "/" key, [] {                              \
      Type##Args a{};                              \
      a.Member = kValue;                           \
      return Request(cmd, {"p", "p"}, &a, nullptr); \
    }                                              \
  }
// Leaves the required arguments at their defaults and sets one optional member, so the value found
// in the body can only come from that member.
#define OPT_ARG(cmd, key, Type, Member)        \
  ArgCase {                                    \
    cmd "/" key, [] {                          \
      Type##Args a{};                          \
      Type##OptionalArgs o{};                  \
      o.Member = kValue;                       \
      return Request(cmd, {"p", "p"}, &a, &o); \
    }                                          \
  }

TEST(SecretMasking, SecretArgumentsAreSentAsGiven) {
  const std::vector<ArgCase> cases = {
      OPT_ARG("idp_add", "ipaidpclientsecret", IdpAdd, Ipaidpclientsecret),
      OPT_ARG("idp_find", "ipaidpclientsecret", IdpFind, Ipaidpclientsecret),
      OPT_ARG("idp_mod", "ipaidpclientsecret", IdpMod, Ipaidpclientsecret),
      REQ_ARG("radiusproxy_add", "ipatokenradiussecret", RadiusproxyAdd, Ipatokenradiussecret),
      OPT_ARG("radiusproxy_find", "ipatokenradiussecret", RadiusproxyFind, Ipatokenradiussecret),
      OPT_ARG("radiusproxy_mod", "ipatokenradiussecret", RadiusproxyMod, Ipatokenradiussecret),
      REQ_ARG("migrate_ds", "bindpw", MigrateDs, Bindpw),
      OPT_ARG("otptoken_add", "ipatokenotpkey", OtptokenAdd, Ipatokenotpkey),
      OPT_ARG("trust_add", "realm_passwd", TrustAdd, RealmPasswd),
      OPT_ARG("trust_add", "trust_secret", TrustAdd, TrustSecret),
      OPT_ARG("trust_fetch_domains", "realm_passwd", TrustFetchDomains, RealmPasswd),
      OPT_ARG("vault_add_internal", "ipavaultsalt", VaultAddInternal, Ipavaultsalt),
      REQ_ARG("vault_archive_internal", "session_key", VaultArchiveInternal, SessionKey),
      REQ_ARG("vault_archive_internal", "vault_data", VaultArchiveInternal, VaultData),
      REQ_ARG("vault_archive_internal", "nonce", VaultArchiveInternal, Nonce),
      OPT_ARG("vault_mod_internal", "ipavaultsalt", VaultModInternal, Ipavaultsalt),
      REQ_ARG("vault_retrieve_internal", "session_key", VaultRetrieveInternal, SessionKey),
      OPT_ARG("user_add", "userpassword", UserAdd, Userpassword),
      OPT_ARG("user_find", "userpassword", UserFind, Userpassword),
      OPT_ARG("user_mod", "userpassword", UserMod, Userpassword),
      REQ_ARG("passwd", "password", Passwd, Password),
      OPT_ARG("passwd", "current_password", Passwd, CurrentPassword),
      OPT_ARG("stageuser_add", "userpassword", StageuserAdd, Userpassword),
      OPT_ARG("stageuser_find", "userpassword", StageuserFind, Userpassword),
      OPT_ARG("stageuser_mod", "userpassword", StageuserMod, Userpassword),
      OPT_ARG("host_add", "userpassword", HostAdd, Userpassword),
      OPT_ARG("host_mod", "userpassword", HostMod, Userpassword),
  };
  std::set<std::string> ids;
  for (const ArgCase& c : cases) {
    ids.insert(c.id);
    std::string key = std::string(c.id).substr(std::string(c.id).find('/') + 1);
    std::string body = c.body();
    // The closing quotes make this an exact match: a masked value, or one wrapped in an array,
    // would fail.
    EXPECT_NE(body.find("\"" + key + "\":\"S3CRET-value\""), std::string::npos) << c.id << ": " << body;
  }
  // As with the entity members, the cases and the description must match exactly, so a secret
  // argument added to either side alone fails.
  EXPECT_EQ(ids, ReadDescription().args);
}

}  // namespace
}  // namespace freeipa
