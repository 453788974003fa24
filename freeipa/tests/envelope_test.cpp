// Request writing and reply reading of the command pattern, through the
// sample description's commands.
#include "envelope.h"

#include <gtest/gtest.h>

#include <cmath>

#include "freeipa/client.h"
#include "freeipa/text.h"

namespace freeipa {
namespace {

// Looks a command up by its exact name in the sample description and hands back a reference to
// that entry, without copying it. The search is linear.
const detail::CommandInfo& Cmd(std::string_view name) {
  for (const detail::CommandInfo* c : Commands()) {
    if (c->name == name) return *c;
  }
  // A mistyped name in a test ends up here. Throwing avoids returning a reference to nothing and
  // puts the unknown name into the failure.
  throw std::runtime_error("no command " + std::string(name));
}

// Writes a command's request body, or gives "error: " and the status text. The arguments arrive as
// untyped pointers, so the compiler cannot check them: req and opt must point to the argument
// types of the named command. A null opt stands for no optional arguments.
std::string Request(std::string_view name, const void* req, const void* opt,
                    std::initializer_list<std::string_view> positional = {}) {
  // Just the start of the positional texts is passed on, not how many there are. A test must
  // therefore give exactly as many texts as the command takes, as sample_pair does with its two.
  Result<std::string> body = detail::WriteRequest(Cmd(name), positional.begin(), req, opt);
  return body.ok() ? *body : "error: " + body.status().ToString();
}

// Decodes a reply body into an R and returns its printed form, or "error: " and the status text. R
// has to be the result type that belongs to the named command, since the decoding is driven by
// that command's description.
template <class R>
std::string Reply(std::string_view name, std::string_view body) {
  R result;
  Status s = detail::DecodeReply(*Cmd(name).result, body, false, &result);
  return s.ok() ? result.String() : "error: " + s.ToString();
}

TEST(Request, RequiredMembersOnlyWhenNotEmpty) {
  SampleAddArgs full;
  full.Name = "n<&>";
  full.Count = 3;
  full.Tags = {"t"};
  // The keys are given as b, then a, and the expected body has a first: objects are written with
  // sorted keys, which keeps bodies comparable as text.
  full.Certs = {Json(Json::Object{{"b", Json(1)}, {"a", Json("x")}})};
  full.Blob = Json("b");
  EXPECT_EQ(Request("sample_add", &full, nullptr),
            R"({"method":"sample_add","params":[[],{"name":"n\u003c\u0026\u003e","count":3,"tags":["t"],)"
            R"("certs":[{"a":"x","b":1}],"blob":"b","version":"2.254"}]})");
  // With default arguments no required member is written, not even as an empty string or a 0, and
  // the version is the one keyword left.
  SampleAddArgs empty;
  EXPECT_EQ(Request("sample_add", &empty, nullptr),
            R"({"method":"sample_add","params":[[],{"version":"2.254"}]})");
}

// For optional members presence decides and the value does not: empty text, false, 0 and empty
// lists are all sent once they are set. Required members go by the opposite rule.
TEST(Request, OptionalMembersWheneverPresent) {
  SampleAddArgs req;
  SampleAddOptionalArgs opt;
  opt.Description = "";
  opt.Enabled = false;
  opt.Size = 0;
  opt.Labels = std::vector<std::string>{};
  opt.Blobs = std::vector<Json>{};
  // A Json holding null is still a value that was set, so it goes out as "extra":null and the key
  // is not dropped.
  opt.Extra = Json();
  opt.Ratio = 1e-7;
  EXPECT_EQ(Request("sample_add", &req, &opt),
            R"({"method":"sample_add","params":[[],{"description":"","enabled":false,"size":0,)"
            R"("ratio":1e-7,"labels":[],"blobs":[],"extra":null,"version":"2.254"}]})");
  // The wire key is not always the member name in lower case: IPAddress goes out as ip_address and
  // DnsJsonOverride as dns_json. The keys must come from the description.
  SampleAddOptionalArgs named;
  named.IPAddress = "192.0.2.1";
  named.UID = "u";
  named.DnsJsonOverride = "d";
  EXPECT_EQ(Request("sample_add", &req, &named),
            R"({"method":"sample_add","params":[[],{"ip_address":"192.0.2.1","uid":"u","dns_json":"d","version":"2.254"}]})");
}

// The offset is taken off and the fraction is cut, not rounded. 10:00:00.5 at two hours ahead of
// UTC gives 08:00:00Z. 23:30:59.999999999 on 31 December 2024 at five and a half hours behind
// gives 05:00:59Z on 1 January 2025, so a conversion may change the day and the year.
TEST(Request, TimesGoInUTCWholeSecondsWithZ) {
  struct Case {
    Time when;
    const char* want;
  } cases[] = {
      {Time::Date(2025, 3, 1, 10, 0, 0, 500000000, 2 * 3600), "2025-03-01T08:00:00Z"},
      {Time::Date(2025, 3, 1, 8, 0, 0, 0, 0), "2025-03-01T08:00:00Z"},
      {Time::Date(2024, 12, 31, 23, 30, 59, 999999999, -(5 * 3600 + 30 * 60)), "2025-01-01T05:00:59Z"},
  };
  for (const Case& c : cases) {
    SampleAddArgs req;
    // The same moment is set as a required and as an optional member, so that both ways of writing
    // a time are held to one format.
    req.Since = c.when;
    SampleAddOptionalArgs opt;
    opt.When = c.when;
    EXPECT_EQ(Request("sample_add", &req, &opt),
              std::string(R"({"method":"sample_add","params":[[],{"since":")") + c.want + R"(","when":")" +
                  c.want + R"(","version":"2.254"}]})")
        << c.want;
  }
}

