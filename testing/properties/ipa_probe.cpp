/*
 * Runs one FreeIPA command against the simulator over libcurl and judges its answer. CallIpa posts
 * the administrator's login, then the JSON-RPC request on the same curl handle, so that the
 * session cookie of the first reaches the second, and unwraps the reply. Holds runs a probe's show
 * through CallIpa and searches the result with ValueIn. Each call logs in anew, so probes share no
 * session.
 */
#include "testing/properties/ipa_probe.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace properties {

namespace ipa_probe {

// libcurl may hand over a reply in several pieces, none ended by a null, so each is appended by
// its length. Returning anything but size * n would make curl abort the transfer.
size_t Append(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// One HTTPS exchange on `h` (whose cookie engine keeps the session); the
// reply body, "" when the exchange failed.
std::string Post(CURL* h, const e2e::Sim& sim, const std::string& path, const std::string& body,
                 const char* content_type) {
  std::string url = "https://" + sim.addr() + path, out;
  curl_blob blob{const_cast<char*>(sim.ca_pem().data()), sim.ca_pem().size(), CURL_BLOB_COPY};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  // An empty proxy keeps curl from taking one out of the environment.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &out);
  const std::string referer = "Referer: https://" + sim.addr() + "/ipa";
  curl_slist* headers = curl_slist_append(nullptr, content_type);
  headers = curl_slist_append(headers, "Accept: application/json");
  headers = curl_slist_append(headers, referer.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  // curl keeps the pointer and copies nothing, so `body` must outlive the perform; setting it also
  // makes the request a POST.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
  CURLcode rc = curl_easy_perform(h);
  curl_slist_free_all(headers);
  // An HTTP error status still counts as CURLE_OK here; the caller has to judge the body.
  return rc == CURLE_OK ? out : "";
}

// Lists are searched through recursion: ["alice", "bob"] holds "bob". Null holds nothing.
bool ValueIn(const freeipa::Json& held, const std::string& value) {
  if (held.kind() == freeipa::Json::Kind::kString) return held.as_string() == value;
  if (held.kind() == freeipa::Json::Kind::kNumber) return held.Format() == value;
  if (held.kind() == freeipa::Json::Kind::kBool) return (held.as_bool() ? "true" : "false") == value;
  // Bytes, as FreeIPA's JSON sends them (a certificate).
  if (held.kind() == freeipa::Json::Kind::kObject) {
    auto bytes = held.as_object().find("__base64__");
    return bytes != held.as_object().end() && ValueIn(bytes->second, value);
  }
  if (held.kind() != freeipa::Json::Kind::kArray) return false;
  for (const auto& v : held.as_array()) {
    if (ValueIn(v, value)) return true;
  }
  return false;
}

}  // namespace ipa_probe

freeipa::Json CallIpa(const e2e::Sim& sim, const IpaCall& call, std::string* error) {
  using namespace ipa_probe;
  // `error` is written on failure alone, so a caller that tests it must pass it in empty.
  auto fail = [&](const std::string& why) {
    if (error) *error = call.method + ": " + why;
    return freeipa::Json();
  };
  auto options = freeipa::Json::Parse(call.options);
  auto args = freeipa::Json::Parse(call.args);
  if (!options.ok() || !args.ok()) return fail("arguments or options are not JSON");
  options->as_object()["version"] = "2.254";
  freeipa::Json request(freeipa::Json::Object{
      {"method", call.method}, {"params", freeipa::Json::Array{*args, *options}}, {"id", 0}});
  auto body = request.Dump();
  if (!body.ok()) return fail("cannot encode the request");

  std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), curl_easy_cleanup);
  // The login's reply is dropped; a refused login shows only in what the next request gets.
  Post(h.get(), sim, "/ipa/session/login_password",
       std::string("user=") + e2e::kAdmin + "&password=" + e2e::kAdminPassword,
       "Content-Type: application/x-www-form-urlencoded");
  auto reply = freeipa::Json::Parse(Post(h.get(), sim, "/ipa/session/json", *body, "Content-Type: application/json"));
  if (!reply.ok() || reply->kind() != freeipa::Json::Kind::kObject) return fail("no JSON reply");
  const auto& o = reply->as_object();
  if (auto e = o.find("error"); e != o.end() && !e->second.is_null()) {
    auto text = e->second.Dump();
    return fail(text.ok() ? *text : "error");
  }
  auto result = o.find("result");
  if (result == o.end() || result->second.kind() != freeipa::Json::Kind::kObject) return fail("no result");
  // FreeIPA nests the entry one level down; what stands beside it, such as a member addition's
  // "completed", is dropped.
  auto inner = result->second.as_object().find("result");
  return inner == result->second.as_object().end() ? result->second : inner->second;
}

bool Holds(const e2e::Sim& sim, const IpaProbe& probe) {
  using namespace ipa_probe;
  freeipa::Json result = CallIpa(sim, probe.show);
  // A failed show is false even with `lacks`: a missing entry does not prove a missing value. An
  // empty find under `lacks` is true.
  if (result.is_null()) return false;
  if (probe.attribute.empty()) return true;
  auto holds = [&](const freeipa::Json& entry) {
    if (entry.kind() != freeipa::Json::Kind::kObject) return false;
    auto it = entry.as_object().find(probe.attribute);
    return it != entry.as_object().end() && ValueIn(it->second, probe.value);
  };
  bool held = false;
  if (result.kind() != freeipa::Json::Kind::kArray) {
    held = holds(result);
  } else {
    held = std::any_of(result.as_array().begin(), result.as_array().end(), holds);
  }
  return held != probe.lacks;
}

}  // namespace properties
