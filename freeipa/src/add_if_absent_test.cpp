#include "freeipa/add_if_absent.h"

#include <gtest/gtest.h>

#include "freeipa/error_codes.h"
#include "freeipa/server_answered.h"

namespace freeipa {
namespace {

using K = Status::Kind;
using D = Status::Delivery;

// Only an add sent after a show that found nothing may count as having run;
// an object found is refused in FreeIPA's words, and a show that failed
// stops the add unsent, whatever became of the show.
TEST(AddIfAbsent, SendsTheAddOnlyAfterTheShowFoundNothing) {
  const Status not_found = Status::FromError(Error{.Message = "x: user not found", .Code = kNotFoundCode});
  const Status lost_add = Status::FromText("connection reset", K::kNoAnswer, D::kSent);
  struct Case {
    const char* name;
    Status shown;
    bool add_sent;
    std::string text;
    bool may_have_run;
  } cases[] = {
      {"absent, add lost", not_found, true, "connection reset", true},
      {"found", Status(), false, "DuplicateEntry (4002): user with name \"jdoe\" already exists", false},
      {"show refused", Status::FromError(Error{.Message = "invalid 'type'", .Code = 3009, .Name = "ValidationError"}),
       false, "ValidationError (3009): invalid 'type'", false},
      {"show lost", Status::FromText("reset", K::kNoAnswer, D::kSent), false,
       "looking for the user with name \"jdoe\" before adding it, so nothing was created: reset", false},
      {"show unreadable", Status::FromText("bad json", K::kUnreadableReply, D::kSent), false,
       "looking for the user with name \"jdoe\" before adding it, so nothing was created: bad json", false},
      {"show cancelled", Status::FromText("request cancelled", K::kCancelled, D::kSent), false,
       "looking for the user with name \"jdoe\" before adding it, so nothing was created: request cancelled", false},
  };
  for (const auto& c : cases) {
    bool sent = false;
    Status res = AddIfAbsent({"user", "jdoe"}, [&]() -> Result<int> {
                               if (c.shown.ok()) return 1;
                               return c.shown;
                             },
                             [&] { return sent = true, lost_add; });
    EXPECT_EQ(sent, c.add_sent) << c.name;
    EXPECT_EQ(res.ToString(), c.text) << c.name;
    EXPECT_EQ(MayHaveRun(res), c.may_have_run) << c.name;
    EXPECT_EQ(HasErrorCode(res, kDuplicateEntryCode), c.shown.ok()) << c.name;
  }
}

// A show that finds an object under another name (a host by its short
// name) found nothing under the name given: the add goes, and only an
// object under that name is refused.
TEST(AddIfAbsent, CountsOnlyAnObjectFoundUnderTheNameGiven) {
  for (const bool as_given : {false, true}) {
    bool sent = false;
    Status res = AddIfAbsent(
        {"host", "web10"}, []() -> Result<int> { return 1; }, [&](int) { return as_given; },
        [&] { return sent = true, Status(); });
    EXPECT_EQ(sent, !as_given);
    EXPECT_EQ(HasErrorCode(res, kDuplicateEntryCode), as_given);
  }
}

}  // namespace
}  // namespace freeipa