TEST(Request, UnwritableArgumentsFail) {
  SampleAddArgs req;
  SampleAddOptionalArgs opt;
  // One year past the last one that can be written with four digits; the request fails as a whole
  // instead of sending a longer year.
  opt.When = Time::Date(10000, 1, 1, 0, 0, 0);
  EXPECT_EQ(Request("sample_add", &req, &opt), "error: time year 10000 outside of range [0,9999]");
  // The bad time has to go first, or its error would be returned again and the NaN never reached.
  opt.When.reset();
  opt.Ratio = std::nan("");
  EXPECT_EQ(Request("sample_add", &req, &opt), "error: json: unsupported value: NaN");
}

TEST(Request, PositionalTexts) {
  SampleFindArgs find;
  // An empty positional text keeps its place in the list, giving [""]. Dropping it as empty
  // required members are dropped would change the number of positional arguments.
  EXPECT_EQ(Request("sample_find", &find, nullptr, {""}),
            R"({"method":"sample_find","params":[[""],{"version":"2.254"}]})");
  SamplePairArgs pair;
  EXPECT_EQ(Request("sample_pair", &pair, nullptr, {"a", "b"}),
            R"({"method":"sample_pair","params":[["a","b"],{"version":"2.254"}]})");
  // A text sent by name comes first among the keywords, an empty one too.
  SampleChildFindArgs child{.Parent = "p"};
  // For this command the text is passed in as positional but written under the criteria key, so
  // the positional list in the body stays empty.
  EXPECT_EQ(Request("sample_child_find", &child, nullptr, {"x"}),
            R"({"method":"sample_child_find","params":[[],{"criteria":"x","parent":"p","version":"2.254"}]})");
  EXPECT_EQ(Request("sample_child_find", &child, nullptr, {""}),
            R"({"method":"sample_child_find","params":[[],{"criteria":"","parent":"p","version":"2.254"}]})");
}

// The order of the checks shows in the rows. An error object wins over a result in the same reply,
// a null or missing result is an error of its own, and text after the first complete JSON value is
// ignored. Wrongly typed members are refused with the key that could not be read.
TEST(Reply, EnvelopeOutcomes) {
  struct Case {
    const char* body;
    const char* want;
  } cases[] = {
      {"null", "error: missing result in response"},
      {R"({"error":null,"result":null})", "error: missing result in response"},
      {R"({"id":0,"principal":"admin@EXAMPLE.TEST","version":"4.12.5"})", "error: missing result in response"},
      {"", "error: unexpected end of JSON input"},
      {"  \n", "error: unexpected end of JSON input"},
      {R"({"error":{"code":4001,"name":"NotFound","message":"jdoe: user not found","data":{"reason":"x"}},"result":{"result":true}})",
       "error: NotFound (4001): jdoe: user not found"},
      {R"({"result":{"result":true,"value":"v","summary":null}} trailing {garbage)", R"(SampleEnableResult{"result":true,"value":"v"})"},
      {R"({"result":{"result":false,"extra":{"deep":[1]}}})", "SampleEnableResult{}"},
      {R"({"result":5})", "error: cannot read \"result\": JSON number is not an object"},
      {R"({"result":{"result":"yes"}})", "error: cannot read \"result\": JSON string is not a bool"},
      {R"({"result":{"summary":5}})", "error: cannot read \"summary\": JSON number is not a string"},
      {"[1]", "error: cannot read \"reply\": JSON array is not an object"},
      {R"({"error":{"code":"x"}})", "error: cannot read \"code\": JSON string is not an integer"},
  };
  for (const Case& c : cases) EXPECT_EQ(Reply<SampleEnableResult>("sample_enable", c.body), c.want) << c.body;
  // The test is for the start of the message alone, since rfind from position 0 can match nowhere
  // else; what the parser adds after "invalid JSON" is left open.
  EXPECT_EQ(Reply<SampleEnableResult>("sample_enable", "{\"result\": tru").rfind("error: invalid JSON", 0), 0u);
}

