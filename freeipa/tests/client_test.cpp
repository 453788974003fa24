// The connection against a scripted HTTPS server: login, cookies, renewal
// on 401, statuses, TLS trust, proxy use and concurrent calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <set>
#include <thread>

#include "freeipa/client.h"
#include "freeipa/server_answered.h"
#include "https_test_server.h"

namespace freeipa {
namespace {

using testing::HttpsTestServer;
using Response = HttpsTestServer::Response;

// A FreeIPA stand-in: logins set a fresh session cookie, JSON posts without
// a valid one get 401; scripted answers go first.
class FakeIpa {
 public:
  FakeIpa()
      : server_([this](const HttpsTestServer::Request& r) { return Handle(r); }) {}

  std::string host() const { return server_.host(); }
  std::shared_ptr<Transport> transport() const {
    return Transport::Create({.root_ca_pem = server_.ca_pem()});
  }
  Result<std::shared_ptr<Client>> Connect(std::string user = "admin", std::string pw = "Secret123") {
    return freeipa::Connect(host(), transport(), std::move(user), std::move(pw));
  }
  void ScriptLogin(Response r) {
    std::lock_guard<std::mutex> lock(mu_);
    logins_.push_back(std::move(r));
  }
  void ScriptJson(Response r) {
    std::lock_guard<std::mutex> lock(mu_);
    json_.push_back(std::move(r));
  }
  void ExpireSessions() {
    std::lock_guard<std::mutex> lock(mu_);
    valid_.clear();
  }
  void SetReply(std::string body) {
    std::lock_guard<std::mutex> lock(mu_);
    reply_ = std::move(body);
  }
  std::vector<HttpsTestServer::Request> Log(const std::string& path = "") const {
    std::vector<HttpsTestServer::Request> out;
    for (auto& r : server_.requests()) {
      if (path.empty() || r.path == path) out.push_back(r);
    }
    return out;
  }
  const HttpsTestServer& server() const { return server_; }

  static constexpr char kLogin[] = "/ipa/session/login_password";
  static constexpr char kJson[] = "/ipa/session/json";

 private:
  Response Handle(const HttpsTestServer::Request& r) {
    std::lock_guard<std::mutex> lock(mu_);
    if (r.path == kLogin) {
      if (!logins_.empty()) {
        Response s = logins_.front();
        logins_.pop_front();
        return s;
      }
      std::string token = "token-" + std::to_string(++issued_);
      valid_.insert(token);
      return {200, {{"Set-Cookie", "ipa_session=" + token + "; path=/ipa; httponly; secure"}}, ""};
    }
    if (!json_.empty()) {
      Response s = json_.front();
      json_.pop_front();
      return s;
    }
    std::string cookie = r.Header("cookie");
    for (const std::string& t : valid_) {
      if (cookie.find("ipa_session=" + t) != std::string::npos) {
        return {200, {{"Content-Type", "application/json"}}, reply_};
      }
    }
    return {401, {{"WWW-Authenticate", "Negotiate"}}, "<html>unauthorized</html>"};
  }

  mutable std::mutex mu_;
  std::deque<Response> logins_, json_;
  std::set<std::string> valid_;
  int issued_ = 0;
  std::string reply_ = R"({"result":{"result":true,"value":"v"},"error":null,"id":null})";
  HttpsTestServer server_;
};

TEST(Connect, LogsInAndSendsTheCookieBack) {
  FakeIpa ipa;
  auto c = ipa.Connect("ad min", "p&s=w d");
  ASSERT_TRUE(c.ok()) << c.status().ToString();
  SampleEnableArgs args;
  auto r = (*c)->SampleEnable(&args);
  ASSERT_TRUE(r.ok()) << r.status().ToString();
  EXPECT_TRUE(r->Result);

  auto logins = ipa.Log(FakeIpa::kLogin);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].method, "POST");
  EXPECT_EQ(logins[0].body, "password=p%26s%3Dw+d&user=ad+min");
  EXPECT_EQ(logins[0].Header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(logins[0].Header("referer"), "https://" + ipa.host() + "/ipa");
  EXPECT_FALSE(logins[0].HasHeader("accept"));

  auto posts = ipa.Log(FakeIpa::kJson);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"({"method":"sample_enable","params":[[],{"version":"2.254"}]})");
  EXPECT_EQ(posts[0].Header("content-type"), "application/json");
  EXPECT_EQ(posts[0].Header("accept"), "application/json");
  EXPECT_EQ(posts[0].Header("referer"), "https://" + ipa.host() + "/ipa/ui");
  EXPECT_EQ(posts[0].Header("cookie"), "ipa_session=token-1");
  EXPECT_FALSE(posts[0].HasHeader("expect"));
  EXPECT_EQ(ipa.server().connections(), 1);  // the login's connection is reused
}

