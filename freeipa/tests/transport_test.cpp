// The transport against servers that stall or break: a request is never
// sent twice, cancellation ends what is running, and the time limits hold.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <thread>

#include "freeipa/cancellation.h"
#include "freeipa/client.h"
#include "freeipa/server_answered.h"
#include "https_test_server.h"

namespace freeipa {
namespace {

using namespace std::chrono_literals;
using testing::HttpsTestServer;
using Clock = std::chrono::steady_clock;

constexpr char kLogin[] = "/ipa/session/login_password";
constexpr char kJson[] = "/ipa/session/json";

// A server that answers logins and commands, except that a test can have
// the next answers on a path held back (until the test ends) or replaced by
// a connection reset.
class StallingIpa {
 public:
  enum class Next { kHold, kReset, kClose };

  StallingIpa() : server_([this](const HttpsTestServer::Request& r) { return Handle(r); }) {}
  // Held answers must let go before the server can stop.
  ~StallingIpa() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

  void Script(const std::string& path, Next next) {
    std::lock_guard<std::mutex> lock(mu_);
    scripts_[path].push_back(next);
  }

  std::shared_ptr<Transport> NewTransport(Transport::Options options = {}) const {
    options.root_ca_pem = server_.ca_pem();
    return Transport::Create(std::move(options));
  }

  size_t Count(const std::string& path) const {
    size_t n = 0;
    for (const auto& r : server_.requests()) n += r.path == path;
    return n;
  }
  // Waits until `n` requests for `path` have arrived.
  bool AwaitCount(const std::string& path, size_t n) const {
    for (auto end = Clock::now() + 30s; Clock::now() < end; std::this_thread::sleep_for(5ms)) {
      if (Count(path) >= n) return true;
    }
    return false;
  }

  const HttpsTestServer& server() const { return server_; }

 private:
  HttpsTestServer::Response Handle(const HttpsTestServer::Request& r) {
    std::unique_lock<std::mutex> lock(mu_);
    auto& script = scripts_[r.path];
    if (!script.empty()) {
      Next next = script.front();
      script.pop_front();
      if (next == Next::kReset) return {.reset = true};
      if (next == Next::kClose) return {.close = true};
      cv_.wait_for(lock, 10s, [this] { return released_; });
    }
    if (r.path == kLogin) return {200, {{"Set-Cookie", "ipa_session=t; path=/ipa; httponly; secure"}}, ""};
    return {200, {{"Content-Type", "application/json"}}, R"({"result":{"result":true,"value":"v"},"error":null})"};
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
  std::map<std::string, std::deque<Next>> scripts_;
  HttpsTestServer server_;
};

Status Enable(const Client& c) {
  SampleEnableArgs args;
  return c.SampleEnable(&args).status();
}

std::string Text(const Status& s) { return s.ok() ? "ok" : s.ToString(); }

TEST(Transport, CommandCutOffAfterItWasSentIsNotSentAgain) {
  // Both come on the connection kept from the login, where libcurl would
  // otherwise repeat the post on a new one; a close is what it repeats.
  const struct {
    StallingIpa::Next next;
    const char* cause;
  } cases[] = {
      {StallingIpa::Next::kReset, "Recv failure: Connection reset by peer"},
      {StallingIpa::Next::kClose, "the server closed the connection kept from an earlier request without replying"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    StallingIpa ipa;
    auto client = Connect(ipa.server().host(), ipa.NewTransport(), "admin", "pw");
    ASSERT_TRUE(client.ok()) << client.status().ToString();
    ipa.Script(kJson, c.next);
    Status s = Enable(**client);
    EXPECT_EQ(Text(s), "Post \"https://" + ipa.server().host() +
                           "/ipa/session/json\": connection lost after the request was sent (not sent again, as "
                           "the server may have acted on it): " + c.cause);
    EXPECT_FALSE(ServerAnswered(s));
    EXPECT_EQ(s.kind(), Status::Kind::kNoAnswer);
    EXPECT_EQ(s.delivery(), Status::Delivery::kSent);
    EXPECT_EQ(ipa.Count(kJson), 1u);

    // The client goes on, on a new connection with the same login.
    EXPECT_EQ(Text(Enable(**client)), "ok");
    EXPECT_EQ(ipa.Count(kJson), 2u);
    EXPECT_EQ(ipa.Count(kLogin), 1u);
  }
}

// A listener that completes no TLS handshake: connections hang in their set-up.
class SilentListener {
 public:
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 8);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    host_ = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  }
  ~SilentListener() { close(fd_); }
  const std::string& host() const { return host_; }

