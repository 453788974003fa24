// Checks both codecs against bytes that go-cty (Terraform's own value
// library) produced at build time; see testdata/gen.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "plugin/value/json_codec.h"
#include "plugin/value/msgpack_codec.h"
#include "plugin/value/type_json.h"

namespace tf {
namespace {

// One row of the vectors file. `kind` picks the test: "E" pairs msgpack in hex (`input`) with JSON
// text (`output`) for a value built in EncodeCases, "M" and "J" are msgpack in hex or JSON text to
// decode, with the expected re-encoding in `output`, and "I" is JSON text with the type it
// implies. In E, M and J rows an `output` that starts with '!' stands for a refusal, in M and J
// rows followed by the message.
struct Vector {
  std::string kind, name, type, input, output;
};

// Splits each line at its tabs. Five fields fill the struct in order; four are a row without a
// type, the shape ImpliedTypes can use, and leave `type` empty. Lines with any other count are
// dropped, and a file that cannot be opened gives an empty list, which EveryEncodeVectorHasACase
// turns into a failure.
std::vector<Vector> LoadVectors() {
  std::ifstream in(CTY_VECTORS_FILE);
  std::vector<Vector> out;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) f.push_back(field);
    if (f.size() == 5) out.push_back({f[0], f[1], f[2], f[3], f[4]});
    if (f.size() == 4) out.push_back({f[0], f[1], "", f[2], f[3]});
  }
  return out;
}

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // The bytes must be unsigned: where char is signed, 0xc0 would be negative and the shift would
  // index before the digits. As it is, 0xc0 gives 'c' (12) and '0'.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The inverse of Hex, taking two digits at a time: "c0" becomes the byte 0xc0. stoi throws on a
// pair that does not begin with a hex digit, which fails the test.
std::string Unhex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

Value S(std::string s) { return Value::StringVal(std::move(s)); }
Value N(int64_t n) { return Value::NumberVal(n); }
// The result is used unchecked, so `text` must be a number Parse accepts. NP starts from decimal
// text and NF from a double; the table has 0.1 by both routes, as num_parsed_0_1 and
// num_float_0_1.
Value NP(std::string_view text) { return Value::NumberVal(*Number::Parse(text)); }
Value NF(double d) { return Value::NumberVal(*Number::FromDouble(d)); }
Value B(bool b) { return Value::BoolVal(b); }

// A value and the type it is encoded against. The two need not match: where the type is dynamic,
// as in dyn_string, the value brings a type of its own.
struct Case {
  Type type;
  Value value;
};

