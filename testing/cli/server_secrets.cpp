/*
 * Checks a secret from two sides: by posting a form login over HTTPS with libcurl, and by
 * filtering the simulator's log of JSON-RPC requests. The log readers all go through one matcher,
 * which parses an entry's body and keeps it only if the method's family and the entry's name fit.
 * On top of that, one reader keeps successful writes, one keeps the start time of any request with
 * a secret key, and one prints everything that matched. Nothing is cached, so each call reads the
 * log afresh.
 */
#include "testing/cli/server_secrets.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

namespace cli {

namespace {

using freeipa::Json;

// libcurl calls this once per chunk, for headers and body alike. Returning a count other than size
// * n would make it abort the transfer.
size_t Append(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// The lambda takes unsigned char because std::tolower is undefined for negative char values.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Keeps a password's own separators from splitting the form: "a&b" becomes "a%26b". The string
// libcurl allocates must go back through curl_free.
std::string FormEscaped(CURL* h, const std::string& text) {
  std::unique_ptr<char, void (*)(void*)> escaped(curl_easy_escape(h, text.c_str(), static_cast<int>(text.size())),
                                                 curl_free);
  return escaped ? escaped.get() : "";
}

// The pointer reaches into `object` and is valid only while that lives. A key present with a JSON
// null still gives a non-null pointer.
const Json* Member(const Json& object, const char* key) {
  if (object.kind() != Json::Kind::kObject) return nullptr;
  auto it = object.as_object().find(key);
  return it == object.as_object().end() ? nullptr : &it->second;
}

// Unwraps lists by their first element, so "web1" and ["web1"] both read as "web1"; numbers,
// booleans and empty lists read as "".
std::string Text(const Json* v) {
  if (v == nullptr) return "";
  if (v->kind() == Json::Kind::kString) return v->as_string();
  if (v->kind() == Json::Kind::kArray && !v->as_array().empty()) return Text(&v->as_array().front());
  return "";
}

// The key option each family's commands name their entry by.
const char* KeyOption(const std::string& family) { return family == "user" ? "uid" : "fqdn"; }

// One logged JSON-RPC request of `family` naming `name`: its method and
// options; nothing for other requests.
struct Logged {
  std::string method;
  Json options;
  // Null when the request succeeded.
  Json error_code;
  int64_t started_us = 0;
};

// The underscore in the prefix keeps "hostgroup_add" out of family "host". Params are [positional
// arguments, options]: the name is the first positional argument, or, when that is empty, the uid
// or fqdn option. Names compare without regard to case.
std::optional<Logged> Naming(const Json& entry, const std::string& family, const std::string& name) {
  auto body = Json::Parse(Text(Member(entry, "body")));
  if (!body.ok()) return std::nullopt;
  const std::string method = Text(Member(*body, "method"));
  if (!method.starts_with(family + "_")) return std::nullopt;
  const Json* params = Member(*body, "params");
  if (params == nullptr || params->kind() != Json::Kind::kArray || params->as_array().empty()) return std::nullopt;
  const auto& p = params->as_array();
  Json options = p.size() > 1 ? p[1] : Json(Json::Object{});
  std::string named = Text(&p[0]);
  if (named.empty()) named = Text(Member(options, KeyOption(family)));
  if (Lower(named) != Lower(name)) return std::nullopt;
  const Json* started = Member(entry, "started_us");
  return Logged{.method = method,
                .options = std::move(options),
                .error_code = Member(entry, "error_code") ? *Member(entry, "error_code") : Json(),
                .started_us = started && started->kind() == Json::Kind::kNumber
                                  ? static_cast<int64_t>(started->as_number())
                                  : 0};
}

}  // namespace

bool LoginAccepts(const testkit::SimProcess& sim, const std::string& user, const std::string& password) {
  std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), curl_easy_cleanup);
  if (!h) return false;
  const std::string url = "https://" + sim.addr() + "/ipa/session/login_password";
  const std::string body = "user=" + FormEscaped(h.get(), user) + "&password=" + FormEscaped(h.get(), password);
  const std::string referer = "Referer: https://" + sim.addr() + "/ipa";
  std::string headers, out;
  curl_blob ca{const_cast<char*>(sim.ca_pem().data()), sim.ca_pem().size(), CURL_BLOB_COPY};
  curl_slist* request_headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  request_headers = curl_slist_append(request_headers, referer.c_str());
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_CAINFO_BLOB, &ca);
  // An empty string turns off proxies, including those set in the environment.
  curl_easy_setopt(h.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, request_headers);
  // libcurl doesn't copy these bytes, so `body` must outlive the perform call.
  curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, Append);
  curl_easy_setopt(h.get(), CURLOPT_HEADERDATA, &headers);
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &out);
  const CURLcode rc = curl_easy_perform(h.get());
  curl_slist_free_all(request_headers);
  long status = 0;
  curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
  // A failed transfer gives the same false as a refused password.
  if (rc != CURLE_OK) return false;
  return status == 200 ||
         (status == 401 && Lower(headers).find("x-ipa-rejection-reason: password-expired") != std::string::npos);
}

std::vector<SecretWrite> SecretWrites(const testkit::SimProcess& sim, const std::string& family,
                                      const std::string& name) {
  std::vector<SecretWrite> out;
  for (const auto& entry : sim.LogEntries("/ipa/session/json")) {
    auto logged = Naming(entry, family, name);
    if (!logged || !logged->error_code.is_null()) continue;
    // Whole names are compared, so a method such as "host_add_managedby" doesn't count.
    if (logged->method != family + "_add" && logged->method != family + "_mod") continue;
    const Json* password = Member(logged->options, "userpassword");
    const Json* random = Member(logged->options, "random");
    SecretWrite write{.method = logged->method, .password = std::nullopt, .started_us = logged->started_us};
    if (password && password->kind() == Json::Kind::kString) write.password = password->as_string();
    // The flag may arrive as a boolean or as text, so true, "TRUE" and ["true"] all count.
    write.random = random && ((random->kind() == Json::Kind::kBool && random->as_bool()) ||
                              Lower(Text(random)) == "true");
    // A request whose only secret key is random=false is dropped here.
    if (write.password || write.random) out.push_back(std::move(write));
  }
  return out;
}

std::vector<int64_t> SecretKeysSent(const testkit::SimProcess& sim, const std::string& family,
                                    const std::string& name) {
  std::vector<int64_t> out;
  for (const auto& entry : sim.LogEntries("/ipa/session/json")) {
    auto logged = Naming(entry, family, name);
    // Tests only that a key is present, whatever its value or the request's outcome.
    if (logged && (Member(logged->options, "userpassword") || Member(logged->options, "random"))) {
      out.push_back(logged->started_us);
    }
  }
  return out;
}

std::string RequestsNaming(const testkit::SimProcess& sim, const std::string& family, const std::string& name) {
  std::string out;
  for (const auto& entry : sim.LogEntries("/ipa/session/json")) {
    auto logged = Naming(entry, family, name);
    if (!logged) continue;
    // Dump can fail; a "?" then stands in, so the message still lists the request.
    auto options = logged->options.Dump();
    auto code = logged->error_code.Dump();
    out += "  " + logged->method + " " + (options.ok() ? *options : "?") +
           (logged->error_code.is_null() ? "" : " -> error " + (code.ok() ? *code : "?")) + "\n";
  }
  return out.empty() ? "  (none)\n" : out;
}

// Uses system_clock because steady_clock's epoch is unspecified and couldn't be compared with
// logged times.
int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace cli