 private:
  int fd_ = -1;
  std::string host_;
};

TEST(Transport, CancellationEndsRunningRequestsPromptly) {
  enum Stall { kCommandReply, kLoginReply, kTlsHandshake };
  for (Stall stall : {kCommandReply, kLoginReply, kTlsHandshake}) {
    SCOPED_TRACE(stall);
    StallingIpa ipa;
    SilentListener silent;
    auto cancellation = std::make_shared<Cancellation>();
    auto transport = ipa.NewTransport({.cancellation = cancellation});
    const std::string host = stall == kTlsHandshake ? silent.host() : ipa.server().host();
    const std::string path = stall == kCommandReply ? kJson : kLogin;

    std::shared_ptr<Client> client;
    if (stall == kCommandReply) {
      auto connected = Connect(host, transport, "admin", "pw");
      ASSERT_TRUE(connected.ok()) << connected.status().ToString();
      client = *connected;
    }
    if (stall != kTlsHandshake) ipa.Script(path, StallingIpa::Next::kHold);
    auto call = std::async(std::launch::async, [&] {
      return client ? Enable(*client) : Connect(host, transport, "admin", "pw").status();
    });

    if (stall == kTlsHandshake) {
      std::this_thread::sleep_for(100ms);
    } else {
      ASSERT_TRUE(ipa.AwaitCount(path, 1));
    }
    ASSERT_EQ(call.wait_for(0s), std::future_status::timeout) << "the request did not stall";
    cancellation->Stop();
    // Half the server's 10 s hold: room for a loaded machine.
    ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
    // A request that went out whole may still be run: the error says so,
    // as for a connection broken after it was sent.
    const std::string lost = stall == kCommandReply ? "connection lost after the request was sent (not sent again, "
                                                      "as the server may have acted on it): "
                             : stall == kLoginReply ? "connection lost after the login was sent (whether it logged "
                                                      "in is unknown): "
                                                    : "";
    std::string want = "Post \"https://" + host + path + "\": " + lost + "request cancelled";
    if (!client) want = "initial login failed: " + want;
    Status s = call.get();
    EXPECT_EQ(Text(s), want);
    EXPECT_EQ(s.kind(), Status::Kind::kCancelled);
    // The held requests went out whole; the handshake never got that far.
    EXPECT_EQ(s.delivery(), stall == kTlsHandshake ? Status::Delivery::kNotSent : Status::Delivery::kSent);
  }
}

// A stop holds: what starts after it fails at once and sends nothing.
TEST(Transport, RequestsAfterAStopFailUnsent) {
  StallingIpa ipa;
  auto cancellation = std::make_shared<Cancellation>();
  auto client = Connect(ipa.server().host(), ipa.NewTransport({.cancellation = cancellation}), "admin", "pw");
  ASSERT_TRUE(client.ok()) << client.status().ToString();
  cancellation->Stop();

  Status s = Enable(**client);
  EXPECT_EQ(Text(s), "Post \"https://" + ipa.server().host() + "/ipa/session/json\": request cancelled");
  EXPECT_EQ(s.kind(), Status::Kind::kCancelled);
  EXPECT_EQ(s.delivery(), Status::Delivery::kNotSent);
  EXPECT_EQ(ipa.Count(kJson), 0u);

  Status login = Connect(ipa.server().host(), ipa.NewTransport({.cancellation = cancellation}), "admin", "pw").status();
  EXPECT_EQ(login.kind(), Status::Kind::kCancelled);
  EXPECT_EQ(ipa.Count(kLogin), 1u);
}

TEST(Transport, TimeLimits) {
  {
    SCOPED_TRACE("connect timeout");
    SilentListener silent;
    auto start = Clock::now();
    auto c = Connect(silent.host(), Transport::Create({.connect_timeout = 200ms}), "admin", "pw");
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_NE(Text(c.status()).find("timeout"), std::string::npos) << Text(c.status());
  }
  {
    SCOPED_TRACE("idle limit");
    StallingIpa ipa;
    auto client = Connect(ipa.server().host(), ipa.NewTransport({.idle_timeout = 1s}), "admin", "pw");
    ASSERT_TRUE(client.ok()) << client.status().ToString();
    ipa.Script(kJson, StallingIpa::Next::kHold);
    auto start = Clock::now();
    Status s = Enable(**client);
    EXPECT_LT(Clock::now() - start, 8s);
    EXPECT_NE(Text(s).find("too slow"), std::string::npos) << Text(s);
    EXPECT_EQ(ipa.Count(kJson), 1u);
  }
}

}  // namespace
}  // namespace freeipa