// The same values as the generator's encode table, built with our API.
std::map<std::string, Case> EncodeCases() {
  const Type str = Type::String(), num = Type::Number(), boolean = Type::Bool();
  const Type dyn = Type::Dynamic();
  const Type obj_an = Type::Object({{"a", str}, {"n", num}});
  auto obj = [](std::map<std::string, Value> attrs) { return Value::ObjectVal(std::move(attrs)); };
  // msgpack's one-byte array header counts up to 15 elements, so 17 force the longer header.
  std::vector<Value> seventeen;
  for (int i = 0; i < 17; ++i) seventeen.push_back(N(i));

  // The names are the keys that tie a case to its row in the vectors file. Several values sit on
  // both sides of a msgpack limit: 31 bytes of text fit the one-byte header and 32 do not, 127 and
  // -32 fit in a single byte, 128 and -33 do not. set_strings lists its elements out of order and
  // "a" twice, so its expected bytes also pin the order of a set and the dropping of duplicates.
  return {
      {"str_empty", {str, S("")}},
      {"str_ascii", {str, S("hello")}},
      {"str_31", {str, S(std::string(31, 'a'))}},
      {"str_32", {str, S(std::string(32, 'a'))}},
      {"str_256", {str, S(std::string(256, 'b'))}},
      {"str_unicode", {str, S("é✓😀")}},
      {"str_html", {str, S("<a&b>")}},
      {"str_control", {str, S("t\tn\nr\rx\x01\x1f\x7f\b\f")}},
      {"str_separators", {str, S("a\u2028b\u2029c")}},
      {"str_quote", {str, S("q\"b\\s/")}},

      {"num_0", {num, N(0)}},
      {"num_1", {num, N(1)}},
      {"num_127", {num, N(127)}},
      {"num_128", {num, N(128)}},
      {"num_255", {num, N(255)}},
      {"num_256", {num, N(256)}},
      {"num_65535", {num, N(65535)}},
      {"num_65536", {num, N(65536)}},
      {"num_2_32", {num, N(int64_t{1} << 32)}},
      {"num_max_int64", {num, N(INT64_MAX)}},
      {"num_neg1", {num, N(-1)}},
      {"num_neg32", {num, N(-32)}},
      {"num_neg33", {num, N(-33)}},
      {"num_neg128", {num, N(-128)}},
      {"num_neg129", {num, N(-129)}},
      {"num_neg200", {num, N(-200)}},
      {"num_neg32769", {num, N(-32769)}},
      {"num_min_int64", {num, N(INT64_MIN)}},
      {"num_1_5", {num, NF(1.5)}},
      {"num_neg_2_25", {num, NP("-2.25")}},
      {"num_float_0_1", {num, NF(0.1)}},
      {"num_parsed_0_1", {num, NP("0.1")}},
      {"num_tiny", {num, NF(1e-7)}},
      {"num_1e21", {num, NF(1e21)}},
      {"num_2_63", {num, NP("9223372036854775808")}},
      {"num_2_64", {num, NP("18446744073709551616")}},
      {"num_uint64_max", {num, Value::NumberVal(Number::FromUint64(UINT64_MAX))}},
      {"num_big_int", {num, NP("123456789012345678901234567890")}},
      {"num_big_frac", {num, NP("123456789012345678901234567890.5")}},
      {"num_pos_inf", {num, NP("+Inf")}},
      {"num_neg_inf", {num, NP("-Inf")}},

      {"bool_true", {boolean, B(true)}},
      {"bool_false", {boolean, B(false)}},

      {"null_string", {str, Value::Null(str)}},
      {"null_list", {Type::List(str), Value::Null(Type::List(str))}},
      {"null_object", {obj_an, Value::Null(obj_an)}},
      {"unknown_string", {str, Value::Unknown(str)}},
      {"unknown_list", {Type::List(str), Value::Unknown(Type::List(str))}},

      {"list_empty", {Type::List(str), Value::ListVal(str, {})}},
      {"list_strings", {Type::List(str), Value::StringList({"b", "a"})}},
      {"list_with_null", {Type::List(str), Value::ListVal(str, {S("a"), Value::Null(str)})}},
      {"list_with_unknown", {Type::List(str), Value::ListVal(str, {S("a"), Value::Unknown(str)})}},
      {"list_of_lists",
       {Type::List(Type::List(num)),
        Value::ListVal(Type::List(num),
                       {Value::ListVal(num, {N(1)}), Value::ListVal(num, {N(2), N(3)})})}},
      {"list_17", {Type::List(num), Value::ListVal(num, seventeen)}},

      {"set_strings", {Type::Set(str), Value::StringSet({"b", "a", "c", "a", "B"})}},
      {"set_numbers", {Type::Set(num), Value::SetVal(num, {N(10), N(2), N(-1), NF(1.5), NP("2")})}},
      {"set_bools", {Type::Set(boolean), Value::SetVal(boolean, {B(true), B(false)})}},
      {"set_unknown_elem", {Type::Set(str), Value::SetVal(str, {S("b"), Value::Unknown(str), S("a")})}},
      {"set_null_elem", {Type::Set(str), Value::SetVal(str, {Value::Null(str), S("z"), S("a")})}},
      {"set_of_objects",
       {Type::Set(obj_an), Value::SetVal(obj_an, {
                               obj({{"a", S("z")}, {"n", N(1)}}),
                               obj({{"a", S("a")}, {"n", N(20)}}),
                               obj({{"a", S("a")}, {"n", N(3)}}),
                               obj({{"a", S("a")}, {"n", N(3)}}),
                               obj({{"a", Value::Null(str)}, {"n", N(3)}}),
                           })}},
      {"set_of_lists",
       {Type::Set(Type::List(str)),
        Value::SetVal(Type::List(str), {Value::StringList({"b"}), Value::StringList({"a", "c"}),
                                        Value::StringList({})})}},
      {"set_of_maps",
       {Type::Set(Type::Map(boolean)),
        Value::SetVal(Type::Map(boolean), {Value::MapVal(boolean, {{"y", B(true)}}),
                                           Value::MapVal(boolean, {{"x", B(false)}, {"a", B(true)}})})}},

      {"map_empty", {Type::Map(str), Value::MapVal(str, {})}},
      {"map_strings",
       {Type::Map(str),
        Value::MapVal(str, {{"b", S("2")}, {"a", S("1")}, {"<", S("x")}, {"B", S("3")}})}},
      {"map_of_unknown", {Type::Map(num), Value::MapVal(num, {{"k", Value::Unknown(num)}})}},

      {"object_empty", {Type::Object({}), obj({})}},
      {"object_basic",
       {Type::Object({{"a", boolean}, {"b", boolean}}),
        obj({{"a", Value::Null(boolean)}, {"b", B(true)}})}},
      {"object_nested",
       {Type::Object({{"name", str},
                      {"tags", Type::Set(str)},
                      {"inner", Type::Object({{"n", num}})},
                      {"ports", Type::List(num)}}),
        obj({{"name", S("x")},
             {"tags", Value::StringSet({"t2", "t1"})},
             {"inner", obj({{"n", N(5)}})},
             {"ports", Value::Null(Type::List(num))}})}},
      {"object_unknown_attr", {obj_an, obj({{"a", Value::Unknown(str)}, {"n", N(1)}})}},

      {"tuple_empty", {Type::Tuple({}), Value::TupleVal({})}},
      {"tuple_mixed", {Type::Tuple({str, num, boolean}), Value::TupleVal({S("a"), N(1), B(true)})}},

      {"dyn_string", {dyn, S("s")}},
      {"dyn_null", {dyn, Value::Null(dyn)}},
      {"dyn_unknown", {dyn, Value::Unknown(dyn)}},
      {"dyn_typed_null", {dyn, Value::Null(str)}},
      {"dyn_typed_unknown", {dyn, Value::Unknown(str)}},
      {"dyn_object", {dyn, obj({{"a", Value::ListVal(num, {N(1)})}})}},
      {"list_dynamic", {Type::List(dyn), Value::ListVal(num, {N(1)})}},
      {"map_dynamic", {Type::Map(dyn), Value::MapVal(boolean, {{"k", B(true)}})}},
      {"object_dynamic_attr", {Type::Object({{"a", dyn}, {"b", str}}), obj({{"a", S("x")}, {"b", S("y")}})}},
      {"object_optional_type",
       {Type::Object({{"a", str}, {"b", num}}, {"b"}), obj({{"a", S("x")}, {"b", Value::Null(num)}})}},
  };
}

