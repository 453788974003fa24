// Helpers for the per-family tests of the real description at one level
// (FREEIPA_LEVEL): requests as written, replies and entities as decoded,
// and a scripted server for calls through the generated methods.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "envelope.h"
#include "freeipa/client.h"
#include "https_test_server.h"

namespace freeipa::family_test {

inline const bool k2254 = std::string(FREEIPA_LEVEL) == "2.254";

inline const detail::CommandInfo* Find(std::string_view name) {
  for (const detail::CommandInfo* c : Commands()) {
    if (c->name == name) return c;
  }
  return nullptr;
}

// The request body of `name`; "no such command" when the level lacks it.
inline std::string Request(std::string_view name, std::initializer_list<std::string_view> positional,
                           const void* req, const void* opt) {
  const detail::CommandInfo* c = Find(name);
  if (!c) return "no such command";
  Result<std::string> body = detail::WriteRequest(*c, positional.begin(), req, opt);
  return body.ok() ? *body : "error: " + body.status().ToString();
}

// A table's case: what it checks, the call giving a text, and the text
// wanted.
struct Case {
  const char* what;
  std::function<std::string()> run;
  std::string want;
};

inline void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.want) << c.what;
}

// The body we expect: `kw` holds the keyword members before "version",
// each followed by a comma.
inline std::string Want(std::string_view name, std::string_view positional, std::string_view kw) {
  return std::string(R"({"method":")") + std::string(name) + R"(","params":[)" + std::string(positional) +
         ",{" + std::string(kw) + R"("version":")" + FREEIPA_LEVEL + "\"}]}";
}

// The text form of an entity decoded from `json`, or "error: " and the
// decoder's message.
template <class E>
std::string Entity(std::string_view json) {
  E e;
  Status s = e.UnmarshalJSON(json);
  return s.ok() ? e.String() : "error: " + s.ToString();
}

// The text form of `name`'s result decoded from a reply body, or "error: "
// and the failure.
template <class R>
std::string Reply(std::string_view name, std::string_view body) {
  const detail::CommandInfo* c = Find(name);
  if (!c) return "no such command";
  R r{};
  Status s = detail::DecodeReply(*c->result, body, false, &r);
  return s.ok() ? r.String() : "error: " + s.ToString();
}

// A FreeIPA stand-in: logins succeed, every JSON post is answered with the
// next scripted body (an empty result object once the script runs out).
class ScriptedIpa {
 public:
  ScriptedIpa() : server_([this](const testing::HttpsTestServer::Request& r) { return Handle(r); }) {}

  Result<std::shared_ptr<Client>> Connect() {
    return freeipa::Connect(server_.host(), Transport::Create({.root_ca_pem = server_.ca_pem()}), "admin",
                            "pw");
  }
  void Script(std::string body) {
    std::lock_guard<std::mutex> lock(mu_);
    replies_.push_back(std::move(body));
  }
  std::vector<std::string> Posts() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) {
      if (r.path == "/ipa/session/json") out.push_back(r.body);
    }
    return out;
  }

 private:
  testing::HttpsTestServer::Response Handle(const testing::HttpsTestServer::Request& r) {
    if (r.path == "/ipa/session/login_password") {
      return {200, {{"Set-Cookie", "ipa_session=t; path=/ipa; httponly; secure"}}, ""};
    }
    std::lock_guard<std::mutex> lock(mu_);
    std::string body = R"({"result":{}})";
    if (!replies_.empty()) {
      body = std::move(replies_.front());
      replies_.pop_front();
    }
    return {200, {{"Content-Type", "application/json"}}, body};
  }

  std::mutex mu_;
  std::deque<std::string> replies_;
  testing::HttpsTestServer server_;
};

}  // namespace freeipa::family_test
