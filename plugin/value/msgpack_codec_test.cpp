/*
 * Pins the codec to literal msgpack bytes, error messages and error paths. Refined unknowns go
 * both ways: each is encoded, compared as hex, then decoded and compared with the refinements it
 * began with, so writer and reader cannot drift together unnoticed. The remaining tests are mostly
 * one-sided: hand-built input shows what the decoder tolerates or refuses, and mismatched values
 * show where the encoder stops. Tests share just the constant types and two byte helpers, so they
 * can run in any order.
 */
#include "plugin/value/msgpack_codec.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

// Takes ints because 0xc7 in a braced list of char is a narrowing error where char is signed;
// character literals such as 'a' can be mixed in. Appending one at a time also keeps zero bytes,
// at which a C string would end.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // The unsigned loop variable matters: a signed char of 0xc7 would shift to a negative index.
  // Here it gives 12 and 7, hence "c7".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

const Type kStr = Type::String();
const Type kNum = Type::Number();

// go-cty 1.12 cannot write refinements; these bytes follow the wire format
// (extension 12 holding a map keyed 1..6; key 1 carries "nullable", false
// for a value that is certainly not null).
TEST(MsgpackRefinedUnknown, EncodesAndDecodes) {
  // Lets a table row set just the fields it is about; the others keep their defaults.
  auto refs = [](auto fill) {
    Refinements r;
    fill(r);
    return r;
  };
  struct Case {
    const char* name;
    Type type;
    Refinements refinements;
    // The whole encoding, with spaces allowed for legibility. "c7030c8101c2" reads: ext8, 3
    // payload bytes, type 12, a map of one pair, key 1, false. With a payload of exactly 4 bytes
    // the header becomes fixext4 (d6), which has no length byte.
    const char* hex;
  } cases[] = {
      {"not null", kStr, refs([](Refinements& r) { r.not_null = true; }), "c7030c8101c2"},
      {"not null with prefix", kStr, refs([](Refinements& r) {
         r.not_null = true;
         r.string_prefix = "ab";
       }),
       "c7070c8201c202a26162"},
      {"prefix alone (fixext4)", kStr, refs([](Refinements& r) { r.string_prefix = "a"; }),
       "d60c8102a161"},
      {"number bounds", kNum, refs([](Refinements& r) {
         // A bound is written as a [number, inclusive] pair, the lower under key 3 and the upper
         // under key 4: 92 00 c3 is "at least 0", 92 0a c2 is "below 10".
         r.number_lower = NumberBound{Number(0), true};
         r.number_upper = NumberBound{Number(10), false};
       }),
       "c7090c820392 00c3 04920ac2"},
      {"fractional bound", kNum, refs([](Refinements& r) {
         r.number_upper = NumberBound{*Number::Parse("0.5"), true};
       }),
       "c70d0c810492cb3fe0000000000000c3"},
      {"length bounds", Type::List(kStr), refs([](Refinements& r) {
         // Lengths are bare integers, key 5 for the lower and key 6 for the upper, so "0501 0605"
         // means 1 to 5 elements.
         r.length_lower = 1;
         r.length_upper = 5;
       }),
       "c7050c8205010605"},
      {"object not null", Type::Object({{"a", kStr}}),
       refs([](Refinements& r) { r.not_null = true; }), "c7030c8101c2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string want;
    for (const char* p = c.hex; *p; ++p) {
      if (*p != ' ') want += *p;
    }
    // The asserts on ok() must precede each dereference, since a failed result holds an error and
    // no value.
    auto bytes = EncodeMsgpack(Value::Unknown(c.type, c.refinements), c.type);
    ASSERT_TRUE(bytes.ok()) << bytes.error().to_string();
    EXPECT_EQ(Hex(*bytes), want);
    auto back = DecodeMsgpack(*bytes, c.type);
    ASSERT_TRUE(back.ok()) << back.error().to_string();
    EXPECT_FALSE(back->is_known());
    EXPECT_EQ(back->refinements(), c.refinements);
  }
}

// A refinement that adds nothing for the type must leave no trace: the result has to be the plain
// unknown d40000 (fixext1, type 0, one zero byte), not a type 12 extension with an empty map.
TEST(MsgpackRefinedUnknown, SaysNothingWhenNothingApplies) {
  Refinements r;
  r.not_null = true;
  r.string_prefix = "x";                              // strings only
  r.number_lower = NumberBound{*Number::Parse("-Inf"), true};  // no bound at all
  // Every collection has at least 0 elements, so this bound says nothing even for the list below.
  r.length_lower = 0;
  auto plain = [&](const Type& t, Refinements ref) {
    auto bytes = EncodeMsgpack(Value::Unknown(t, ref), t);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(Hex(*bytes), "d40000") << t.friendly_name();
  };
  // Not-null does apply to numbers and lists and would be written, so it is cleared for those two.
  // The dynamic case keeps it, to show that even this one is dropped there.
  Refinements no_null = r;
  no_null.not_null = false;
  plain(kNum, no_null);
  plain(Type::List(kStr), no_null);
  plain(Type::Dynamic(), r);  // dynamic values cannot be refined
}

TEST(MsgpackRefinedUnknown, LongPrefixIsCutAtACharacterBoundary) {
  std::string prefix;
  // Each character takes two bytes in UTF-8, 400 in all. The 255-byte ceiling is odd, so a cut
  // made purely by byte count would split a character; an even length proves that it did not.
  for (int i = 0; i < 200; ++i) prefix += "é";
  Refinements r;
  r.string_prefix = prefix;
  auto bytes = EncodeMsgpack(Value::Unknown(kStr, r), kStr);
  ASSERT_TRUE(bytes.ok());
  auto back = DecodeMsgpack(*bytes, kStr);
  ASSERT_TRUE(back.ok()) << back.error().to_string();
  const std::string& got = back->refinements().string_prefix;
  EXPECT_LE(got.size(), 255u);
  // Guards against the opposite mistake, dropping the prefix or cutting far more than needed.
  EXPECT_GT(got.size(), 200u);
  EXPECT_EQ(got.size() % 2, 0u);
  EXPECT_EQ(prefix.compare(0, got.size(), got), 0);
}

TEST(MsgpackRefinedUnknown, DecoderTolerance) {
  auto decode = [](const Type& t, std::string bytes) { return DecodeMsgpack(bytes, t); };
  // Nullable true says nothing; unknown keys are skipped.
  auto v = decode(kStr, Bytes({0xc7, 0x06, 0x0c, 0x82, 0x01, 0xc3, 0x09, 0x91, 0xc0}));
  // The unknown key 9 holds an array, [nil], so the decoder has to step over a nested value, not
  // just one byte.
  ASSERT_TRUE(v.ok()) << v.error().to_string();
  EXPECT_TRUE(v->refinements().empty());
  // A refinement for another type is dropped.
  v = decode(kNum, Bytes({0xd6, 0x0c, 0x81, 0x02, 0xa1, 0x61}));
  ASSERT_TRUE(v.ok());
  EXPECT_TRUE(v->refinements().empty());

  struct Bad {
    const char* name;
    std::string bytes;
    const char* message;
  } bad[] = {
      {"other extension type", Bytes({0xd6, 0x05, 0x81, 0x02, 0xa1, 0x61}),
       "unsupported msgpack extension type 5"},
      {"bad nullness", Bytes({0xc7, 0x03, 0x0c, 0x81, 0x01, 0x01}), "invalid nullness refinement"},
      {"not a map", Bytes({0xd5, 0x0c, 0x91, 0xc0}), "invalid unknown value refinement"},
  };
  for (const auto& b : bad) {
    auto r = decode(kStr, b.bytes);
    ASSERT_FALSE(r.ok()) << b.name;
    EXPECT_EQ(r.error().message(), b.message) << b.name;
  }
  // The header is ext16 with big-endian length 0x0401 = 1025, and exactly that many bytes follow,
  // so the refusal comes from the size and not from truncated input.
  std::string oversize = Bytes({0xc8, 0x04, 0x01, 0x0c}) + std::string(1025, '\xc0');
  auto r = decode(kStr, oversize);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "oversize unknown value refinement");
}

