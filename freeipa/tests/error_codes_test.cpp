/*
 * Checks how a Status is classified by the numeric error code it carries. Each row builds one
 * Status and states the answer expected from the three predicates, and one loop runs every row
 * through all of them, so a row also proves which predicates stay false. A code counts when it
 * sits in a server error, even below several wraps. It stops counting once the Status is another
 * kind, such as an unreadable reply or a refused login.
 */
#include "freeipa/error_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace freeipa {
namespace {

// Error takes its members in the order message, code, name, so the parameters here are reordered
// on the way in.
Status ServerError(int64_t code, std::string name, std::string message) {
  return Status::FromError(Error{std::move(message), code, std::move(name)});
}

// Only FreeIPA's code in its own answer counts: the text holds names users
// chose, and a rule or group may well be called "NotFound".
TEST(ErrorCodes, AskTheCodeOfFreeIPAsAnswer) {
  struct Case {
    const char* what;
    Status status;
    bool not_found, empty_modlist, attr_value_not_found;
  } cases[] = {
      {"not found", ServerError(4001, "NotFound", "x: user not found"), true, false, false},
      {"not found, wrapped", Status::Wrap("reading", Status::Wrap("user x", ServerError(4001, "NotFound", "x"))), true,
       false, false},
      {"nothing to change", ServerError(4202, "EmptyModlist", "no modifications to be performed"), false, true, false},
      {"a value not held", ServerError(4026, "AttrValueNotFound", "ipasudoopt does not contain 'x'"), false, false,
       true},
      {"another error naming NotFound",
       ServerError(4307, "DependentEntry", "/usr/bin/less cannot be deleted because sudorule NotFound requires it"),
       false, false, false},
      {"a text that reads like the error", Status::FromText("NotFound (4001): x"), false, false, false},
      {"a text naming EmptyModlist", Status::FromText("EmptyModlist"), false, false, false},
      {"an unreadable reply holding the error",
       ServerError(4001, "NotFound", "x").As(Status::Kind::kUnreadableReply, Status::Delivery::kSent), false, false,
       false},
      {"a refused login", Status::FromError(Error{"x", 4001, "x"}, Status::Kind::kLoginRefused), false, false, false},
      {"ok", Status(), false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNotFound(c.status), c.not_found) << c.what;
    EXPECT_EQ(IsEmptyModlist(c.status), c.empty_modlist) << c.what;
    EXPECT_EQ(IsAttrValueNotFound(c.status), c.attr_value_not_found) << c.what;
    // Ties the general lookup to IsNotFound, since both must agree on every row.
    EXPECT_EQ(HasErrorCode(c.status, kNotFoundCode), c.not_found) << c.what;
  }
}

}  // namespace
}  // namespace freeipa