TEST(Connect, LoginFailures) {
  struct Case {
    Response login;
    const char* want;
    int64_t code;  // of the Error behind the wrapper; 0 when there is none
  } cases[] = {
      {{401, {{"X-IPA-Rejection-Reason", "user-locked"}}, ""}, "initial login failed: user-locked (1204): user-locked", 1204},
      {{401, {{"X-Ipa-Rejection-Reason", "invalid-password"}}, ""}, "initial login failed: invalid-password (1201): invalid-password", 1201},
      {{401, {{"x-ipa-rejection-reason", "password-expired"}}, ""}, "initial login failed: password-expired (1202): password-expired", 1202},
      {{401, {{"X-IPA-Rejection-Reason", "krbprincipal-expired"}}, ""}, "initial login failed: krbprincipal-expired (1203): krbprincipal-expired", 1203},
      {{401, {{"X-IPA-Rejection-Reason", "User-Locked"}}, ""}, "initial login failed: User-Locked (5000): User-Locked", 5000},
      {{401, {{"X-IPA-Rejection-Reason", "denied"}}, ""}, "initial login failed: denied (5000): denied", 5000},
      {{401, {}, "<h1>Invalid Authentication</h1>"}, "initial login failed:  (5000): ", 5000},
      // FreeIPA's reason from its page (a Referer that does not name the host).
      {{400, {}, "<html>\n<h1>Bad Request</h1>\n<p>\n<strong>denied</strong>\n</p>\n</html>"},
       "initial login failed: unexpected http status code: 400: denied", 0},
      {{400, {}, "<h1>Bad Request</h1><p><strong>Content-Type must be &quot;x&quot; &amp; y</strong></p>"},
       "initial login failed: unexpected http status code: 400: Content-Type must be \"x\" & y", 0},
      {{400, {}, "<h1>Bad Request</h1>"}, "initial login failed: unexpected http status code: 400", 0},
      {{500, {}, ""}, "initial login failed: unexpected http status code: 500", 0},
      {{204, {}, ""}, "initial login failed: unexpected http status code: 204", 0},
      {{302, {{"Location", "https://elsewhere.example/"}}, ""}, "initial login failed: unexpected http status code: 302", 0},
  };
  for (const Case& c : cases) {
    FakeIpa ipa;
    ipa.ScriptLogin(c.login);
    auto client = ipa.Connect();
    ASSERT_FALSE(client.ok());
    EXPECT_EQ(client.status().ToString(), c.want);
    const Error* e = client.status().FindError();
    EXPECT_EQ(e ? e->Code : 0, c.code) << c.want;
    EXPECT_EQ(client.status().kind(), c.code ? Status::Kind::kLoginRefused : Status::Kind::kNoAnswer) << c.want;
    EXPECT_EQ(ipa.Log().size(), 1u) << "no redirect is followed";
  }
}

TEST(Connect, RefusesHostsThatAreNotNamesOrAddresses) {
  for (const char* host : {"", "ipa.example.test/x", "user@ipa.example.test", "a b"}) {
    auto c = freeipa::Connect(host, Transport::Create({}), "admin", "pw");
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.status().ToString().rfind("initial login failed: building login HTTP request: invalid host", 0), 0u)
        << c.status().ToString();
    EXPECT_EQ(c.status().delivery(), Status::Delivery::kNotSent);
  }
}

TEST(Connect, TransportFailureComesBackUnchanged) {
  auto c = freeipa::Connect("127.0.0.1:1", Transport::Create({}), "admin", "pw");
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.status().ToString().rfind("initial login failed: Post \"https://127.0.0.1:1/ipa/session/login_password\": ", 0), 0u)
      << c.status().ToString();
  EXPECT_EQ(c.status().kind(), Status::Kind::kNoAnswer);
  EXPECT_EQ(c.status().delivery(), Status::Delivery::kNotSent);
}

