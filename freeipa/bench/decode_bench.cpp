// Decoding a 10,000-user user_find reply into typed records, against
// simdjson's own parse of the same bytes.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <string>

#include "envelope.h"
#include "json_reader.h"
#include "freeipa/client.h"

namespace freeipa::bench {
namespace {

// Builds the reply in one string, with both counts equal to the number of records. Numbers derive
// from the index: user 7 gets uid "user7" and uidnumber "1234500007". At n = 10000 the largest is
// 1234509999, which still fits a 32-bit int.
std::string UserFindReply(int n) {
  std::string out = R"({"result":{"summary":")" + std::to_string(n) + R"( users matched","count":)" +
                    std::to_string(n) + R"(,"truncated":false,"result":[)";
  for (int i = 0; i < n; ++i) {
    std::string uid = "user" + std::to_string(i);
    // The comma goes before every record but the first, so the array has no trailing comma and n =
    // 0 gives a valid empty one.
    if (i) out += ',';
    out += R"({"dn":"uid=)" + uid + R"(,cn=users,cn=accounts,dc=example,dc=test","uid":[")" + uid +
           R"("],"givenname":["Given"],"sn":["Surname)" + std::to_string(i) +
           R"("],"homedirectory":["/home/)" + uid + R"("],"krbcanonicalname":[")" + uid +
           R"(@EXAMPLE.TEST"],"krbprincipalname":[")" + uid + R"(@EXAMPLE.TEST"],"loginshell":["/bin/sh"],"mail":[")" +
           uid + R"(@example.test"],"telephonenumber":["+1 555 0100"],"title":["Engineer"],"nsaccountlock":false,"uidnumber":[")" +
           std::to_string(1234500000 + i) + R"("],"gidnumber":[")" + std::to_string(1234500000 + i) + R"("]})";
  }
  out += R"(]},"error":null,"id":null,"principal":"admin@EXAMPLE.TEST","version":"4.12.5"})";
  return out;
}

// Built on the first call and kept until exit, so both benchmarks read the same bytes and their
// ratio compares like with like. The padding is the spare room simdjson may read past the end of
// the text.
const simdjson::padded_string& Reply() {
  static const simdjson::padded_string reply(UserFindReply(10000));
  return reply;
}

const detail::ResultInfo& UserFindInfo() {
  for (const detail::CommandInfo* c : Commands()) {
    if (std::string_view(c->name) == "user_find") return *c->result;
  }
  std::abort();
}

// The reply is made before the timing starts: made in a first timed
// iteration, it would count as the benchmark's work.
void BM_SimdjsonParse10k(benchmark::State& state) {
  const simdjson::padded_string& reply = Reply();
  // Declared outside the loop so that its buffers are reused; a parsed root refers into the parser
  // and holds only until the next parse.
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(reply).get(root)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(BM_SimdjsonParse10k)->Unit(benchmark::kMillisecond);

void BM_DecodeUserFind10k(benchmark::State& state) {
  // The search through the command table happens here, outside the timed loop.
  const detail::ResultInfo& info = UserFindInfo();
  const simdjson::padded_string& reply = Reply();
  detail::JsonReader reader;  // as a client reuses its readers
  for (auto _ : state) {
    // A fresh result each time, so building and freeing its 10,000 records both count in the
    // measured time.
    UserFindResult result;
    Status s = detail::DecodeReply(info, std::string_view(reply.data(), reply.size()), true, &result, reader);
    if (!s.ok() || result.Result.size() != 10000) state.SkipWithError(s.ToString().c_str());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * reply.size());
  // The size of the record itself, without any heap memory its members own.
  state.counters["record_bytes"] = sizeof(User);
}
BENCHMARK(BM_DecodeUserFind10k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace freeipa::bench