// Inputs that go-cty mishandles (wrong object, ignored error, crash); we
// refuse them.
TEST(MsgpackDecode, RefusesWhatWouldCorruptAValue) {
  // Two attributes, so the repeated `a` case carries a map count of 2 that matches the type;
  // comparing counts alone would let it through.
  Type ab = Type::Object({{"a", Type::Bool()}, {"b", Type::Bool()}});
  struct Case {
    const char* name;
    Type type;
    std::string bytes;
    const char* message;
    Path path;
  } cases[] = {
      {"repeated attribute hides a missing one", ab,
       Bytes({0x82, 0xa1, 'a', 0xc3, 0xa1, 'a', 0xc3}), "duplicate attribute", Path::Root("a")},
      {"empty map for an object", ab, Bytes({0x80}),
       "an object with 2 attributes is required (0 given)", Path()},
      {"empty array for a tuple", Type::Tuple({kStr}), Bytes({0x90}),
       "a tuple of length 1 is required", Path()},
      {"non-string map key", Type::Map(kStr), Bytes({0x81, 0x01, 0xa1, 'v'}),
       "all keys must be strings", Path()},
      {"mixed element types under dynamic", Type::List(Type::Dynamic()),
       Bytes({0x92, 0x92, 0xa8, '"', 's', 't', 'r', 'i', 'n', 'g', '"', 0xa1, 'x', 0x92, 0xa6,
              '"', 'b', 'o', 'o', 'l', '"', 0xc3}),
       "inconsistent list element types (string and bool)", Path()},
      {"trailing bytes", kStr, Bytes({0xa1, 'x', 0xc0}), "unexpected data after the value",
       Path()},
      {"nested error keeps its path", Type::Object({{"l", Type::List(kNum)}}),
       Bytes({0x81, 0xa1, 'l', 0x92, 0x01, 0xa1, 'x'}), "number is required",
       Path::Root("l").Index(1)},
  };
  for (const auto& c : cases) {
    auto r = DecodeMsgpack(c.bytes, c.type);
    // The streamed r->to_string() is evaluated just when the assertion fails, which is when r does
    // hold a value.
    ASSERT_FALSE(r.ok()) << c.name << ": " << r->to_string();
    EXPECT_EQ(r.error().message(), c.message) << c.name;
    EXPECT_EQ(r.error().path(), c.path) << c.name << ": " << r.error().to_string();
  }
}