TEST(Exec, RenewsTheLoginOnceOn401) {
  FakeIpa ipa;
  auto c = ipa.Connect();
  ASSERT_TRUE(c.ok());
  ipa.ExpireSessions();
  SampleEnableArgs args;
  auto r = (*c)->SampleEnable(&args);
  ASSERT_TRUE(r.ok()) << r.status().ToString();
  auto log = ipa.Log();
  ASSERT_EQ(log.size(), 4u);  // login, json (401), login, json
  EXPECT_EQ(log[1].path, FakeIpa::kJson);
  EXPECT_EQ(log[2].path, FakeIpa::kLogin);
  EXPECT_EQ(log[3].path, FakeIpa::kJson);
  EXPECT_EQ(log[1].body, log[3].body);
  EXPECT_EQ(log[3].Header("cookie"), "ipa_session=token-2");
}

// FreeIPA locks an account after a few refused logins in a row: once a
// login is refused, no other is sent with the same credentials, neither by
// requests renewing their session together nor by another client sharing
// the record. Other credentials still log in.
TEST(Exec, ARefusedLoginIsNotSentAgain) {
  FakeIpa ipa;
  auto refused = std::make_shared<RefusedLogins>();
  auto transport = [&] { return Transport::Create({.root_ca_pem = ipa.server().ca_pem(), .refused_logins = refused}); };
  auto client = freeipa::Connect(ipa.host(), transport(), "admin", "Secret123");
  ASSERT_TRUE(client.ok()) << client.status().ToString();
  ipa.ExpireSessions();
  ipa.ScriptLogin({401, {{"X-IPA-Rejection-Reason", "invalid-password"}}, ""});
  std::vector<std::thread> calls;
  std::vector<Status> outcomes(4);
  for (size_t i = 0; i < outcomes.size(); ++i) {
    calls.emplace_back([&, i] {
      SampleEnableArgs args;
      outcomes[i] = (*client)->SampleEnable(&args).status();
    });
  }
  for (auto& t : calls) t.join();
  EXPECT_EQ(ipa.Log(FakeIpa::kLogin).size(), 2u);  // the first and the one refused
  for (const Status& s : outcomes) {
    EXPECT_EQ(s.kind(), Status::Kind::kLoginRefused) << s.ToString();
    EXPECT_NE(s.ToString().find("invalid-password"), std::string::npos) << s.ToString();
  }

  auto again = freeipa::Connect(ipa.host(), transport(), "admin", "Secret123");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.status().ToString(),
            "initial login failed: not sent: FreeIPA refused this user and password earlier (it locks an account "
            "after repeated refusals): invalid-password (1201): invalid-password");
  EXPECT_EQ(again.status().kind(), Status::Kind::kLoginRefused);
  EXPECT_EQ(ipa.Log(FakeIpa::kLogin).size(), 2u);

  EXPECT_TRUE(freeipa::Connect(ipa.host(), transport(), "admin", "New-Secret").ok());
  EXPECT_EQ(ipa.Log(FakeIpa::kLogin).size(), 3u);
}

