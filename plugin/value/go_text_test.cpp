/*
 * Table tests that compare the quoted and JSON forms of short strings with the exact text
 * expected.
 */
#include "plugin/value/go_text.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

TEST(GoText, Quote) {
  struct Case {
    // A std::string rather than a C string, so that the input starting with NUL keeps all three
    // bytes.
    std::string in;
    const char* out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"\xff-\xc3", R"("\xff-\xc3")"},       // invalid UTF-8 byte by byte
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // an encoded surrogate is invalid
      {"é😀✓", "\"é😀✓\""},
      {"\u00a0\u00ad\u200b\u2028\ufeff", R"("\u00a0\u00ad\u200b\u2028\ufeff")"},
      {"\U000F0000", R"("\U000f0000")"},
  };
  for (const auto& c : cases) EXPECT_EQ(GoQuote(c.in), c.out) << c.out;
}

TEST(GoText, JsonString) {
  // The two forms differ: DEL stays as it is in JSON but becomes \x7f in GoQuote, and \b and \f
  // have short escapes only in GoQuote.
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"<a&b>", R"("\u003ca\u0026b\u003e")"},
      {"\b\f\n\r\t\x01", R"("\u0008\u000c\n\r\t\u0001")"},
      {"\x7f/é", "\"\x7f/é\""},
      {"a\u2028b\u2029", R"("a\u2028b\u2029")"},
      {"\xff!", R"("\ufffd!")"},
  };
  for (const auto& c : cases) {
    // Must be fresh for each case, because the function appends.
    std::string out;
    AppendGoJsonString(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
}  // namespace tf