// A server error must still be found, with its code and name, after a caller has wrapped the
// status in more text. Code that acts on 4202, for instance, relies on it.
TEST(Reply, ErrorStaysReachable) {
  SampleEnableResult r;
  Status s = detail::DecodeReply(*Cmd("sample_enable").result,
                                 R"({"error":{"code":4202,"name":"EmptyModlist","message":"no modifications to be performed"}})",
                                 false, &r);
  const Error* e = Status::Wrap("outer", s).FindError();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Code, 4202);
  EXPECT_EQ(e->Name, "EmptyModlist");
}

TEST(Reply, ResultShapes) {
  // Each row has its own result type, so the row keeps the decoded text rather than the body.
  // Every reply is therefore decoded while the table is built, before the first comparison. The
  // expected texts also pin the printing: secrets show as asterisks, a failed pair as Name and
  // Reason, and zero values such as "completed":0 are left out.
  struct Case {
    std::string got;
    const char* want;
  } cases[] = {
      // An entry without an inner result keeps an empty record, undecoded.
      {Reply<SampleAddResult>("sample_add", R"({"result":{"summary":"s","value":""}})"),
       R"(SampleAddResult{"summary":"s","result":{"rtime":"0001-01-01T00:00:00Z"}})"},
      {Reply<SampleAddResult>("sample_add", R"({"result":{"result":null}})"),
       "error: unexpected value for field RText: got no value; expected a string, or an array of one string"},
      {Reply<SampleShowResult>("sample_show", R"({"result":{"result":{"secret":["pw"]},"value":{"__dns_name__":"x."}}})"),
       R"(SampleShowResult{"result":{"secret":"********"},"value":{"__dns_name__":"x."}})"},
      {Reply<SampleFindResult>("sample_find", R"({"result":{"result":[{"otext":"a"},null],"count":2,"truncated":false,"summary":"2 matched"}})"),
       R"(SampleFindResult{"summary":"2 matched","result":[{"otext":"a"},{}],"count":2})"},
      {Reply<SampleFindResult>("sample_find", R"({"result":{"result":[{"otext":"a"},{"oint":5}],"count":2}})"),
       "error: unexpected value for field OInt: got a number; expected an array of at most one decimal string"},
      {Reply<SampleFindResult>("sample_find", R"({"result":{"count":1.5}})"),
       "error: cannot read \"count\": JSON number is not an integer"},
      {Reply<SampleDelResult>("sample_del", R"({"result":{"summary":"Deleted","result":{"failed":[]},"value":["a","b"]}})"),
       R"(SampleDelResult{"summary":"Deleted","result":{"failed":[]},"value":["a","b"]})"},
      {Reply<SampleAddMemberResult>("sample_add_member",
                                    R"({"result":{"result":{"cn":["g"]},"failed":{"member":{"user":[["m1","r"]],"group":[]}},"completed":0}})"),
       R"(SampleAddMemberResult{"result":{"cn":["g"]},"failed":{"member":{"group":[],"user":[{"Name":"m1","Reason":"r"}]}}})"},
      {Reply<SampleAddMemberResult>("sample_add_member", R"({"result":{"failed":{"member":{"user":[["a","b","c"]]}},"completed":1}})"),
       "error: failed entry [a b c] does not have two elements"},
      {Reply<SampleAddMemberResult>("sample_add_member", R"({"result":{"failed":null,"completed":2}})"),
       R"(SampleAddMemberResult{"completed":2})"},
      {Reply<SampleOtherResult>("sample_other", R"({"result":{"summary":"","result":[1,{"b":null,"a":2}],"value":"v"}})"),
       R"(SampleOtherResult{"summary":"","result":[1,{"a":2,"b":null}],"value":"v"})"},
      {Reply<SamplePairResult>("sample_pair", R"({"result":{"summary":"ignored","result":{"x":1},"value":"ignored"}})"),
       R"(SamplePairResult{"result":{"x":1}})"},
      {Reply<SampleCondResult>("sample_cond",
                               R"({"result":{"summary":"Added","value":"r","completed":1,"failed":{"failed":{"automemberinclusiveregex":[]}},"result":{"cn":["r"]}}})"),
       R"(SampleCondResult{"summary":"Added","result":{"cn":["r"]},"value":"r","failed":{"failed":{"automemberinclusiveregex":[]}},"completed":1})"},
      {Reply<SampleOutsResult>("sample_outs", R"({"result":{"matched":[],"value":true}})"),
       R"(SampleOutsResult{"matched":[],"value":true})"},
      {Reply<SampleOutsResult>("sample_outs", R"({"result":{"matched":null,"summary":null}})"), "SampleOutsResult{}"},
      {Reply<SamplePlainResult>("sample_plain",
                                R"({"result":{"result":[],"failed":{"member":{"user":[["a","b"]]}},"token":"t"}})"),
       R"(SamplePlainResult{"failed":{"member":{"user":[{"Name":"a","Reason":"b"}]}},"token":"********"})"},
      {Reply<SamplePlainResult>("sample_plain", R"({"result":{"result":[null,{"session_key":1}]}})"),
       R"(SamplePlainResult{"result":[null,{"session_key":"********"}]})"},
      {Reply<SampleEmptyResult>("sample_empty", R"({"result":{"ignored":1}})"), "SampleEmptyResult{}"},
      {Reply<SampleEmptyResult>("sample_empty", R"({"result":[]})"),
       "error: cannot read \"result\": JSON array is not an object"},
      {Reply<SampleEmptyResult>("sample_empty", R"({"result":null})"), "error: missing result in response"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// The records of a list look their keys up by the previous record's order;
// records that differ from it read the same, refusals in declaration order.
TEST(Reply, ListRecordsReadAsInDeclarationOrder) {
  // An empty list again depends on the member: in {"otext":[],"tlist":[]} the single value otext
  // is treated as absent, while the list tlist is present and prints as null. A flag that was sent
  // as false is printed too, because it is present.
  struct Case {
    const char* list;
    const char* want;
  } cases[] = {
      // The first refusal in declaration order, not in the keys' order.
      {R"([{"otext":"a"},{"oint":5,"otext":1}])", "error: unexpected value for field OText: got a number; expected a string, or an array of at most one string"},
      // The last of repeated keys wins, and a null leaves the member out.
      {R"([{"otext":1,"otext":"b"},{"otext":"a","oflag":true,"otext":null}])",
       R"(SampleFindResult{"result":[{"otext":"b"},{"oflag":true}]})"},
      // Records with their keys in other orders, unknown keys among them.
      {R"([{"otext":"a","oint":["1"]},{"x":[1,{"y":null}],"oint":["2"],"otext":"b"},{"oint":["3"]}])",
       R"(SampleFindResult{"result":[{"otext":"a","oint":1},{"otext":"b","oint":2},{"oint":3}]})"},
      // The usual shapes, and the near ones that take the general path.
      {R"([{"otext":["a"],"oint":["-7"],"oflag":false,"tlist":["x","y"]},{"otext":[],"tlist":[]}])",
       R"(SampleFindResult{"result":[{"otext":"a","oflag":false,"oint":-7,"tlist":["x","y"]},{"tlist":null}]})"},
      {R"([{"otext":["a","b"]}])", "error: unexpected value for field OText: got an array of 2 elements; expected at most one element"},
      {R"([{"otext":[1]}])", "error: unexpected value for field OText: got an array holding a number; expected a string, or an array of at most one string"},
      {R"([{"oint":["1x"]}])",
       "error: unexpected value for field OInt: got an array holding a string that is not a 64-bit decimal integer; "
       "expected an array of at most one decimal string"},
      {R"([{"oflag":["true"]}])", R"(SampleFindResult{"result":[{"oflag":true}]})"},
      {R"([{"tlist":["a",1]}])", "error: unexpected value for field TList: got an array holding a number; expected a string, or an array of strings"},
  };
  for (const Case& c : cases) {
    // A row gives the list alone and the envelope is added around it, so the list [{"otext":"a"}]
    // becomes {"result":{"result":[{"otext":"a"}]}}.
    std::string body = std::string(R"({"result":{"result":)") + c.list + "}}";
    EXPECT_EQ(Reply<SampleFindResult>("sample_find", body), c.want) << c.list;
  }
}

TEST(Reply, DeleteValueIsTheListOfNames) {
  SampleDelResult r;
  ASSERT_TRUE(detail::DecodeReply(*Cmd("sample_del").result, R"({"result":{"value":["u1","u2"]}})", false, &r).ok());
  // Reads the typed member itself, where the printed form alone would not show that the value is
  // held as a list of strings.
  EXPECT_EQ(r.Value, (std::vector<std::string>{"u1", "u2"}));
  // The free function String takes a pointer and must cope with null by printing <nil>; calling
  // the member function through a null pointer would be undefined.
  const SampleDelResult* none = nullptr;
  EXPECT_EQ(String(none), "<nil>");
}

}  // namespace
}  // namespace freeipa