TEST(Exec, StatusOutcomes) {
  using K = Status::Kind;
  using D = Status::Delivery;
  struct Case {
    std::vector<Response> json;
    std::vector<Response> logins;  // after the initial one
    const char* want;
    size_t json_posts;
    size_t renewed_logins;
    K kind;
    D delivery;
  } cases[] = {
      // Sent again after a renewed login at most twice. A request answered
      // 401 ran nothing, whatever became of the login after it.
      {{{401, {}, ""}, {401, {}, ""}, {401, {}, ""}}, {},
       "the session could not be renewed: the request was refused (HTTP 401) again after each of 2 new logins, so "
       "it did not run",
       3, 2, K::kNoAnswer, D::kNotSent},
      {{{401, {}, ""}}, {{401, {{"X-IPA-Rejection-Reason", "invalid-password"}}, ""}},
       "renewed login failed: invalid-password (1201): invalid-password", 1, 1, K::kLoginRefused, D::kSent},
      {{{401, {}, ""}}, {{503, {}, ""}},
       "renewed login failed: the request, answered 401, did not run: unexpected http status code: 503", 1, 1,
       K::kNoAnswer, D::kNotSent},
      {{{401, {}, ""}}, {{.reset = true}},
       "renewed login failed: the request, answered 401, did not run: Post \"https://{host}/ipa/session/"
       "login_password\": connection lost after the login was sent (whether it logged in is unknown): Recv "
       "failure: Connection reset by peer",
       1, 1, K::kNoAnswer, D::kNotSent},
      {{{500, {}, "oops"}}, {}, "unexpected http status code: 500", 1, 0, K::kNoAnswer, D::kSent},
      {{{204, {}, ""}}, {}, "unexpected http status code: 204", 1, 0, K::kNoAnswer, D::kSent},
      {{{302, {{"Location", "/ipa/elsewhere"}}, ""}}, {}, "unexpected http status code: 302", 1, 0, K::kNoAnswer,
       D::kSent},
      {{{200, {}, ""}}, {}, "unexpected end of JSON input", 1, 0, K::kUnreadableReply, D::kSent},
      {{{200, {}, "<html>"}}, {}, "invalid JSON: *", 1, 0, K::kUnreadableReply, D::kSent},
      {{{200, {}, R"({"error":null,"result":null})"}}, {}, "missing result in response", 1, 0, K::kUnreadableReply,
       D::kSent},
      {{{200, {}, R"({"error":{"code":"x","name":"NotFound","message":"x"},"result":null})"}}, {}, "*", 1, 0,
       K::kUnreadableReply, D::kSent},
      {{{200, {}, R"({"error":{"code":4001,"name":"NotFound","message":"x"},"result":null})"}}, {},
       "NotFound (4001): x", 1, 0, K::kServerError, D::kSent},
  };
  for (const Case& c : cases) {
    FakeIpa ipa;
    auto client = ipa.Connect();
    ASSERT_TRUE(client.ok());
    for (const Response& r : c.json) ipa.ScriptJson(r);
    for (const Response& r : c.logins) ipa.ScriptLogin(r);
    SampleEnableArgs args;
    auto r = (*client)->SampleEnable(&args);
    ASSERT_FALSE(r.ok());
    std::string want = c.want;
    if (auto at = want.find("{host}"); at != std::string::npos) want.replace(at, 6, ipa.host());
    if (want.back() == '*') {
      EXPECT_EQ(r.status().ToString().rfind(want.substr(0, want.size() - 1), 0), 0u) << r.status().ToString();
    } else {
      EXPECT_EQ(r.status().ToString(), want);
    }
    EXPECT_EQ(ipa.Log(FakeIpa::kJson).size(), c.json_posts) << c.want;
    EXPECT_EQ(ipa.Log(FakeIpa::kLogin).size(), 1 + c.renewed_logins) << c.want;
    EXPECT_EQ(r.status().kind(), c.kind) << r.status().ToString();
    EXPECT_EQ(r.status().delivery(), c.delivery) << r.status().ToString();
    if (c.delivery == D::kNotSent) {
      EXPECT_FALSE(freeipa::MayHaveRun(r.status())) << r.status().ToString();
    }
    // Only a reply from FreeIPA, read or not, tells what the command did.
    EXPECT_EQ(freeipa::ServerAnswered(r.status()), c.kind == K::kServerError || c.kind == K::kUnreadableReply)
        << c.want;
  }
}

TEST(Exec, MissingRequiredRecordSendsNothing) {
  FakeIpa ipa;
  auto c = ipa.Connect();
  ASSERT_TRUE(c.ok());
  auto r = (*c)->SampleEnable(nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().ToString(), "reqArgs cannot be nil");
  EXPECT_FALSE(freeipa::ServerAnswered(r.status()));
  EXPECT_EQ(r.status().delivery(), Status::Delivery::kNotSent);
  auto f = (*c)->SampleFind("x", nullptr, nullptr);
  EXPECT_EQ(f.status().ToString(), "reqArgs cannot be nil");
  EXPECT_TRUE(ipa.Log(FakeIpa::kJson).empty());
}