TEST(MsgpackDecode, HostileSizesFailWithoutAllocating) {
  // Headers claiming billions of elements, strings or pairs in a few bytes.
  for (const std::string& bytes :
       {Bytes({0xdd, 0xff, 0xff, 0xff, 0xff, 0x00}), Bytes({0xdf, 0x7f, 0xff, 0xff, 0xff}),
        Bytes({0xdb, 0xff, 0xff, 0xff, 0xff, 'a'}), Bytes({0xc9, 0xff, 0xff, 0xff, 0xff, 0x0c})}) {
    // Both a list and a map type are tried, so each header meets a type it suits or one it does
    // not, and must fail either way.
    EXPECT_FALSE(DecodeMsgpack(bytes, Type::List(kStr)).ok()) << Hex(bytes);
    EXPECT_FALSE(DecodeMsgpack(bytes, Type::Map(kStr)).ok()) << Hex(bytes);
  }
  // Type and bytes grow together, 600 one-element arrays (0x91) around an empty string (0xa0). The
  // input is well formed and fits its type, so depth is the sole reason to refuse it.
  Type deep = kStr;
  std::string nested;
  for (int i = 0; i < 600; ++i) {
    deep = Type::List(deep);
    nested += '\x91';
  }
  nested += '\xa0';
  auto r = DecodeMsgpack(nested, deep);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "value nested too deeply");
}

TEST(MsgpackEncode, RefusesValuesThatDoNotFitTheType) {
  Type obj = Type::Object({{"a", kStr}, {"b", kNum}});
  struct Case {
    const char* name;
    Value value;
    Type type;
    Path path;
  } cases[] = {
      {"string for number", Value::StringVal("1"), kNum, Path()},
      {"missing attribute", Value::ObjectVal({{"a", Value::StringVal("x")}}), obj,
       Path::Root("b")},
      {"extra attribute",
       Value::ObjectVal({{"a", Value::StringVal("x")}, {"b", Value::NumberVal(1)},
                         {"c", Value::NumberVal(1)}}),
       obj, Path::Root("c")},
      {"wrong element", Value::ListVal(kStr, {Value::NumberVal(1)}), Type::List(kStr),
       Path().Index(0)},
      {"list for set", Value::StringList({"a"}), Type::Set(kStr), Path()},
  };
  for (const auto& c : cases) {
    auto r = EncodeMsgpack(c.value, c.type);
    ASSERT_FALSE(r.ok()) << c.name;
    // The path names the offending part: the absent attribute, the surplus one or the element
    // index. A mismatch of the whole value gives the empty path.
    EXPECT_EQ(r.error().path(), c.path) << c.name << ": " << r.error().to_string();
  }
  // Null and unknown fit any type.
  EXPECT_TRUE(EncodeMsgpack(Value::Null(kStr), kNum).ok());
}

}  // namespace
}  // namespace tf