// Where we refuse with our own words: go-cty's message here comes from
// the underlying msgpack or JSON reader rather than from the value decoder.
const std::set<std::string> kOwnErrorText = {"truncated", "invalid_json"};

// Googletest runs SetUpTestSuite once before the first test and TearDownTestSuite after the last,
// so the file is read once. The tests share that one list and must leave it unchanged.
class CtyVectors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vectors_ = new std::vector<Vector>(LoadVectors()); }
  static void TearDownTestSuite() { delete vectors_; }
  static std::vector<Vector>* vectors_;
};
std::vector<Vector>* CtyVectors::vectors_ = nullptr;

// Compares the names both ways, so a row without a case fails, and so does a case without a row.
// The next test skips rows that have no case and relies on this one to report them.
TEST_F(CtyVectors, EveryEncodeVectorHasACase) {
  ASSERT_FALSE(vectors_->empty()) << "no vectors in " << CTY_VECTORS_FILE;
  auto cases = EncodeCases();
  std::set<std::string> seen;
  for (const auto& v : *vectors_) {
    if (v.kind != "E") continue;
    seen.insert(v.name);
    EXPECT_TRUE(cases.count(v.name)) << "no C++ case for " << v.name;
  }
  for (const auto& [name, c] : cases) EXPECT_TRUE(seen.count(name)) << "no vector for " << name;
}

