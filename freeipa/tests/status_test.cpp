#include "freeipa/status.h"

#include "freeipa/server_answered.h"

#include <gtest/gtest.h>

#include <string>

namespace freeipa {
namespace {

// A caller that forgot ok() learns why the call failed instead of reading
// an empty value.
TEST(ResultDeathTest, UncheckedAccessEndsTheProcessWithTheStatusText) {
  const char* kText =
      "freeipa::Result::value\\(\\) called on an error: reading user alice: "
      "NotFound \\(4001\\): alice: user not found";
  Result<std::string> failed = Status::Wrap(
      "reading user alice", Status::FromError(Error{"alice: user not found", 4001, "NotFound"}));
  const Result<std::string>& const_failed = failed;
  EXPECT_DEATH((void)failed.value(), kText);
  EXPECT_DEATH((void)*const_failed, kText);
  EXPECT_DEATH((void)failed->size(), kText);
  EXPECT_DEATH((void)std::move(failed).value(), kText);

  Result<std::string> fine = std::string("alice");
  EXPECT_EQ(*fine, "alice");
}

// The kind is set where a failure is made and survives every wrapper; a
// failure that says nothing of itself may have reached the server.
TEST(Status, KindsSurviveWrappers) {
  using K = Status::Kind;
  using D = Status::Delivery;
  struct Case {
    const char* what;
    Status status;
    K kind;
    D delivery;
  } cases[] = {
      {"ok", Status(), K::kOk, D::kNotSent},
      {"a bare text", Status::FromText("boom"), K::kNoAnswer, D::kMaybeSent},
      {"FreeIPA's error", Status::FromError(Error{"x", 4001, "NotFound"}), K::kServerError, D::kSent},
      {"a refused login", Status::FromError(Error{"x", 1201, "invalid-password"}, K::kLoginRefused), K::kLoginRefused,
       D::kSent},
      {"nothing sent", Status::FromText("x", K::kNoAnswer, D::kNotSent), K::kNoAnswer, D::kNotSent},
      {"cancelled, wrapped twice", Status::Wrap("a", Status::Wrap("b", Status::FromText("x", K::kCancelled, D::kSent))),
       K::kCancelled, D::kSent},
      {"an answer is always sent", Status::FromText("x", K::kUnreadableReply, D::kNotSent), K::kUnreadableReply,
       D::kSent},
      {"re-kinded", Status::Wrap("a", Status::FromText("x")).As(K::kNoAnswer, D::kNotSent), K::kNoAnswer,
       D::kNotSent},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.kind(), c.kind) << c.what;
    EXPECT_EQ(c.status.delivery(), c.delivery) << c.what;
  }

  // Another kind keeps the text and the error behind it.
  Status error = Status::Wrap("reading x", Status::FromError(Error{"x", 4001, "NotFound"}));
  Status unreadable = error.As(Status::Kind::kUnreadableReply, Status::Delivery::kSent);
  EXPECT_EQ(unreadable.ToString(), error.ToString());
  ASSERT_NE(unreadable.FindError(), nullptr);
  EXPECT_EQ(unreadable.FindError()->Code, 4001);
  EXPECT_EQ(error.kind(), Status::Kind::kServerError);
}

// A failure that cannot say what it was may have been sent, and its answer
// lost: it is no answer.
TEST(Status, OnlyFreeIPAsReplyCountsAsAnswered) {
  EXPECT_TRUE(ServerAnswered(Status::FromError(Error{"x", 4002, "DuplicateEntry"})));
  EXPECT_TRUE(ServerAnswered(Status::FromText("invalid JSON", Status::Kind::kUnreadableReply)));
  EXPECT_FALSE(ServerAnswered(Status::FromText("connection lost")));
  EXPECT_FALSE(ServerAnswered(Status::Wrap("creating", Status::FromText("x", Status::Kind::kCancelled))));
  EXPECT_FALSE(ServerAnswered(Status::FromError(Error{"x", 1201, "x"}, Status::Kind::kLoginRefused)));
}

// What a create must keep as possibly made: a request that went out (or may
// have) without an answer read, through any wrapper.
TEST(Status, MayHaveRunOnlyWithoutAnAnswer) {
  using K = Status::Kind;
  using D = Status::Delivery;
  struct Case {
    Status failure;
    bool may_have_run;
  };
  const Case cases[] = {
      {Status::FromError(Error{"x", 4002, "DuplicateEntry"}), false},
      {Status::FromError(Error{"x", 1201, "x"}, K::kLoginRefused), false},
      {Status::FromText("invalid JSON", K::kUnreadableReply), true},
      {Status::FromText("connection lost", K::kNoAnswer, D::kSent), true},
      {Status::FromText("no connection", K::kNoAnswer, D::kNotSent), false},
      {Status::FromText("nothing tells"), true},
      {Status::Wrap("creating", Status::FromText("request cancelled", K::kCancelled, D::kSent)), true},
      {Status::Wrap("creating", Status::FromText("request cancelled", K::kCancelled, D::kNotSent)), false},
  };
  for (const auto& c : cases) EXPECT_EQ(MayHaveRun(c.failure), c.may_have_run) << c.failure.ToString();
}

}  // namespace
}  // namespace freeipa
