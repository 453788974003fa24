// Entity decoding by category, refusal messages and text forms, through the
// sample description's records.
#include <gtest/gtest.h>

#include "freeipa/client.h"
#include "freeipa/text.h"

namespace freeipa {
namespace {

struct Case {
  const char* json;
  const char* want;  // the record's text form, or the refusal
};

template <class Record>
void Check(const Case& c) {
  Record r;
  Status s = r.UnmarshalJSON(c.json);
  EXPECT_EQ(s.ok() ? r.String() : s.ToString(), c.want) << c.json;
}

TEST(EntityDecode, OptionalCategories) {
  const Case cases[] = {
      {R"({"otext":"x"})", R"(Loose{"otext":"x"})"},
      {R"({"otext":["x"]})", R"(Loose{"otext":"x"})"},
      {R"({"otext":""})", R"(Loose{"otext":""})"},
      {R"({"otext":[]})", "Loose{}"},
      {R"({"otext":null})", "Loose{}"},
      {R"({"otext":["a","b"]})",
       "unexpected value for field OText: got an array of 2 elements; expected at most one element"},
      {R"({"otext":5})",
       "unexpected value for field OText: got a number; expected a string, or an array of at most one string"},
      {R"({"otext":[1]})",
       "unexpected value for field OText: got an array holding a number; expected a string, or an array of at most one "
       "string"},

      {R"({"oflag":true})", R"(Loose{"oflag":true})"},
      {R"({"oflag":[false]})", R"(Loose{"oflag":false})"},
      {R"({"oflag":["TRUE"]})", R"(Loose{"oflag":true})"},
      {R"({"oflag":["1"]})", R"(Loose{"oflag":true})"},
      {R"({"oflag":["f"]})", R"(Loose{"oflag":false})"},
      {R"({"oflag":[]})", "Loose{}"},
      {R"({"oflag":"TRUE"})",
       "unexpected value for field OFlag: got a string; expected a boolean, or an array of at most one boolean or "
       "boolean word"},
      {R"({"oflag":["yes"]})",
       "unexpected value for field OFlag: got an array holding a string that is not a boolean word; expected a "
       "boolean, or an array of at most one boolean or boolean word"},
      {R"({"oflag":[true,"0"]})",
       "unexpected value for field OFlag: got an array of 2 elements; expected at most one element"},

      {R"({"oint":["42"]})", R"(Loose{"oint":42})"},
      {R"({"oint":["+7"]})", R"(Loose{"oint":7})"},
      {R"({"oint":["0"]})", R"(Loose{"oint":0})"},
      {R"({"oint":["-9223372036854775808"]})", R"(Loose{"oint":-9223372036854775808})"},
      {R"({"oint":[]})", "Loose{}"},
      {R"({"oint":42})",
       "unexpected value for field OInt: got a number; expected an array of at most one decimal string"},
      {R"({"oint":"42"})",
       "unexpected value for field OInt: got a string; expected an array of at most one decimal string"},
      {R"({"oint":["4x"]})",
       "unexpected value for field OInt: got an array holding a string that is not a 64-bit decimal integer; expected "
       "an array of at most one decimal string"},
      {R"({"oint":["9223372036854775808"]})",
       "unexpected value for field OInt: got an array holding a string that is not a 64-bit decimal integer; expected "
       "an array of at most one decimal string"},
      {R"({"oint":[" 1"]})",
       "unexpected value for field OInt: got an array holding a string that is not a 64-bit decimal integer; expected "
       "an array of at most one decimal string"},
      {R"({"oint":["1","2"]})",
       "unexpected value for field OInt: got an array of 2 elements; expected at most one element"},
      {R"({"oint":["x",5]})",
       "unexpected value for field OInt: got an array holding a string that is not a 64-bit decimal integer; expected "
       "an array of at most one decimal string"},
      {R"({"oint":[5,"x"]})",
       "unexpected value for field OInt: got an array holding a number; expected an array of at most one decimal "
       "string"},

      {R"({"otime":[{"__datetime__":"20250301080000Z"}]})", R"(Loose{"otime":"2025-03-01T08:00:00Z"})"},
      {R"({"otime":{"__datetime__":"20250301080000Z"}})",
       "unexpected value for field OTime: got a __datetime__ object (a time); expected an array of at most one "
       "__datetime__ object"},
      {R"({"otime":["20250301080000Z"]})",
       "unexpected value for field OTime: got an array holding a string; expected an array of at most one __datetime__ "
       "object"},
      {R"({"otime":[{}]})",
       "unexpected value for field OTime: got an array holding an object that does not read as a time; expected an "
       "array of at most one __datetime__ object"},
      {R"({"otime":[{"__datetime__":1}]})",
       "unexpected value for field OTime: got an array holding a __datetime__ object (a time) that does not read as a "
       "time; expected an array of at most one __datetime__ object"},
      {R"({"otime":[{"__datetime__":"20251301080000Z"}]})",
       "unexpected value for field OTime: got an array holding a __datetime__ object (a time) that does not read as a "
       "time; expected an array of at most one __datetime__ object"},
      {R"({"otime":[{"__datetime__":"20250301080000Zx"}]})",
       "unexpected value for field OTime: got an array holding a __datetime__ object (a time) that does not read as a "
       "time; expected an array of at most one __datetime__ object"},
      {R"({"otime":[{"__datetime__":"20250301080000Z"},{"__datetime__":"20250301080000Z"}]})",
       "unexpected value for field OTime: got an array of 2 elements; expected at most one element"},

      {R"({"tlist":"a"})", R"(Loose{"tlist":["a"]})"},
      {R"({"tlist":["a","b"]})", R"(Loose{"tlist":["a","b"]})"},
      {R"({"tlist":[]})", R"(Loose{"tlist":null})"},
      {R"({"tlist":["a",1]})",
       "unexpected value for field TList: got an array holding a number; expected a string, or an array of strings"},
      {R"({"tlist":["a",null]})",
       "unexpected value for field TList: got an array holding null; expected a string, or an array of strings"},
      {R"({"tlist":true})",
       "unexpected value for field TList: got a boolean; expected a string, or an array of strings"},
      // A refusal names the kind it got, FreeIPA's typed objects by their key,
      // and never the value.
      {R"({"tlist":[{"__base64__":"MIIBsecret"}]})",
       "unexpected value for field TList: got an array holding a __base64__ object (bytes); expected a string, or an "
       "array of strings"},
      {R"({"otext":{"__dns_name__":"a.test."}})",
       "unexpected value for field OText: got a __dns_name__ object (a DNS name); expected a string, or an array of "
       "at most one string"},

      {R"({"rlist":[{"b":2,"a":1},{"c":3}]})", R"(Loose{"rlist":[{"a":1,"b":2},{"c":3}]})"},
      {R"({"rlist":{"a":1}})", R"(Loose{"rlist":[{"a":1}]})"},
      {R"({"rlist":"x"})", R"(Loose{"rlist":["x"]})"},
      {R"({"rlist":[]})", R"(Loose{"rlist":null})"},
      {R"({"rlist":[1,null]})",
       "unexpected value for field RList: got an array holding null; expected a value, or an array without null"},

      {R"({"onum":1.5})", R"(Loose{"onum":1.5})"},
      {R"({"onum":[2]})", R"(Loose{"onum":2})"},
      {R"({"onum":1e21})", R"(Loose{"onum":1e+21})"},
      {R"({"onum":[]})", "Loose{}"},
      {R"({"onum":"1"})",
       "unexpected value for field ONum: got a string; expected a number, or an array of at most one number"},
      {R"({"onum":[1,2]})",
       "unexpected value for field ONum: got an array of 2 elements; expected at most one element"},
      {R"({"onum":[1234567]})", R"(Loose{"onum":1234567})"},
      {R"({"onum":["1234567"]})",
       "unexpected value for field ONum: got an array holding a string; expected a number, or an array of at most one "
       "number"},

      {R"({"oraw":{"b":1,"a":[null,"<"]}})", R"(Loose{"oraw":{"a":[null,"\u003c"],"b":1}})"},
      {R"({"oraw":[null]})", R"(Loose{"oraw":[null]})"},

      {R"({"secret":"hunter2"})", R"(Loose{"secret":"********"})"},
      // Secret keys inside raw values are masked at any depth, in any case.
      {R"({"oraw":{"a":[{"Session_Key":"k1"}],"session_key":{"x":1}}})",
       R"(Loose{"oraw":{"a":[{"Session_Key":"********"}],"session_key":"********"}})"},
      {R"({"rlist":[{"session_key":"k1"},null]})",
       "unexpected value for field RList: got an array holding null; expected a value, or an array without null"},
      {R"({"secret":["a","b"]})",
       "unexpected value for field Secret: got an array of 2 elements; expected at most one element"},
      {R"({"secret":5})",
       "unexpected value for field Secret: got a number; expected a string, or an array of at most one string"},

      {R"({"newer":"x","unknown":[1,2]})", R"(Loose{"newer":"x"})"},
      {"null", "Loose{}"},
      {R"({"otext":"a","otext":"b"})", R"(Loose{"otext":"b"})"},
      // The first refused member in declaration order is the one reported.
      {R"({"onum":"x","otext":5})",
       "unexpected value for field OText: got a number; expected a string, or an array of at most one string"},
  };
  for (const Case& c : cases) Check<Loose>(c);
}

TEST(EntityDecode, RequiredCategories) {
  auto with = [](std::string_view member) {
    // A valid object with one member replaced (or removed with "-key").
    std::map<std::string, std::string> m = {{"rtext", R"("n")"},
                                            {"rint", R"(["1"])"},
                                            {"rtime", R"([{"__datetime__":"20240101000000Z"}])"},
                                            {"rtlist", R"("a")"},
                                            {"raw", "1"}};
    if (member[0] == '-') {
      m.erase(std::string(member.substr(1)));
    } else {
      size_t colon = member.find(':');
      m[std::string(member.substr(0, colon))] = member.substr(colon + 1);
    }
    std::string out = "{";
    for (const auto& [k, v] : m) out += (out.size() > 1 ? "," : "") + ("\"" + k + "\":" + v);
    return out + "}";
  };
  const std::string base_text =
      R"(Strict{"rtext":"n","rint":1,"rtime":"2024-01-01T00:00:00Z","rtlist":["a"],"raw":1})";
  struct Case2 {
    std::string member;
    std::string want;
  } cases[] = {
      {"rtext:\"n\"", base_text},
      {"rtext:[\"n\"]", base_text},
      {"rtext:\"\"", R"(Strict{"rint":1,"rtime":"2024-01-01T00:00:00Z","rtlist":["a"],"raw":1})"},
      {"-rtext", "unexpected value for field RText: got no value; expected a string, or an array of one string"},
      {"rtext:null", "unexpected value for field RText: got no value; expected a string, or an array of one string"},
      {"rtext:[]", "unexpected value for field RText: got an empty array; expected exactly one element"},
      {"rtext:[\"a\",\"b\"]", "unexpected value for field RText: got an array of 2 elements; expected exactly one element"},
      {"rint:1", "unexpected value for field RInt: got a number; expected an array of one decimal string"},
      {"rint:[]", "unexpected value for field RInt: got an empty array; expected exactly one element"},
      {"rint:[\"1\",\"2\"]", "unexpected value for field RInt: got an array of 2 elements; expected exactly one element"},
      {"rint:[\"x\"]", "unexpected value for field RInt: got an array holding a string that is not a 64-bit decimal integer; expected an array of one decimal string"},
      {"-rint", "unexpected value for field RInt: got no value; expected an array of one decimal string"},
      {"rtime:[]", "unexpected value for field RTime: got an empty array; expected exactly one element"},
      {"rtime:{\"__datetime__\":\"20240101000000Z\"}", "unexpected value for field RTime: got a __datetime__ object (a time); expected an array of one __datetime__ object"},
      {"-rtime", "unexpected value for field RTime: got no value; expected an array of one __datetime__ object"},
      {"rtlist:[]", "unexpected value for field RTList: got an empty array; expected at least one element"},
      {"rtlist:[\"a\",2]", "unexpected value for field RTList: got an array holding a number; expected a string, or an array of strings"},
      {"-rtlist", "unexpected value for field RTList: got no value; expected a string, or an array of strings"},
      {"raw:[1,null]", R"(Strict{"rtext":"n","rint":1,"rtime":"2024-01-01T00:00:00Z","rtlist":["a"],"raw":[1,null]})"},
      {"-raw", "unexpected value for field Raw: got no value; expected a value"},
      {"pw:\"secret\"", R"(Strict{"rtext":"n","rint":1,"rtime":"2024-01-01T00:00:00Z","rtlist":["a"],"raw":1,"pw":"********"})"},
  };
  for (const Case2& c : cases) {
    std::string json = with(c.member);
    Check<Strict>({json.c_str(), c.want.c_str()});
  }
  Check<Strict>({"null", "unexpected value for field RText: got no value; expected a string, or an array of one string"});
  Check<Strict>({"{}", "unexpected value for field RText: got no value; expected a string, or an array of one string"});
}

TEST(EntityDecode, LenientRawListNeverRefuses) {
  const Case cases[] = {
      {R"({"lraw":[1,"a"]})", R"(Lenient{"lraw":[1,"a"]})"},
      {R"({"lraw":[1,null]})", R"(Lenient{"lraw":[[1,null]]})"},
      {R"({"lraw":"x"})", R"(Lenient{"lraw":["x"]})"},
      {R"({"lraw":[]})", R"(Lenient{"lraw":null})"},
      {R"({"lraw":null})", "Lenient{}"},
  };
  for (const Case& c : cases) Check<Lenient>(c);
}

TEST(EntityDecode, ReaderErrorsLeaveTheRecordAlone) {
  Loose r;
  r.OText = "kept";
  EXPECT_FALSE(r.UnmarshalJSON("[1]").ok());
  EXPECT_FALSE(r.UnmarshalJSON("\"text\"").ok());
  EXPECT_FALSE(r.UnmarshalJSON("{").ok());
  EXPECT_EQ(r.OText, "kept");
}

TEST(EntityDecode, RefusalKeepsEarlierMembersAndLeavesLaterOnes) {
  Strict s;
  s.Raw = Json("old");
  Status st = s.UnmarshalJSON(R"({"rtext":"new","rint":["bad"],"raw":2})");
  EXPECT_EQ(st.ToString(),
            "unexpected value for field RInt: got an array holding a string that is not a 64-bit decimal integer; "
            "expected an array of one decimal string");
  EXPECT_EQ(s.RText, "new");
  EXPECT_EQ(s.Raw, Json("old"));
}

TEST(EntityTextForm, AbsentEmptyAndFailedWriting) {
  const Loose* none = nullptr;
  EXPECT_EQ(String(none), "<nil>");
  EXPECT_EQ(Strict().String(), R"(Strict{"rtime":"0001-01-01T00:00:00Z"})");

  Loose present_empty;
  present_empty.OText = "";
  present_empty.OFlag = false;
  present_empty.OInt = 0;
  present_empty.TList = std::vector<std::string>{};
  EXPECT_EQ(present_empty.String(), R"(Loose{"otext":"","oflag":false,"oint":0,"tlist":null})");

  Loose bad;
  bad.OTime = Time::Date(10000, 1, 1, 0, 0, 0);
  EXPECT_EQ(bad.String().rfind("Loose[failed writing JSON: ", 0), 0u) << bad.String();
}

}  // namespace
}  // namespace freeipa
