/*
 * Checks that loading a library that is absent, or one without the libcurl functions, fails with a
 * status that names the library and the cause.
 */
#include "curl_library.h"

#include <gtest/gtest.h>

namespace freeipa::detail {
namespace {

TEST(CurlLibrary, SaysWhyItCannotBeUsed) {
  const struct {
    const char* soname;
    std::string expected;
  } cases[] = {
      {"libcurl-missing.so.0", "loading libcurl: libcurl-missing.so.0: cannot open shared object file"},
      // A library that loads but is not libcurl.
      {"libz.so.1", "loading libcurl: libz.so.1 lacks curl_global_init (libcurl 7.66 or later is needed)"},
  };
  for (const auto& c : cases) {
    CurlLibrary library{};
    Status status = LoadCurlLibrary(c.soname, library);
    ASSERT_FALSE(status.ok()) << c.soname;
    // A match at position 0 tests for a prefix, so text after it is ignored.
    EXPECT_EQ(status.ToString().rfind(c.expected, 0), 0u) << status.ToString();
  }
}

}  // namespace
}  // namespace freeipa::detail
