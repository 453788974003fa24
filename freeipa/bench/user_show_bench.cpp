// One UserShow through the client against the simulator, next to a bare
// keep-alive libcurl POST of the same body to the same simulator.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

#include "freeipa/client.h"
#include "testing/kit/sim_process.h"

namespace freeipa::bench {
namespace {

// Starts the simulator on the first call and shares it between both benchmarks. A failed start is
// kept as null and not tried again, so each caller must check the pointer.
testkit::SimProcess* Sim() {
  static std::unique_ptr<testkit::SimProcess> sim = [] {
    std::string why;
    auto s = testkit::SimProcess::Start(&why);
    if (!s) std::fprintf(stderr, "simulator: %s\n", why.c_str());
    return s;
  }();
  return sim.get();
}

// An array rather than a pointer, so that sizeof gives its length: 71 bytes here, 70 of them sent,
// without the closing null.
constexpr char kBody[] =
    R"({"method":"user_show","params":[[],{"uid":"admin","version":"2.254"}]})";

// libcurl takes any return value other than the number of bytes offered as a write error and ends
// the transfer, so the full size * n is returned.
size_t Sink(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

void BM_BareCurlPost(benchmark::State& state) {
  testkit::SimProcess* sim = Sim();
  if (!sim) return state.SkipWithError("simulator not available");
  CURL* h = curl_easy_init();
  // CURL_BLOB_COPY makes libcurl keep its own copy of the certificate. The cast is there because
  // the blob's data pointer is not const.
  curl_blob ca{const_cast<char*>(sim->ca_pem().data()), sim->ca_pem().size(), CURL_BLOB_COPY};
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &ca);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
  std::string body;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Sink);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  // Log in once with the same handle so that the posts carry the session.
  std::string login_url = "https://" + sim->addr() + "/ipa/session/login_password";
  curl_slist* login_headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  login_headers = curl_slist_append(login_headers, ("Referer: https://" + sim->addr() + "/ipa").c_str());
  curl_easy_setopt(h, CURLOPT_URL, login_url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, login_headers);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, "password=Secret123&user=admin");
  curl_easy_perform(h);

  std::string url = "https://" + sim->addr() + "/ipa/session/json";
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Accept: application/json");
  headers = curl_slist_append(headers, ("Referer: https://" + sim->addr() + "/ipa/ui").c_str());
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Replaces the login's header list on the handle. libcurl does not copy header lists, so each
  // must outlive the requests that use it; both are freed after the loop.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, kBody);
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sizeof kBody - 1));
  for (auto _ : state) {
    // Sink appends, so without this the replies would pile up, starting with the login's. Clearing
    // normally keeps the capacity, which spares later iterations the allocation.
    body.clear();
    CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK || status != 200) state.SkipWithError("bare post failed");
    benchmark::DoNotOptimize(body);
  }
  curl_slist_free_all(headers);
  curl_slist_free_all(login_headers);
  curl_easy_cleanup(h);
}
// UseRealTime also adds "/real_time" to the reported name, which the pairs in main must spell out.
// Wall time is needed because much of the work happens in the simulator's process.
BENCHMARK(BM_BareCurlPost)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_UserShow(benchmark::State& state) {
  testkit::SimProcess* sim = Sim();
  if (!sim) return state.SkipWithError("simulator not available");
  Transport::Options options;
  options.root_ca_pem = sim->ca_pem();
  // Connecting comes before the loop, so its cost stays out of the measured time, as the login
  // does in the bare benchmark.
  auto client = Connect(sim->addr(), Transport::Create(options), "admin", "Secret123");
  if (!client.ok()) return state.SkipWithError(client.status().ToString().c_str());
  UserShowArgs args;
  UserShowOptionalArgs opt;
  // The user is named in the optional record, matching kBody, whose positional list is empty and
  // whose uid is among the options.
  opt.UID = "admin";
  for (auto _ : state) {
    auto r = (*client)->UserShow(&args, &opt);
    if (!r.ok()) state.SkipWithError(r.status().ToString().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_UserShow)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace freeipa::bench
