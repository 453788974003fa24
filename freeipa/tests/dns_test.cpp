// DNS zones, forward zones, records, servers, locations and the DNS
// configuration of the real description at one level; reading DNS names.
#include "family_test_support.h"
#include "freeipa/dns_name.h"
#include "freeipa/dns_record_type.h"

namespace freeipa {
namespace {

using namespace family_test;

// Raw JSON text, not a quoted string, so it can be spliced straight after a key when a body is put
// together. It holds a name in list form: an array of one object whose __dns_name__ key carries
// the text.
const char kName[] = R"([{"__dns_name__":"example.test."}])";
// The four SOA timers a zone entry must carry.
const std::string kTimers =
    R"("idnssoarefresh":["3600"],"idnssoaretry":["900"],"idnssoaexpire":["1209600"],"idnssoaminimum":["3600"])";

// Decodes a zone from JSON made of the name, the mailbox where the level needs it, and the given
// members. The members come without braces and without a leading comma; at least one is needed,
// since a comma is already written before them. The result is the printed zone, or a text starting
// with "error: " when decoding is refused.
std::string Zone(std::string_view members) {
  // At the older level a missing mailbox is refused before the timers are looked at. Without this
  // member there, the cases about a bad refresh timer would get the mailbox error instead of their
  // own.
  std::string soarname = k2254 ? "" : R"("idnssoarname":"hostmaster",)";
  return Entity<Dnszone>(std::string("{\"idnsname\":") + kName + "," + soarname + std::string(members) + "}");
}

// Each row pairs a lambda that writes a request with the body it must equal. The last argument of
// Want is the keyword text expected ahead of the version, which is why each non-empty one ends in
// a comma; an empty one means that the version stands alone.
TEST(DnsRequests, Shapes) {
  Check({
      {"a zone show names the zone by the optional raw name alone",
       [] {
         // Nothing is set in the required arguments, so the name reaches the body through the
         // optional ones and the positional list stays empty.
         DnszoneShowArgs req;
         DnszoneShowOptionalArgs opt{.Idnsname = Json("example.test.")};
         return Request("dnszone_show", {}, &req, &opt);
       },
       Want("dnszone_show", "[]", R"("idnsname":"example.test.",)")},
      {"a zone delete sends one name as a list",
       [] {
         DnszoneDelArgs req;
         // The member holds a list, so even a single name goes out inside brackets, unlike the
         // bare text that a zone show sends.
         DnszoneDelOptionalArgs opt{.Idnsname = std::vector<Json>{"example.test."}};
         return Request("dnszone_del", {}, &req, &opt);
       },
       Want("dnszone_del", "[]", R"("idnsname":["example.test."],)")},
      {"a forward-zone delete likewise",
       [] {
         DnsforwardzoneDelArgs req;
         DnsforwardzoneDelOptionalArgs opt{.Idnsname = std::vector<Json>{"fw.test."}};
         return Request("dnsforwardzone_del", {}, &req, &opt);
       },
       Want("dnsforwardzone_del", "[]", R"("idnsname":["fw.test."],)")},
      {"a record find sends its criteria by name, the empty text too",
       [] {
         // The positional text is given as "" and still appears, but as the criteria keyword; the
         // positional list itself stays empty. LocationFind in the last test takes the other way
         // and sends its text in the positional list.
         DnsrecordFindArgs req;
         return Request("dnsrecord_find", {""}, &req, nullptr);
       },
       Want("dnsrecord_find", "[]", R"("criteria":"",)")},
      {"a record add naming only the zone; a false reverse flag is sent; the TTL is a number",
       [] {
         DnsrecordAddArgs req{.Idnsname = Json("www")};
         // Optional members are sent because they are set, whatever their value, so the false flag
         // must show up in the body. The TTL is written as the number 300 here, although replies
         // carry it as a list of decimal strings.
         DnsrecordAddOptionalArgs opt{.Dnszoneidnsname = Json("example.test."), .Dnsttl = 300,
                                      .AExtraCreateReverse = false, .LocPartLatSec = 1.5};
         return Request("dnsrecord_add", {}, &req, &opt);
       },
       Want("dnsrecord_add", "[]",
            R"("idnsname":"www","dnszoneidnsname":"example.test.","dnsttl":300,"a_extra_create_reverse":false,"loc_part_lat_sec":1.5,)")},
      {"a record name of empty text is still sent",
       [] {
         // A Json value holding empty text is a value and counts as present. Compare the plain
         // string Name of the split_parts case below, where the empty text means that no key is
         // written.
         DnsrecordShowArgs req{.Idnsname = Json("")};
         return Request("dnsrecord_show", {}, &req, nullptr);
       },
       Want("dnsrecord_show", "[]", R"("idnsname":"",)")},
      {"split_parts with an empty name sends no name",
       [] {
         // Both are plain required strings: the empty Name is dropped and the non-empty Value is
         // kept, so the body carries a value without a name.
         DnsrecordSplitPartsArgs req{.Name = "", .Value = "10 mx.test."};
         return Request("dnsrecord_split_parts", {}, &req, nullptr);
       },
       Want("dnsrecord_split_parts", "[]", R"("value":"10 mx.test.",)")},
      {"delentry with no names sends no name key",
       [] {
         // The list of names is left empty, and an empty required list is left out altogether
         // rather than sent as [].
         DnsrecordDelentryArgs req;
         return Request("dnsrecord_delentry", {}, &req, nullptr);
       },
       Want("dnsrecord_delentry", "[]", "")},
      {"dns_is_enabled sends the version alone",
       [] {
         DNSIsEnabledArgs req;
         return Request("dns_is_enabled", {}, &req, nullptr);
       },
       Want("dns_is_enabled", "[]", "")},
      {"dns_resolve with an empty host name sends no key",
       [] {
         DNSResolveArgs req;
         return Request("dns_resolve", {}, &req, nullptr);
       },
       Want("dns_resolve", "[]", "")},
      {"a configuration change with a false flag",
       [] {
         DnsconfigModArgs req;
         // Setting the optional to false differs from leaving it unset: a caller can switch the
         // setting off only if the false value is written out.
         DnsconfigModOptionalArgs opt{.Idnsallowsyncptr = false};
         return Request("dnsconfig_mod", {}, &req, &opt);
       },
       Want("dnsconfig_mod", "[]", R"("idnsallowsyncptr":false,)")},
      {"a location is named by a required raw name, empty text included",
       [] {
         LocationShowArgs req{.Idnsname = Json("")};
         return Request("location_show", {}, &req, nullptr);
       },
       Want("location_show", "[]", R"("idnsname":"",)")},
      {"a location delete of one name, and of none",
       [] {
         // Two requests are joined into one string so that a single row compares both: a list of
         // one name gives its key, and the default empty list gives none.
         LocationDelArgs one{.Idnsname = {Json("dc1")}};
         LocationDelArgs none;
         return Request("location_del", {}, &one, nullptr) + Request("location_del", {}, &none, nullptr);
       },
       Want("location_del", "[]", R"("idnsname":["dc1"],)") + Want("location_del", "[]", "")},
      {"a DNS server show with an empty server name sends no key",
       [] {
         DnsserverShowArgs req;
         return Request("dnsserver_show", {}, &req, nullptr);
       },
       Want("dnsserver_show", "[]", "")},
  });
}

// Each type's values go out under that type's own key; a type is named
// exactly as written.
TEST(DnsRecordTypes, ValuesGoUnderTheTypesKey) {
  // Pairs of a record type as a caller writes it and the key its values must be sent under. A type
  // added to the lookup needs a row here to be covered.
  const std::pair<const char*, const char*> types[] = {
      {"A", "arecord"},     {"AAAA", "aaaarecord"}, {"CNAME", "cnamerecord"},
      {"MX", "mxrecord"},   {"NS", "nsrecord"},     {"PTR", "ptrrecord"},
      {"SRV", "srvrecord"}, {"SSHFP", "sshfprecord"}, {"TXT", "txtrecord"}};
  for (const auto& [type, key] : types) {
    DnsrecordAddArgs req{.Idnsname = Json("www")};
    // Made anew in each round, so that a value set for one type cannot still be in the body
    // compared for the next.
    DnsrecordAddOptionalArgs opt;
    // The lookup returns a pointer to the member inside opt, not to a copy. Writing through it
    // fills the request arguments directly, so the pointer is of use only while opt lives.
    auto* values = DnsRecordValues(opt, type);
    // Has to stop the test rather than just record a failure, because the next statement writes
    // through the pointer.
    ASSERT_NE(values, nullptr) << type;
    *values = std::vector<std::string>{"v"};
    // For MX the keyword text is "idnsname":"www","mxrecord":["v"], so a value stored under the
    // wrong type shows up as a different key.
    EXPECT_EQ(Request("dnsrecord_add", {}, &req, &opt),
              Want("dnsrecord_add", "[]", std::string(R"("idnsname":"www",")") + key + R"(":["v"],)"))
        << type;
  }
  // Being const, the record takes the lookup through its read-only form, which must refuse the
  // same way with a null pointer.
  const Dnsrecord record;
  // The match is on exact text: lower or mixed case, a leading blank and the empty text all miss.
  // LOC is a real DNS type, yet the lookup has no value list for it, so callers must be ready for
  // null.
  for (const char* other : {"a", "Txt", "LOC", " A", ""}) {
    EXPECT_EQ(DnsRecordValues(record, other), nullptr) << other;
  }
}

// The printed zone follows the record's own member order, not the order in which the members were
// sent. Timers arrive as lists of one decimal string and print as numbers. An empty list reads
// differently by member: for the forwarders it is present and prints as null, for the TTL it
// counts as absent. Reading stops at the first refusal, so the refresh cases can leave out the
// later timers.
TEST(DnsDecoding, Zones) {
  Check({
      {"DNS names are kept as sent; an empty forwarder list is present",
       [] { return Zone(kTimers + R"(,"idnssoamname":[{"__dns_name__":"ns."}],"idnsforwarders":[])"); },
       std::string(R"(Dnszone{"idnsname":[{"__dns_name__":"example.test."}],"idnsforwarders":null,)") +
           R"("idnssoamname":[{"__dns_name__":"ns."}],)" + (k2254 ? "" : R"("idnssoarname":"hostmaster",)") +
           R"("idnssoarefresh":3600,"idnssoaretry":900,"idnssoaexpire":1209600,"idnssoaminimum":3600})"},
      {"a zone without a name", [] { return Entity<Dnszone>("{" + kTimers + "}"); },
       "error: unexpected value for field Idnsname: got no value; expected a value"},
      {"a refresh timer as a bare number",
       [] { return Zone(R"("idnssoarefresh":3600)"); },
       "error: unexpected value for field Idnssoarefresh: got a number; expected an array of one decimal string"},
      {"a missing refresh timer", [] { return Zone(R"("idnssoaretry":["900"])"); },
       "error: unexpected value for field Idnssoarefresh: got no value; expected an array of one decimal string"},
      {"a refresh timer of two values", [] { return Zone(R"("idnssoarefresh":["1","2"])"); },
       "error: unexpected value for field Idnssoarefresh: got an array of 2 elements; expected exactly one element"},
      {"an empty refresh timer", [] { return Zone(R"("idnssoarefresh":[])"); },
       "error: unexpected value for field Idnssoarefresh: got an empty array; expected exactly one element"},
      {"every element is read before the count",
       [] { return Zone(R"("idnssoarefresh":["1","x"])"); },
       "error: unexpected value for field Idnssoarefresh: got an array holding a string that is not a 64-bit decimal "
       "integer; expected an array of one decimal string"},
      {"a TTL as an empty list stays absent; as two values it fails",
       [] { return Zone(kTimers + R"(,"dnsttl":[])") + " | " + Zone(kTimers + R"(,"dnsttl":["1","2"])"); },
       std::string(R"(Dnszone{"idnsname":[{"__dns_name__":"example.test."}],)") +
           (k2254 ? "" : R"("idnssoarname":"hostmaster",)") +
           R"("idnssoarefresh":3600,"idnssoaretry":900,"idnssoaexpire":1209600,"idnssoaminimum":3600})" +
           " | error: unexpected value for field Dnsttl: got an array of 2 elements; expected at most one element"},
      {"the active flag as a list holding TRUE or 0",
       [] {
         // Two zones are decoded, and each is searched for its flag instead of being compared in
         // full, which keeps the level-dependent mailbox out of the expected text. A refused zone
         // prints an error without the flag, so it ends up as "wrong flag" too.
         return Zone(kTimers + R"(,"idnszoneactive":["TRUE"])").find(R"("idnszoneactive":true)") !=
                        std::string::npos &&
                    Zone(kTimers + R"(,"idnszoneactive":["0"])").find(R"("idnszoneactive":false)") !=
                        std::string::npos
                    ? "ok"
                    : "wrong flag";
       },
       "ok"},
      {"the active flag as bare text", [] { return Zone(kTimers + R"(,"idnszoneactive":"TRUE")"); },
       "error: unexpected value for field Idnszoneactive: got a string; expected a boolean, or an array of at most "
       "one boolean or boolean word"},
      {"the active flag as a list holding yes", [] { return Zone(kTimers + R"(,"idnszoneactive":["yes"])"); },
       "error: unexpected value for field Idnszoneactive: got an array holding a string that is not a boolean word; "
       "expected a boolean, or an array of at most one boolean or boolean word"},
  });
}

TEST(DnsDecoding, ResponsibleMailboxIsRequiredOnlyAtTheOlderLevel) {
  // Written out by hand because Zone would add the mailbox at the very level where its absence is
  // under test. The timers are given, so the mailbox is the one required member that can be
  // missing.
  std::string zone = Entity<Dnszone>(std::string("{\"idnsname\":") + kName + "," + kTimers + "}");
  // At the newer level it is enough that decoding does not fail; the printed form of such a zone
  // is compared in full by the Zones test.
  if (k2254) {
    EXPECT_EQ(zone.find("error"), std::string::npos) << zone;
  } else {
    EXPECT_EQ(zone, "error: unexpected value for field Idnssoarname: got no value; expected a value");
  }
}

// The same reading rules on the other record types. Where a member is a list, bare text is taken
// as a list of one; where it is a single value, a list of one is unwrapped and an empty list
// counts as absent. A missing or null required member is refused, and with several bad members the
// one read first is named, as with the TTL ahead of the A record.
TEST(DnsDecoding, OtherRecords) {
  Check({
      {"a forward zone without the permission member decodes",
       [] { return Entity<Dnsforwardzone>(R"({"idnsname":"fw.","idnsforwarders":"192.0.2.1"})"); },
       R"(Dnsforwardzone{"idnsname":"fw.","idnsforwarders":["192.0.2.1"]})"},
      {"a forward zone's active flag as bare text",
       [] { return Entity<Dnsforwardzone>(R"({"idnsname":"fw.","idnszoneactive":"TRUE"})"); },
       "error: unexpected value for field Idnszoneactive: got a string; expected a boolean, or an array of at most "
       "one boolean or boolean word"},
      {"a record entry with a list-held TTL, an A record as text, an exchanger as a DNS name",
       [] {
         // Three conversions in one entry: ["300"] becomes the number 300, the bare address
         // becomes a list of one, and the exchanger keeps its object form instead of being reduced
         // to text.
         return Entity<Dnsrecord>(
             R"({"idnsname":[{"__dns_name__":"www"}],"dnsttl":["300"],"arecord":"192.0.2.1","mx_part_exchanger":{"__dns_name__":"mx."}})");
       },
       R"(Dnsrecord{"idnsname":[{"__dns_name__":"www"}],"dnsttl":300,"arecord":["192.0.2.1"],"mx_part_exchanger":{"__dns_name__":"mx."}})"},
      {"a record TTL as a bare number", [] { return Entity<Dnsrecord>(R"({"idnsname":"www","dnsttl":300})"); },
       "error: unexpected value for field Dnsttl: got a number; expected an array of at most one decimal string"},
      {"a record TTL with a unit", [] { return Entity<Dnsrecord>(R"({"idnsname":"www","dnsttl":["5m"]})"); },
       "error: unexpected value for field Dnsttl: got an array holding a string that is not a 64-bit decimal integer; "
       "expected an array of at most one decimal string"},
      {"an A record list holding a number", [] { return Entity<Dnsrecord>(R"({"idnsname":"www","arecord":[1]})"); },
       "error: unexpected value for field Arecord: got an array holding a number; expected a string, or an array of "
       "strings"},
      {"the TTL is refused before the A record",
       [] { return Entity<Dnsrecord>(R"({"idnsname":"www","dnsttl":5,"arecord":[1]})"); },
       "error: unexpected value for field Dnsttl: got a number; expected an array of at most one decimal string"},
      {"the reverse flag as a list of TRUE; LOC seconds as a number and as a list of one",
       [] {
         // [1.5] and the bare 2 both come out as plain numbers, so either shape is accepted for
         // the seconds. Numeric text is not, as the next case shows.
         return Entity<Dnsrecord>(
             R"({"idnsname":"www","a_extra_create_reverse":["TRUE"],"loc_part_lat_sec":[1.5],"loc_part_lon_sec":2})");
       },
       R"(Dnsrecord{"idnsname":"www","a_extra_create_reverse":true,"loc_part_lat_sec":1.5,"loc_part_lon_sec":2})"},
      {"LOC seconds as numeric text",
       [] { return Entity<Dnsrecord>(R"({"idnsname":"www","loc_part_lat_sec":["1.5"]})"); },
       "error: unexpected value for field LocPartLatSec: got an array holding a string; expected a number, or an "
       "array of at most one number"},
      {"a record entry without a name", [] { return Entity<Dnsrecord>(R"({"idnsname":null})"); },
       "error: unexpected value for field Idnsname: got no value; expected a value"},
      {"a DNS server without its identifier", [] { return Entity<Dnsserver>("{}"); },
       "error: unexpected value for field Idnsserverid: got no value; expected a string, or an array of one string"},
      {"a DNS server identifier of two values", [] { return Entity<Dnsserver>(R"({"idnsserverid":["a","b"]})"); },
       "error: unexpected value for field Idnsserverid: got an array of 2 elements; expected exactly one element"},
      {"a location keeps its DNS name", [] { return Entity<Location>(std::string("{\"idnsname\":") + kName + "}"); },
       R"(Location{"idnsname":[{"__dns_name__":"example.test."}]})"},
      {"a location without a name", [] { return Entity<Location>(R"({"description":"d"})"); },
       "error: unexpected value for field Idnsname: got no value; expected a value"},
      {"the DNS configuration with one member",
       [] { return Entity<Dnsconfig>(R"({"idnsforwardpolicy":["only"],"ipadnsversion":[]})"); },
       R"(Dnsconfig{"idnsforwardpolicy":"only"})"},
      {"the zone refresh as a bare number", [] { return Entity<Dnsconfig>(R"({"idnszonerefresh":60})"); },
       "error: unexpected value for field Idnszonerefresh: got a number; expected an array of at most one decimal "
       "string"},
      {"the zone refresh of two values", [] { return Entity<Dnsconfig>(R"({"idnszonerefresh":["1","2"]})"); },
       "error: unexpected value for field Idnszonerefresh: got an array of 2 elements; expected at most one element"},
      {"sync PTR as a list of FALSE, and as bare text",
       [] {
         // Joins a good and a refused decode. The word FALSE is accepted inside a list and refused
         // as bare text, so the shape decides here and not the word.
         return Entity<Dnsconfig>(R"({"idnsallowsyncptr":["FALSE"]})") + " | " +
                Entity<Dnsconfig>(R"({"idnsallowsyncptr":"FALSE"})");
       },
       R"(Dnsconfig{"idnsallowsyncptr":false} | error: unexpected value for field Idnsallowsyncptr: got a string; expected a boolean, or an array of at most one boolean or boolean word)"},
  });
}

// These go through the whole reply envelope: the outer result holds the command's output, and its
// inner result holds the entry or entries. Members at their zero value, such as a count of 0 or a
// false result, are left out of the printed text.
TEST(DnsDecoding, Results) {
  Check({
      {"a zone find with one bad entry fails whole",
       [] {
         // The entry carries a name and nothing else, so the level decides which required member
         // is missed first: the mailbox at the older one, the refresh timer at the newer. The
         // count of 1 does not rescue the reply; no partial list is returned.
         return Reply<DnszoneFindResult>(
             "dnszone_find", std::string(R"({"result":{"result":[{"idnsname":"a."}],"count":1}})"));
       },
       k2254 ? "error: unexpected value for field Idnssoarefresh: got no value; expected an array of one decimal string"
             : "error: unexpected value for field Idnssoarname: got no value; expected a value"},
      {"a record find with count 0 and no result",
       [] { return Reply<DnsrecordFindResult>("dnsrecord_find", R"({"result":{"count":0}})"); },
       "DnsrecordFindResult{}"},
      {"dns_is_enabled false writes no result",
       [] { return Reply<DNSIsEnabledResult>("dns_is_enabled", R"({"result":{"result":false}})"); },
       "DNSIsEnabledResult{}"},
      {"system records without a summary; value true",
       [] {
         // The value is a boolean here where other commands send a name, so it has to be kept as
         // sent and not read as text.
         return Reply<DNSUpdateSystemRecordsResult>("dns_update_system_records",
                                                    R"({"result":{"result":{"ipa_records":[]},"value":true}})");
       },
       R"(DNSUpdateSystemRecordsResult{"result":{"ipa_records":[]},"value":true})"},
      {"a location show keeps the servers in any shape",
       [] {
         return Reply<LocationShowResult>(
             "location_show", R"({"result":{"result":{"idnsname":"dc1"},"value":"dc1","servers":{"s1":{"weight":1}}}})");
       },
       R"(LocationShowResult{"result":{"idnsname":"dc1"},"value":"dc1","servers":{"s1":{"weight":1}}})"},
      {"a zone delete's value is a list of names",
       [] {
         // The deleted names come back in object form inside a list, and they are kept that way;
         // DnsNameText is what turns such a value into plain text.
         return Reply<DnszoneDelResult>("dnszone_del",
                                        R"({"result":{"result":{"failed":[]},"value":[{"__dns_name__":"a."}]}})");
       },
       R"(DnszoneDelResult{"result":{"failed":[]},"value":[{"__dns_name__":"a."}]})"},
  });
}

// A name is read from an object with a __dns_name__ text, or from the first element of a list of
// such objects; in the first row "other." is ignored. Bare text, an empty list, a list of plain
// texts, a missing key, a number under the key and null are all refused, and the message shows the
// refused value.
TEST(DnsNames, ReadFromTheServersForm) {
  struct NameCase {
    const char* json;
    std::string want;
  };
  for (const NameCase& c : std::vector<NameCase>{
           {R"([{"__dns_name__":"example.test."},{"__dns_name__":"other."}])", "example.test."},
           {R"({"__dns_name__":"example.test."})", "example.test."},
           {R"("example.test.")", "error: not a DNS name: example.test."},
           {"[]", "error: not a DNS name: []"},
           {R"(["example.test."])", "error: not a DNS name: [example.test.]"},
           {R"([{"name":"x"}])", "error: not a DNS name: [map[name:x]]"},
           {R"([{"__dns_name__":5}])", "error: not a DNS name: [map[__dns_name__:5]]"},
           {"null", "error: not a DNS name: <nil>"},
       }) {
    Result<Json> value = Json::Parse(c.json);
    // Each row is valid JSON, so a failure here points at the row itself. It has to stop the test
    // because the parsed value is dereferenced next.
    ASSERT_TRUE(value.ok()) << c.json;
    Result<std::string> name = DnsNameText(*value);
    EXPECT_EQ(name.ok() ? *name : "error: " + name.status().ToString(), c.want) << c.json;
  }
}

TEST(DnsCalls, ThroughTheGeneratedMethods) {
  // Declared before the client, so it is destroyed after it and the client never outlives the
  // server it talks to.
  ScriptedIpa ipa;
  auto client = ipa.Connect();
  ASSERT_TRUE(client.ok()) << client.status().ToString();
  // A null request is turned down with an error status rather than dereferenced. The check on the
  // posts below shows that the refusal comes before anything is sent.
  EXPECT_EQ((*client)->DnszoneShow(nullptr).status().ToString(), "reqArgs cannot be nil");
  EXPECT_EQ((*client)->DNSIsEnabled(nullptr).status().ToString(), "reqArgs cannot be nil");
  EXPECT_TRUE(ipa.Posts().empty());

  // The reply has to be scripted before the call that is to receive it; the same order is kept for
  // LocationFind below.
  ipa.Script(R"({"result":{"result":true,"value":""}})");
  DNSIsEnabledArgs enabled;
  auto r = (*client)->DNSIsEnabled(&enabled);
  ASSERT_TRUE(r.ok()) << r.status().ToString();
  EXPECT_TRUE(r->Result);
  ipa.Script(R"({"result":{"result":[],"count":0}})");
  LocationFindArgs find;
  // The criteria is a separate positional parameter, and the empty text is still sent, giving [""]
  // in the body instead of an empty list.
  ASSERT_TRUE((*client)->LocationFind("", &find).ok());
  std::vector<std::string> posts = ipa.Posts();
  // Guards the indexing below. Two posts are expected because the two calls refused for their null
  // request must not have left one behind.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0], Want("dns_is_enabled", "[]", ""));
  EXPECT_EQ(posts[1], Want("location_find", R"([""])", ""));
}

}  // namespace
}  // namespace freeipa