// Takes each encode row through the type's JSON, the msgpack bytes and the JSON text, in both
// directions. A failed ASSERT ends the whole test, so the rows after it go unchecked; a failed
// EXPECT lets the loop go on.
TEST_F(CtyVectors, EncodeMatchesAndDecodeRoundTrips) {
  auto cases = EncodeCases();
  for (const auto& v : *vectors_) {
    if (v.kind != "E" || !cases.count(v.name)) continue;
    SCOPED_TRACE(v.name);
    const Case& c = cases.at(v.name);

    // The case must have the type its row was made with, or the bytes below would be compared for
    // two different types.
    EXPECT_EQ(c.type.to_json(), v.type);
    auto parsed_type = ParseTypeJson(v.type);
    ASSERT_TRUE(parsed_type.ok()) << parsed_type.error().to_string();
    EXPECT_EQ(*parsed_type, c.type);

    auto mp = EncodeMsgpack(c.value, c.type);
    ASSERT_TRUE(mp.ok()) << mp.error().to_string();
    // Compared as hex, the form the file holds, so a mismatch prints as readable text.
    EXPECT_EQ(Hex(*mp), v.input);
    // Decodes the bytes from the file rather than our own, so the decoder is checked against
    // go-cty and not against our encoder.
    auto back = DecodeMsgpack(Unhex(v.input), c.type);
    ASSERT_TRUE(back.ok()) << back.error().to_string();
    EXPECT_EQ(*back, c.value) << back->to_string() << " vs " << c.value.to_string();

    auto js = EncodeJson(c.value, c.type);
    // The row expects no JSON form for this value, so the encoder must fail. The msgpack checks
    // are already done by now, and only the JSON ones below are skipped.
    if (v.output[0] == '!') {
      EXPECT_FALSE(js.ok()) << *js;
      continue;
    }
    ASSERT_TRUE(js.ok()) << js.error().to_string();
    EXPECT_EQ(*js, v.output);
    // JSON text cannot tell a float64 from a decimal, so compare re-encodings.
    auto from_json = DecodeJson(v.output, c.type);
    ASSERT_TRUE(from_json.ok()) << from_json.error().to_string();
    auto again = EncodeJson(*from_json, c.type);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, v.output);
  }
}

// These rows need no case in EncodeCases, since each brings its own type and encoded input. An
// accepted input is checked through what its value encodes to, a refused one through the text of
// the error.
TEST_F(CtyVectors, DecodersAcceptAndRefuseWhatCtyDoes) {
  int checked = 0;
  for (const auto& v : *vectors_) {
    if (v.kind != "M" && v.kind != "J") continue;
    SCOPED_TRACE(v.kind + " " + v.name);
    ++checked;
    auto type = ParseTypeJson(v.type);
    ASSERT_TRUE(type.ok());
    bool msgpack = v.kind == "M";
    auto value = msgpack ? DecodeMsgpack(Unhex(v.input), *type) : DecodeJson(v.input, *type);
    if (v.output[0] == '!') {
      ASSERT_FALSE(value.ok()) << value->to_string();
      // The names in kOwnErrorText must be refused as well; only their wording is left unchecked.
      if (!kOwnErrorText.count(v.name)) {
        EXPECT_EQ(value.error().message(), v.output.substr(1));
      }
      continue;
    }
    ASSERT_TRUE(value.ok()) << value.error().to_string();
    if (msgpack) {
      auto out = EncodeMsgpack(*value, *type);
      ASSERT_TRUE(out.ok()) << out.error().to_string();
      // Compared with `output` and not with `input`, so a row may feed the decoder a form our
      // encoder would not write itself.
      EXPECT_EQ(Hex(*out), v.output);
    } else {
      auto out = EncodeJson(*value, *type);
      ASSERT_TRUE(out.ok()) << out.error().to_string();
      EXPECT_EQ(*out, v.output);
    }
  }
  // Without M or J rows the loop would check nothing and the test would still pass.
  EXPECT_GT(checked, 0);
}

// Here the JSON text is all there is to go on: the type is worked out from it and compared in its
// JSON form.
TEST_F(CtyVectors, ImpliedTypes) {
  for (const auto& v : *vectors_) {
    if (v.kind != "I") continue;
    SCOPED_TRACE(v.name);
    auto type = ImpliedJsonType(v.input);
    ASSERT_TRUE(type.ok()) << type.error().to_string();
    EXPECT_EQ(type->to_json(), v.output);
    auto value = DecodeJsonImplied(v.input);
    ASSERT_TRUE(value.ok()) << value.error().to_string();
    // The value decoded from the same text must carry the type inferred above, which keeps the two
    // functions in agreement.
    EXPECT_EQ(value->type(), *type);
  }
}

}  // namespace
}  // namespace tf