TEST(Exec, CookiesFromLaterRepliesAreKept) {
  FakeIpa ipa;
  auto c = ipa.Connect();
  ASSERT_TRUE(c.ok());
  ipa.ScriptJson({200, {{"Set-Cookie", "extra=1; path=/ipa; secure"}}, R"({"result":{"result":true}})"});
  SampleEnableArgs args;
  ASSERT_TRUE((*c)->SampleEnable(&args).ok());
  ASSERT_TRUE((*c)->SampleEnable(&args).ok());
  std::string cookie = ipa.Log(FakeIpa::kJson).back().Header("cookie");
  EXPECT_NE(cookie.find("ipa_session=token-1"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("extra=1"), std::string::npos) << cookie;
}

TEST(Transport, SharedByClientsThatKeepTheirOwnCookies) {
  FakeIpa ipa;
  std::shared_ptr<Transport> transport = ipa.transport();
  SampleEnableArgs args;
  auto a = freeipa::Connect(ipa.host(), transport, "a", "pw");
  ASSERT_TRUE(a.ok());
  {
    auto b = freeipa::Connect(ipa.host(), transport, "b", "pw");
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE((*b)->SampleEnable(&args).ok());
    EXPECT_EQ(ipa.Log(FakeIpa::kJson).back().Header("cookie"), "ipa_session=token-2");
  }
  // The pooled connection outlives b and serves a with a's cookie alone.
  ASSERT_TRUE((*a)->SampleEnable(&args).ok());
  EXPECT_EQ(ipa.Log(FakeIpa::kJson).back().Header("cookie"), "ipa_session=token-1");
  EXPECT_EQ(ipa.server().connections(), 1);
}

TEST(Transport, TrustSettings) {
  FakeIpa ipa;
  HttpsTestServer other([](const HttpsTestServer::Request&) { return Response{}; });
  struct Case {
    Transport::Options options;
    bool ok;
  } cases[] = {
      {{.root_ca_pem = ipa.server().ca_pem()}, true},
      {{.root_ca_pem = other.ca_pem()}, false},        // the wrong root
      {{.root_ca_pem = std::string("no certificate")}, false},  // nothing trusted
      {{.root_ca_pem = std::string()}, false},
      {{}, false},                                       // system roots
      {{.insecure_skip_verify = true}, true},
  };
  for (const Case& c : cases) {
    auto client = freeipa::Connect(ipa.host(), Transport::Create(c.options), "admin", "pw");
    EXPECT_EQ(client.ok(), c.ok) << client.status().ToString();
  }
}

// A roots file may hold more than certificates: only those that parse are
// trusted, and a file without one trusts nothing.
TEST(Transport, TrustedRootsFromFile) {
  FakeIpa ipa;
  const std::string key = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
  const std::string broken = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  struct Case {
    const char* name;
    std::string text;
    bool connects;
  } cases[] = {
      {"the root alone", ipa.server().ca_pem(), true},
      {"among other blocks", "notes\n" + key + broken + ipa.server().ca_pem() + key, true},
      {"no certificate", key + broken, false},
      {"empty", "", false},
  };
  const std::string path = ::testing::TempDir() + "/trusted-roots.pem";
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::trunc) << c.text;
    auto roots = ReadTrustedRoots(path);
    ASSERT_TRUE(roots.ok()) << c.name << ": " << roots.status().ToString();
    EXPECT_EQ(roots->find("PRIVATE KEY"), std::string::npos) << c.name;
    EXPECT_EQ(roots->empty(), !c.connects) << c.name;
    auto client = freeipa::Connect(ipa.host(), Transport::Create({.root_ca_pem = *roots}), "admin", "pw");
    EXPECT_EQ(client.ok(), c.connects) << c.name << ": " << client.status().ToString();
  }
  std::remove(path.c_str());

  auto missing = ReadTrustedRoots(path);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.status().ToString(), "open " + path + ": No such file or directory");
}

TEST(Transport, EnvironmentProxyOnlyWhenAsked) {
  FakeIpa ipa;
  // A proxy that nobody listens on: using it fails the login.
  setenv("https_proxy", "http://127.0.0.1:1", 1);
  setenv("HTTPS_PROXY", "http://127.0.0.1:1", 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  auto direct = freeipa::Connect(ipa.host(), Transport::Create({.root_ca_pem = ipa.server().ca_pem()}), "a", "b");
  auto proxied = freeipa::Connect(
      ipa.host(), Transport::Create({.root_ca_pem = ipa.server().ca_pem(), .use_environment_proxy = true}), "a", "b");
  unsetenv("https_proxy");
  unsetenv("HTTPS_PROXY");
  EXPECT_TRUE(direct.ok()) << direct.status().ToString();
  EXPECT_FALSE(proxied.ok());
}

TEST(Exec, ConcurrentCallsSurviveExpiredSessions) {
  FakeIpa ipa;
  auto c = ipa.Connect();
  ASSERT_TRUE(c.ok());
  std::shared_ptr<const Client> client = *c;
  constexpr int kThreads = 6, kCalls = 15;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // Every thread's first call meets 401 and logs in again on its own.
  ipa.ExpireSessions();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      SampleEnableArgs args;
      for (int i = 0; i < kCalls; ++i) {
        if (!client->SampleEnable(&args).ok()) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GE(ipa.Log(FakeIpa::kLogin).size(), 2u);
  EXPECT_LE(ipa.server().connections(), kThreads + 1);  // handles are pooled
}

}  // namespace
}  // namespace freeipa
