// Text members of decoded records: what they read as, and that every copy,
// move or rvalue read keeps its texts once the decoded record is gone.
#include "freeipa/record_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "freeipa/client.h"

namespace freeipa {
namespace {

using Texts = std::vector<std::string>;

// Each member is one tagged pointer wide, so a record with many absent texts stays small.
static_assert(sizeof(OptionalText) == sizeof(void*) && sizeof(OptionalTexts) == sizeof(void*));
// Reading through an rvalue has to yield owning strings, since a view would point into a member
// that is about to die.
static_assert(std::is_same_v<decltype(*std::declval<OptionalText>()), std::string>);
static_assert(std::is_same_v<decltype(*std::declval<OptionalTexts>()), Texts>);
static_assert(std::is_same_v<decltype(std::declval<OptionalText>().value()), std::string>);
// std::vector moves its elements on growth only if the move cannot throw; otherwise it would copy
// every record.
static_assert(std::is_nothrow_move_constructible_v<Loose>);

// The record lives on the heap so that a test can choose when it dies. EXPECT_TRUE is used because
// ASSERT_TRUE cannot return from a function with a result.
std::unique_ptr<Loose> Decoded(const char* json) {
  auto r = std::make_unique<Loose>();
  EXPECT_TRUE(r->UnmarshalJSON(json).ok()) << json;
  return r;
}

// The empty second text checks that a zero-length entry keeps its place in the list.
constexpr const char* kFull = R"({"otext":"a text long enough to leave any small-string buffer",)"
                              R"("tlist":["first","","a third text, also longer than a small string"]})";

// A failed ASSERT_TRUE leaves only this helper, before the dereferences below; the calling test
// goes on.
void ExpectFull(const Loose& r) {
  ASSERT_TRUE(r.OText && r.TList);
  EXPECT_EQ(*r.OText, "a text long enough to leave any small-string buffer");
  EXPECT_EQ(*r.TList, (Texts{"first", "", "a third text, also longer than a small string"}));
}

TEST(RecordText, OutlivesTheDecodedRecord) {
  // Run under AddressSanitizer, a read of a freed arena fails here.
  auto decoded = Decoded(kFull);
  Loose copied = *decoded;
  // The source record is a temporary that is gone at the end of this statement.
  Loose moved = std::move(*Decoded(kFull));
  OptionalText text = decoded->OText;
  OptionalTexts list = std::move(decoded->TList);
  // Dereferences an rvalue member, so the string is made before the temporary record is destroyed.
  std::string deref = *std::move(*Decoded(kFull)).OText;
  // Everything above was taken from this record or a temporary one; from here on only what they
  // own themselves is left to read.
  decoded.reset();
  ExpectFull(copied);
  ExpectFull(moved);
  EXPECT_EQ(text, "a text long enough to leave any small-string buffer");
  EXPECT_EQ(list, (Texts{"first", "", "a third text, also longer than a small string"}));
  EXPECT_EQ(deref, "a text long enough to leave any small-string buffer");
}

TEST(RecordText, ListRecordsOutliveTheirReply) {
  // Declared outside the inner block so that it outlives the whole reply `r`.
  SampleFindResult kept;
  {
    SampleFindResult r;
    std::vector<Loose>& list = r.Result;
    list.resize(2);
    ASSERT_TRUE(list[0].UnmarshalJSON(kFull).ok());
    ASSERT_TRUE(list[1].UnmarshalJSON(R"({"otext":"second"})").ok());
    list.push_back(list[0]);  // growth moves the decoded records
    // One kept record is a copy of a copy, the other a copy of a record that was decoded in place
    // and then moved by the growth.
    kept.Result.push_back(list[2]);
    kept.Result.push_back(list[1]);
  }
  ExpectFull(kept.Result[0]);
  EXPECT_EQ(kept.Result[1].OText, "second");
}

TEST(RecordText, SecondDecodeKeepsWhatItLeftInPlace) {
  auto r = Decoded(kFull);
  // The second reply has no "tlist", so the list must still read from what the first decode
  // stored.
  ASSERT_TRUE(r->UnmarshalJSON(R"({"otext":"replaced"})").ok());
  EXPECT_EQ(r->OText, "replaced");
  EXPECT_EQ(r->TList, (Texts{"first", "", "a third text, also longer than a small string"}));
}

TEST(RecordText, ReadsAsOptionalDoes) {
  Loose r;
  EXPECT_FALSE(r.OText.has_value());
  EXPECT_EQ(r.OText, std::nullopt);
  EXPECT_EQ(r.OText.value_or("fallback"), "fallback");
  EXPECT_THROW((void)r.OText.value(), std::bad_optional_access);
  EXPECT_FALSE(r.TList);

  // An empty text and an empty list are values; only reset or nullopt makes a member absent.
  r.OText = "";
  r.TList = Texts{};
  EXPECT_TRUE(r.OText && r.OText->empty());  // present and empty differ from absent
  EXPECT_TRUE(r.TList && r.TList->empty());
  EXPECT_NE(r.OText, std::nullopt);

  std::string owner = "from a std::string";
  r.OText = owner;
  // Changing the source afterwards shows that the assignment copied the bytes.
  owner.assign("changed");
  EXPECT_EQ(r.OText, "from a std::string");
  EXPECT_EQ(r.OText->size(), 18u);
  // The source views the very block being replaced, so the new block must be built before the old
  // one is freed.
  r.OText = *r.OText;  // from its own bytes
  EXPECT_EQ(r.OText, "from a std::string");
  // Self-assignment must not free the text before it is read.
  r.OText = r.OText;
  EXPECT_EQ(std::optional<std::string>(r.OText), "from a std::string");

  r.TList = Texts{"a", "b"};
  Texts seen;
  for (std::string_view s : *r.TList) seen.emplace_back(s);
  EXPECT_EQ(seen, (Texts{"a", "b"}));
  // Converting the view to a vector copies each text into its own string.
  Texts converted = *r.TList;
  EXPECT_EQ(converted, seen);
  EXPECT_EQ(r.TList->front(), "a");
  EXPECT_EQ((*r.TList)[1], "b");
  EXPECT_EQ(r.TList, std::optional<Texts>(seen));
  EXPECT_NE(r.TList, (Texts{"a"}));

  r.OText.reset();
  r.TList = std::nullopt;
  EXPECT_FALSE(r.OText || r.TList);
}

TEST(RecordText, BuiltByHand) {
  // Designated initializers need Loose to stay an aggregate with OText declared before TList.
  Loose r{.OText = "literal", .TList = Texts{"x"}};
  Loose copy = r;
  // Replacing the original's text must leave the copy alone, as the two share no owned block.
  r.OText = "other";
  EXPECT_EQ(copy.OText, "literal");
  EXPECT_EQ(copy.TList, (Texts{"x"}));
  // The text form is the type name followed directly by the JSON object.
  EXPECT_EQ(copy.String(), R"(Loose{"otext":"literal","tlist":["x"]})");
}

}  // namespace
}  // namespace freeipa
