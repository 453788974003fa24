// End to end against the FreeIPA simulator.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "freeipa/cancellation.h"
#include "freeipa/client.h"
#include "testing/kit/per_test_sim.h"

namespace freeipa {
namespace {

class SimTest : public testkit::PerTestSimTest<> {
 protected:
  // The default is the password that logs in; a test passes another to see the login fail.
  Result<std::shared_ptr<Client>> Connect(std::string password = "Secret123") {
    // The qualified name is needed because this method hides the free function of the same name.
    return freeipa::Connect(sim_->addr(), Transport::Create({.root_ca_pem = sim_->ca_pem()}), "admin",
                            std::move(password));
  }
};

TEST_F(SimTest, AddShowFindDeleteUser) {
  auto c = Connect();
  ASSERT_TRUE(c.ok()) << c.status().ToString();
  const Client& client = **c;

  UserAddArgs add{.Givenname = "John", .Sn = "Doe"};
  UserAddOptionalArgs addOpt;
  addOpt.UID = "jdoe";
  auto added = client.UserAdd(&add, &addOpt);
  ASSERT_TRUE(added.ok()) << added.status().ToString();
  EXPECT_EQ(added->Result.UID, "jdoe");

  UserShowArgs show;
  UserShowOptionalArgs showOpt;
  showOpt.UID = "jdoe";
  auto shown = client.UserShow(&show, &showOpt);
  ASSERT_TRUE(shown.ok()) << shown.status().ToString();
  EXPECT_EQ(shown->Result.Sn, "Doe");

  UserFindArgs find;
  auto found = client.UserFind("jdo", &find, nullptr);
  ASSERT_TRUE(found.ok()) << found.status().ToString();
  // At least one, not exactly one, as the criteria is only part of a name and may match other
  // users too.
  EXPECT_GE(found->Count, 1);

  UserDelArgs del;
  UserDelOptionalArgs delOpt;
  delOpt.UID = std::vector<std::string>{"jdoe"};
  ASSERT_TRUE(client.UserDel(&del, &delOpt).ok());
  auto gone = client.UserShow(&show, &showOpt);
  ASSERT_FALSE(gone.ok());
  const Error* e = gone.status().FindError();
  // Checked before the code is read, since a failure that carries no server error has no Error to
  // look at.
  ASSERT_NE(e, nullptr) << gone.status().ToString();
  EXPECT_EQ(e->Code, 4001);
  EXPECT_NE(gone.status().ToString().find("NotFound (4001)"), std::string::npos);
}

// Once stopped, nothing more reaches the server: neither a call waiting on
// a key lock when the stop comes nor a call that starts after it.
TEST_F(SimTest, NothingReachesTheServerAfterAStop) {
  // Shared between the test and the transport, so a Stop called here reaches the client's calls.
  auto cancellation = std::make_shared<Cancellation>();
  auto c = freeipa::Connect(sim_->addr(), Transport::Create({.root_ca_pem = sim_->ca_pem(), .cancellation = cancellation}),
                            "admin", "Secret123");
  ASSERT_TRUE(c.ok()) << c.status().ToString();
  const Client& client = **c;
  auto show = [&] {
    UserShowArgs args;
    UserShowOptionalArgs opt;
    opt.UID = "admin";
    return client.UserShow(&args, &opt).status();
  };
  const std::string key = "automember/group/editors";
  // The test thread holds the key itself, so the LockKey in the async call below has to wait.
  auto held = client.LockKey(key);
  ASSERT_TRUE(held.ok()) << held.status().ToString();
  auto queued = std::async(std::launch::async, [&] {
    auto locked = client.LockKey(key);
    return locked.ok() ? show() : locked.status();
  });
  // Proves that the call is waiting on the key before the stop comes. The async launch policy
  // matters: a deferred task would report deferred here, not timeout.
  ASSERT_EQ(queued.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "the call did not wait";

  // Stops while the key is still held. The unlock comes only after queued.get(), so the waiting
  // call can have ended through the stop alone and not by getting the lock.
  cancellation->Stop();
  Status waited = queued.get();
  EXPECT_EQ(waited.ToString(), "waiting for automember/group/editors: request cancelled");
  EXPECT_EQ(waited.kind(), Status::Kind::kCancelled);
  held->unlock();

  Status later = show();
  EXPECT_EQ(later.ToString(), "Post \"https://" + sim_->addr() + "/ipa/session/json\": request cancelled");
  EXPECT_EQ(later.kind(), Status::Kind::kCancelled);
  EXPECT_EQ(later.delivery(), Status::Delivery::kNotSent);
  // Nobody holds this other key, so the refusal comes from the stop and not from a wait.
  EXPECT_EQ(client.LockKey("automember/group/other").status().kind(), Status::Kind::kCancelled);
  // The simulator's own log confirms it: neither the show behind the lock nor the later one
  // arrived.
  EXPECT_TRUE(sim_->Requests("user_show").empty());
}

// Requests that a real server refuses when dates carry an offset or a
// fraction, or when a find's criteria goes by position behind a parent key.
TEST_F(SimTest, DatesWithOffsetsAndCriteriaBehindAParent) {
  auto c = Connect();
  ASSERT_TRUE(c.ok()) << c.status().ToString();
  const Client& client = **c;

  UserAddArgs add{.Givenname = "Jane", .Sn = "Roe"};
  UserAddOptionalArgs addOpt;
  addOpt.UID = "jroe";
  // 02:00:00.75 at an offset of 7200 seconds is 00:00:00.75 UTC. The value read back is midnight
  // with a Z, so the offset was applied and the fraction dropped.
  addOpt.Krbprincipalexpiration = Time::Date(2030, 1, 1, 2, 0, 0, 750000000, 2 * 3600);
  auto added = client.UserAdd(&add, &addOpt);
  ASSERT_TRUE(added.ok()) << added.status().ToString();
  ASSERT_TRUE(added->Result.Krbprincipalexpiration.has_value());
  EXPECT_EQ(*added->Result.Krbprincipalexpiration->FormatRFC3339(), "2030-01-01T00:00:00Z");

  DnszoneAddArgs zone;
  DnszoneAddOptionalArgs zoneOpt{.Idnsname = Json("example.org.")};
  ASSERT_TRUE(client.DnszoneAdd(&zone, &zoneOpt).ok());
  // Two records with the same address, so that the find below has something to leave out.
  for (const char* name : {"www", "mail"}) {
    DnsrecordAddArgs rec{.Idnsname = Json(name)};
    DnsrecordAddOptionalArgs recOpt{.Dnszoneidnsname = Json("example.org."),
                                    .Arecord = std::vector<std::string>{"192.0.2.1"}};
    auto r = client.DnsrecordAdd(&rec, &recOpt);
    ASSERT_TRUE(r.ok()) << name << ": " << r.status().ToString();
  }
  DnsrecordFindArgs find;
  DnsrecordFindOptionalArgs findOpt{.Dnszoneidnsname = Json("example.org.")};
  auto found = client.DnsrecordFind("www", &find, &findOpt);
  ASSERT_TRUE(found.ok()) << found.status().ToString();
  // Exactly one of the two names matches, so "www" was taken as the criteria and the zone as the
  // parent; were the criteria lost, mail would count as well.
  EXPECT_EQ(found->Count, 1);
}

TEST_F(SimTest, WrongPasswordFailsConnect) {
  auto c = Connect("wrong");
  ASSERT_FALSE(c.ok());
  // Compares the whole text, so a change of wording in the login error shows up here.
  EXPECT_EQ(c.status().ToString(), "initial login failed: invalid-password (1201): invalid-password");
}

TEST_F(SimTest, ExpiredSessionIsRenewedOnce) {
  auto c = Connect();
  ASSERT_TRUE(c.ok()) << c.status().ToString();
  // Clears the login made by Connect out of the log, so that the count below covers only what the
  // show causes.
  sim_->Post("/_sim/log/clear");
  sim_->Post("/_sim/fault", R"({"kind":"expire_sessions"})");
  UserShowArgs show;
  UserShowOptionalArgs opt;
  opt.UID = "admin";
  auto r = (*c)->UserShow(&show, &opt);
  ASSERT_TRUE(r.ok()) << r.status().ToString();
  Result<Json> log = Json::Parse(sim_->Get("/_sim/log"));
  ASSERT_TRUE(log.ok());
  // The refused show, the new login and the show again. A fourth entry would mean an extra login
  // or retry.
  ASSERT_EQ(log->as_array().size(), 3u);
  const auto& first = log->as_array()[0].as_object();
  const auto& last = log->as_array()[2].as_object();
  EXPECT_EQ(first.at("status"), Json(401.0));
  EXPECT_EQ(log->as_array()[1].as_object().at("path"), Json("/ipa/session/login_password"));
  // The repeat must carry the same body as the request that met the 401.
  EXPECT_EQ(first.at("body"), last.at("body"));
  EXPECT_EQ(last.at("status"), Json(200.0));
}

TEST_F(SimTest, ScriptedBodies) {
  auto c = Connect();
  ASSERT_TRUE(c.ok()) << c.status().ToString();
  // An empty body, a reply with neither result nor error, and a user without the required sn. Each
  // must fail with its own message.
  struct Case {
    const char* body;
    const char* want;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {R"({"result":null,"error":null})", "missing result in response"},
      {R"({"result":{"result":{"uid":["x"]}}})", "unexpected value for field Sn: got no value; expected a string, or an array of one string"},
  };
  for (const Case& k : cases) {
    // Built as a Json value so that Dump escapes the quotes inside the scripted body.
    Json fault(Json::Object{{"kind", Json("rpc_body")}, {"body", Json(k.body)}});
    // Set anew for each case, just before the call that is to receive the scripted body.
    sim_->Post("/_sim/fault", *fault.Dump());
    UserShowArgs show;
    auto r = (*c)->UserShow(&show);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().ToString(), k.want);
  }
}

}  // namespace
}  // namespace freeipa
