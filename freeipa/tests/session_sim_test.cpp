// Broken connections and expired sessions against the simulator: a read is
// sent once more, a write never; a 401 that FreeIPA sends to a request of
// an older login never undoes a newer one.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "freeipa/client.h"
#include "freeipa/server_answered.h"
#include "testing/kit/per_test_sim.h"

namespace freeipa {
namespace {

using namespace std::chrono_literals;

class SessionSimTest : public testkit::PerTestSimTest<> {
 protected:
  std::shared_ptr<Client> Connected() {
    auto c = freeipa::Connect(sim_->addr(), Transport::Create({.root_ca_pem = sim_->ca_pem()}), "admin",
                              "Secret123");
    EXPECT_TRUE(c.ok()) << c.status().ToString();
    return c.ok() ? *c : nullptr;
  }
  size_t Logins() const { return sim_->LogEntries("/ipa/session/login_password").size(); }
  // The session cookies the JSON-RPC requests went with, in order.
  std::vector<std::string> CookiesSent() const {
    std::vector<std::string> out;
    for (const Json& e : sim_->LogEntries("/ipa/session/json")) {
      const Json& cookie = e.as_object().at("headers").as_object().at("Cookie");
      out.push_back(cookie.kind() == Json::Kind::kString ? cookie.as_string() : "");
    }
    return out;
  }
  size_t Answered401() const {
    size_t n = 0;
    for (const Json& e : sim_->LogEntries("/ipa/session/json")) n += e.as_object().at("status") == Json(401.0);
    return n;
  }
};

Status ShowAdmin(const Client& c) {
  UserShowArgs args;
  UserShowOptionalArgs opt;
  opt.UID = "admin";
  return c.UserShow(&args, &opt).status();
}

Status ShowAdmins(const Client& c) {
  GroupShowArgs args{.Cn = "admins"};
  return c.GroupShow(&args).status();
}

Status AddUser(const Client& c, const std::string& uid) {
  UserAddArgs args{.Givenname = "A", .Sn = "B"};
  UserAddOptionalArgs opt;
  opt.UID = uid;
  return c.UserAdd(&args, &opt).status();
}

TEST_F(SessionSimTest, AReadWhoseConnectionBrokeIsSentOnceMore) {
  std::shared_ptr<Client> client = Connected();
  ASSERT_NE(client, nullptr);
  struct Case {
    int resets;
    bool ok;
  } cases[] = {{1, true}, {2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resets);
    sim_->ClearLog();
    sim_->Fault(R"({"kind": "reset", "method": "user_show", "count": )" + std::to_string(c.resets) + "}");
    Status s = ShowAdmin(*client);
    EXPECT_EQ(sim_->Requests("user_show").size(), 2u);
    EXPECT_EQ(s.ok(), c.ok) << s.ToString();
    if (c.ok) continue;
    // A read changes nothing: its failure never says the server may have acted.
    EXPECT_EQ(s.ToString().rfind("user_show, a read, changed nothing: ", 0), 0u) << s.ToString();
    EXPECT_NE(s.ToString().find("it was sent once more as a read"), std::string::npos) << s.ToString();
    EXPECT_EQ(s.ToString().find("may have acted"), std::string::npos) << s.ToString();
    EXPECT_EQ(s.kind(), Status::Kind::kNoAnswer);
  }
}

TEST_F(SessionSimTest, AWriteWhoseConnectionBrokeIsNeverSentAgain) {
  std::shared_ptr<Client> client = Connected();
  ASSERT_NE(client, nullptr);
  sim_->Fault(R"({"kind": "reset", "method": "user_add"})");
  Status s = AddUser(*client, "jdoe");
  EXPECT_NE(s.ToString().find("connection lost after the request was sent (not sent again, as the server may have "
                              "acted on it)"),
            std::string::npos)
      << s.ToString();
  EXPECT_TRUE(MayHaveRun(s));
  EXPECT_EQ(sim_->Requests("user_add").size(), 1u);
  UserShowArgs args;
  UserShowOptionalArgs opt;
  opt.UID = "jdoe";
  EXPECT_TRUE(client->UserShow(&args, &opt).ok()) << "FreeIPA ran the add";
}

// The server holds a request of the expired session while another request
// meets 401 and logs in again; the held one's 401, which clears the session
// cookie, comes after that login. It goes again with that login, and every
// later request too: no other login, no other 401.
TEST_F(SessionSimTest, ALate401DoesNotUndoANewerLogin) {
  std::shared_ptr<Client> client = Connected();
  ASSERT_NE(client, nullptr);
  sim_->ClearLog();
  sim_->Fault(R"({"kind": "expire_sessions"})");
  sim_->Fault(R"({"kind": "delay", "delay_ms": 1500, "method": "group_show"})");
  auto held = std::async(std::launch::async, [&] { return ShowAdmins(*client); });
  for (auto end = std::chrono::steady_clock::now() + 10s;
       sim_->Requests("group_show").empty() && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(held.wait_for(0s), std::future_status::timeout) << "the request was not held";
  EXPECT_TRUE(ShowAdmin(*client).ok());
  ASSERT_EQ(held.wait_for(0s), std::future_status::timeout) << "the login came after the held 401";
  Status late = held.get();
  EXPECT_TRUE(late.ok()) << late.ToString();
  EXPECT_TRUE(ShowAdmin(*client).ok());

  EXPECT_EQ(Logins(), 1u);
  EXPECT_EQ(Answered401(), 2u);
  const std::vector<std::string> cookies = CookiesSent();
  ASSERT_EQ(cookies.size(), 5u);  // held, show, show again, held again, last show
  for (size_t i = 2; i < cookies.size(); ++i) EXPECT_EQ(cookies[i], cookies[2]) << i;
}

// Twenty creates in flight, held by the server for different times, meet an
// expiry in each of three rounds: every create succeeds, one login per
// expiry.
TEST_F(SessionSimTest, ManyRequestsInFlightLogInOncePerExpiry) {
  std::shared_ptr<Client> client = Connected();
  ASSERT_NE(client, nullptr);
  sim_->ClearLog();
  constexpr int kRounds = 3, kCreates = 20;
  std::vector<std::string> failures;
  for (int round = 0; round < kRounds; ++round) {
    sim_->Fault(R"({"kind": "expire_sessions"})");
    for (int i = 0; i < kCreates; ++i) {
      sim_->Fault(R"({"kind": "delay", "method": "user_add", "delay_ms": )" + std::to_string(15 * i) + "}");
    }
    std::vector<std::future<Status>> creates;
    for (int i = 0; i < kCreates; ++i) {
      const std::string uid = "u" + std::to_string(round) + "x" + std::to_string(i);
      creates.push_back(std::async(std::launch::async, [&, uid] { return AddUser(*client, uid); }));
    }
    for (auto& c : creates) {
      Status s = c.get();
      if (!s.ok()) failures.push_back(s.ToString());
    }
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
  EXPECT_EQ(Logins(), size_t{kRounds});
  EXPECT_EQ(sim_->Requests("user_add").size(), size_t{kRounds * kCreates} + Answered401());
}

}  // namespace
}  // namespace freeipa
