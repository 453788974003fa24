#include "plugin/log/mask.h"

#include <gtest/gtest.h>

namespace plugin::log {
namespace {

TEST(MaskJsonMembers, MasksNamedMembersOnly) {
  const std::string_view keys[] = {"userpassword", "randompassword"};
  const std::pair<std::string, std::string> cases[] = {
      {R"({"uid":"alice","userpassword":"s3cret"})", R"({"uid":"alice","userpassword":"***"})"},
      // Any depth, inside lists too; whatever the value's type.
      {R"({"result":{"result":[{"randompassword":["x","y"]},{"randompassword":{"a":1}}]}})",
       R"({"result":{"result":[{"randompassword":"***"},{"randompassword":"***"}]}})"},
      {R"({"userpassword":12})", R"({"userpassword":"***"})"},
      // Member names in another case, or written with escapes.
      {R"({"UserPassword":"x"})", R"({"UserPassword":"***"})"},
      {R"({"user\u0070assword":"x"})", R"({"user\u0070assword":"***"})"},
      // No secret set: nothing to hide, and the null shows it.
      {R"({"userpassword":null})", R"({"userpassword":null})"},
      // A key's name as a value, or a longer key, is not the member.
      {R"({"note":"userpassword","userpassword_hint":"x"})", R"({"note":"userpassword","userpassword_hint":"x"})"},
      // Everything else is copied byte for byte.
      {" [ 1.5e3 , true,{ \"a\" : \"\\\"\" } ] ", " [ 1.5e3 , true,{ \"a\" : \"\\\"\" } ] "},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(MaskJsonMembers(input, keys), expected) << input;
}

TEST(MaskJsonMembers, TextThatIsNotJsonIsMaskedWhole) {
  const std::string_view keys[] = {"userpassword"};
  const std::string cases[] = {R"({"userpassword":"s3cret")", R"(userpassword=s3cret)",
                               R"({"userpassword":"s3cret"} x)",
                               // Nested deeper than the reader follows.
                               std::string(300, '[') + std::string(300, ']')};
  for (const std::string& input : cases) {
    EXPECT_EQ(MaskJsonMembers(input, keys), "\"***\"") << input;
  }
}

}  // namespace
}  // namespace plugin::log
