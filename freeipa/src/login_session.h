// A password login to one server as one account, and the cookie jar it
// filled. Clients that share it (both halves of one provider process) log
// in once for all of them.
//
// Each login fills a new jar, a copy of the last one, and makes it the
// current one. A request goes out with the jar current when it starts, and
// the cookies of its reply land in that jar: so a 401 that FreeIPA sends to
// a request of an older login, clearing its session cookie, clears it in
// that older jar and never undoes a newer login.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cookie_store.h"
#include "freeipa/status.h"
#include "freeipa/transport.h"
#include "http.h"
#include "key_locks.h"

namespace freeipa::detail {

// A header list of libcurl's, freed with the list.
class Headers {
 public:
  Headers(const CurlLibrary& curl, std::initializer_list<std::string> lines);
  ~Headers();
  Headers(const Headers&) = delete;
  Headers& operator=(const Headers&) = delete;

  curl_slist* list() const { return list_; }

 private:
  const CurlLibrary& curl_;
  curl_slist* list_ = nullptr;
};

class LoginSession {
 public:
  // One login's jar; a later login's has a higher number.
  struct Jar {
    std::shared_ptr<const CookieStore> cookies;
    uint64_t number = 0;
  };

  LoginSession(std::string host, std::string user, std::string password);
  LoginSession(const LoginSession&) = delete;
  LoginSession& operator=(const LoginSession&) = delete;

  const std::string& host() const { return host_; }

  // Logs in through `transport` unless a login succeeded already; once one
  // has, its jar is current.
  Status LoginOnce(const Transport& transport);
  // For a request that went out with `sent` and met 401: a newer login's
  // jar when another request made one since, otherwise a new login's.
  Result<Jar> Renewed(const Transport& transport, const Jar& sent);

  // The jar of the latest login.
  Jar Current() const;
  // Posts one JSON-RPC body with `jar`; its reply's cookies land there.
  Result<HttpResponse> Post(const Transport& transport, std::string_view body, bool read, const Jar& jar) const;

  const std::shared_ptr<KeyLocks>& key_locks() const { return key_locks_; }

 private:
  Status LoginLocked(const Transport& transport);

  std::string host_;
  std::string user_;
  std::string password_;
  Status host_error_;  // set when the host cannot go into a URL
  Status http_error_;  // set when libcurl cannot be loaded
  std::string login_url_;
  std::string json_url_;
  const CurlLibrary* curl_ = nullptr;
  std::optional<Headers> login_headers_;
  std::optional<Headers> json_headers_;
  std::shared_ptr<KeyLocks> key_locks_ = std::make_shared<KeyLocks>();

  // Logins run one at a time, so that requests renewing a session together
  // see a refusal, or a newer login, before they send another.
  std::mutex login_mu_;
  mutable std::mutex jar_mu_;
  Jar current_;
};

}  // namespace freeipa::detail
