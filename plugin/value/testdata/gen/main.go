// Command gen prints reference encodings of Terraform values made by go-cty,
// the library Terraform itself uses. One vector per line, fields separated
// by tabs:
//
//	E name type msgpack-hex json      value built here, encoded both ways
//	M name type input-hex result      msgpack input decoded, re-encoded
//	J name type input-json result     JSON input decoded, re-encoded as JSON
//	I name input-json type            type implied by a JSON document
//
// A result or json field starting with "!" means go-cty refused.
package main

import (
	"encoding/hex"
	"encoding/json"
	"fmt"
	"strings"

	"github.com/zclconf/go-cty/cty"
	ctyjson "github.com/zclconf/go-cty/cty/json"
	"github.com/zclconf/go-cty/cty/msgpack"
)

type encodeCase struct {
	name string
	ty   cty.Type
	val  cty.Value
}

func num(s string) cty.Value { return cty.MustParseNumberVal(s) }

func numbers(n int) []cty.Value {
	var vals []cty.Value
	for i := 0; i < n; i++ {
		vals = append(vals, cty.NumberIntVal(int64(i)))
	}
	return vals
}

var str = cty.StringVal

var objAN = cty.Object(map[string]cty.Type{"a": cty.String, "n": cty.Number})

var encodeCases = []encodeCase{
	{"str_empty", cty.String, str("")},
	{"str_ascii", cty.String, str("hello")},
	{"str_31", cty.String, str(strings.Repeat("a", 31))},
	{"str_32", cty.String, str(strings.Repeat("a", 32))},
	{"str_256", cty.String, str(strings.Repeat("b", 256))},
	{"str_unicode", cty.String, str("é✓😀")},
	{"str_html", cty.String, str("<a&b>")},
	{"str_control", cty.String, str("t\tn\nr\rx\x01\x1f\x7f\b\f")},
	{"str_separators", cty.String, str("a\u2028b\u2029c")},
	{"str_quote", cty.String, str(`q"b\s/`)},

	{"num_0", cty.Number, cty.NumberIntVal(0)},
	{"num_1", cty.Number, cty.NumberIntVal(1)},
	{"num_127", cty.Number, cty.NumberIntVal(127)},
	{"num_128", cty.Number, cty.NumberIntVal(128)},
	{"num_255", cty.Number, cty.NumberIntVal(255)},
	{"num_256", cty.Number, cty.NumberIntVal(256)},
	{"num_65535", cty.Number, cty.NumberIntVal(65535)},
	{"num_65536", cty.Number, cty.NumberIntVal(65536)},
	{"num_2_32", cty.Number, cty.NumberIntVal(1 << 32)},
	{"num_max_int64", cty.Number, cty.NumberIntVal(9223372036854775807)},
	{"num_neg1", cty.Number, cty.NumberIntVal(-1)},
	{"num_neg32", cty.Number, cty.NumberIntVal(-32)},
	{"num_neg33", cty.Number, cty.NumberIntVal(-33)},
	{"num_neg128", cty.Number, cty.NumberIntVal(-128)},
	{"num_neg129", cty.Number, cty.NumberIntVal(-129)},
	{"num_neg200", cty.Number, cty.NumberIntVal(-200)},
	{"num_neg32769", cty.Number, cty.NumberIntVal(-32769)},
	{"num_min_int64", cty.Number, cty.NumberIntVal(-9223372036854775808)},
	{"num_1_5", cty.Number, cty.NumberFloatVal(1.5)},
	{"num_neg_2_25", cty.Number, num("-2.25")},
	{"num_float_0_1", cty.Number, cty.NumberFloatVal(0.1)},
	{"num_parsed_0_1", cty.Number, num("0.1")},
	{"num_tiny", cty.Number, cty.NumberFloatVal(1e-7)},
	{"num_1e21", cty.Number, cty.NumberFloatVal(1e21)},
	{"num_2_63", cty.Number, num("9223372036854775808")},
	{"num_2_64", cty.Number, num("18446744073709551616")},
	{"num_uint64_max", cty.Number, cty.NumberUIntVal(18446744073709551615)},
	{"num_big_int", cty.Number, num("123456789012345678901234567890")},
	{"num_big_frac", cty.Number, num("123456789012345678901234567890.5")},
	{"num_pos_inf", cty.Number, cty.PositiveInfinity},
	{"num_neg_inf", cty.Number, cty.NegativeInfinity},

	{"bool_true", cty.Bool, cty.True},
	{"bool_false", cty.Bool, cty.False},

	{"null_string", cty.String, cty.NullVal(cty.String)},
	{"null_list", cty.List(cty.String), cty.NullVal(cty.List(cty.String))},
	{"null_object", objAN, cty.NullVal(objAN)},
	{"unknown_string", cty.String, cty.UnknownVal(cty.String)},
	{"unknown_list", cty.List(cty.String), cty.UnknownVal(cty.List(cty.String))},

	{"list_empty", cty.List(cty.String), cty.ListValEmpty(cty.String)},
	{"list_strings", cty.List(cty.String), cty.ListVal([]cty.Value{str("b"), str("a")})},
	{"list_with_null", cty.List(cty.String), cty.ListVal([]cty.Value{str("a"), cty.NullVal(cty.String)})},
	{"list_with_unknown", cty.List(cty.String), cty.ListVal([]cty.Value{str("a"), cty.UnknownVal(cty.String)})},
	{"list_of_lists", cty.List(cty.List(cty.Number)), cty.ListVal([]cty.Value{
		cty.ListVal([]cty.Value{cty.NumberIntVal(1)}),
		cty.ListVal([]cty.Value{cty.NumberIntVal(2), cty.NumberIntVal(3)}),
	})},
	{"list_17", cty.List(cty.Number), cty.ListVal(numbers(17))},

	{"set_strings", cty.Set(cty.String), cty.SetVal([]cty.Value{str("b"), str("a"), str("c"), str("a"), str("B")})},
	{"set_numbers", cty.Set(cty.Number), cty.SetVal([]cty.Value{
		cty.NumberIntVal(10), cty.NumberIntVal(2), cty.NumberIntVal(-1), cty.NumberFloatVal(1.5), num("2"),
	})},
	{"set_bools", cty.Set(cty.Bool), cty.SetVal([]cty.Value{cty.True, cty.False})},
	{"set_unknown_elem", cty.Set(cty.String), cty.SetVal([]cty.Value{str("b"), cty.UnknownVal(cty.String), str("a")})},
	{"set_null_elem", cty.Set(cty.String), cty.SetVal([]cty.Value{cty.NullVal(cty.String), str("z"), str("a")})},
	{"set_of_objects", cty.Set(objAN), cty.SetVal([]cty.Value{
		cty.ObjectVal(map[string]cty.Value{"a": str("z"), "n": cty.NumberIntVal(1)}),
		cty.ObjectVal(map[string]cty.Value{"a": str("a"), "n": cty.NumberIntVal(20)}),
		cty.ObjectVal(map[string]cty.Value{"a": str("a"), "n": cty.NumberIntVal(3)}),
		cty.ObjectVal(map[string]cty.Value{"a": str("a"), "n": cty.NumberIntVal(3)}),
		cty.ObjectVal(map[string]cty.Value{"a": cty.NullVal(cty.String), "n": cty.NumberIntVal(3)}),
	})},
	{"set_of_lists", cty.Set(cty.List(cty.String)), cty.SetVal([]cty.Value{
		cty.ListVal([]cty.Value{str("b")}),
		cty.ListVal([]cty.Value{str("a"), str("c")}),
		cty.ListValEmpty(cty.String),
	})},
	{"set_of_maps", cty.Set(cty.Map(cty.Bool)), cty.SetVal([]cty.Value{
		cty.MapVal(map[string]cty.Value{"y": cty.True}),
		cty.MapVal(map[string]cty.Value{"x": cty.False, "a": cty.True}),
	})},

	{"map_empty", cty.Map(cty.String), cty.MapValEmpty(cty.String)},
	{"map_strings", cty.Map(cty.String), cty.MapVal(map[string]cty.Value{"b": str("2"), "a": str("1"), "<": str("x"), "B": str("3")})},
	{"map_of_unknown", cty.Map(cty.Number), cty.MapVal(map[string]cty.Value{"k": cty.UnknownVal(cty.Number)})},

	{"object_empty", cty.EmptyObject, cty.EmptyObjectVal},
	{"object_basic", cty.Object(map[string]cty.Type{"a": cty.Bool, "b": cty.Bool}),
		cty.ObjectVal(map[string]cty.Value{"a": cty.NullVal(cty.Bool), "b": cty.True})},
	{"object_nested", cty.Object(map[string]cty.Type{
		"name":  cty.String,
		"tags":  cty.Set(cty.String),
		"inner": cty.Object(map[string]cty.Type{"n": cty.Number}),
		"ports": cty.List(cty.Number),
	}), cty.ObjectVal(map[string]cty.Value{
		"name":  str("x"),
		"tags":  cty.SetVal([]cty.Value{str("t2"), str("t1")}),
		"inner": cty.ObjectVal(map[string]cty.Value{"n": cty.NumberIntVal(5)}),
		"ports": cty.NullVal(cty.List(cty.Number)),
	})},
	{"object_unknown_attr", objAN, cty.ObjectVal(map[string]cty.Value{"a": cty.UnknownVal(cty.String), "n": cty.NumberIntVal(1)})},

	{"tuple_empty", cty.EmptyTuple, cty.EmptyTupleVal},
	{"tuple_mixed", cty.Tuple([]cty.Type{cty.String, cty.Number, cty.Bool}),
		cty.TupleVal([]cty.Value{str("a"), cty.NumberIntVal(1), cty.True})},

	{"dyn_string", cty.DynamicPseudoType, str("s")},
	{"dyn_null", cty.DynamicPseudoType, cty.NullVal(cty.DynamicPseudoType)},
	{"dyn_unknown", cty.DynamicPseudoType, cty.DynamicVal},
	{"dyn_typed_null", cty.DynamicPseudoType, cty.NullVal(cty.String)},
	{"dyn_typed_unknown", cty.DynamicPseudoType, cty.UnknownVal(cty.String)},
	{"dyn_object", cty.DynamicPseudoType, cty.ObjectVal(map[string]cty.Value{
		"a": cty.ListVal([]cty.Value{cty.NumberIntVal(1)}),
	})},
	{"list_dynamic", cty.List(cty.DynamicPseudoType), cty.ListVal([]cty.Value{cty.NumberIntVal(1)})},
	{"map_dynamic", cty.Map(cty.DynamicPseudoType), cty.MapVal(map[string]cty.Value{"k": cty.True})},
	{"object_dynamic_attr", cty.Object(map[string]cty.Type{"a": cty.DynamicPseudoType, "b": cty.String}),
		cty.ObjectVal(map[string]cty.Value{"a": str("x"), "b": str("y")})},
	{"object_optional_type", cty.ObjectWithOptionalAttrs(map[string]cty.Type{"a": cty.String, "b": cty.Number}, []string{"b"}),
		cty.ObjectVal(map[string]cty.Value{"a": str("x"), "b": cty.NullVal(cty.Number)})},
}

type decodeCase struct {
	name  string
	ty    cty.Type
	input string
}

var objAB = cty.Object(map[string]cty.Type{"a": cty.Bool, "b": cty.Bool})

var msgpackCases = []decodeCase{
	{"int8_small", cty.Number, "d005"},
	{"int16_small", cty.Number, "d10005"},
	{"int64_small", cty.Number, "d3fffffffffffffffe"},
	{"uint8_small", cty.Number, "cc05"},
	{"uint64_small", cty.Number, "cf0000000000000005"},
	{"uint64_big", cty.Number, "cfffffffffffffffff"},
	{"float32_frac", cty.Number, "ca3fc00000"},
	{"float32_integral", cty.Number, "ca40000000"},
	{"float64_integral", cty.Number, "cb4008000000000000"},
	{"float64_2_70", cty.Number, "cb4450000000000000"},
	{"num_text_int", cty.Number, "a23132"},
	{"num_text_exp", cty.Number, "a3316533"},
	{"num_text_frac", cty.Number, "a3302e31"},
	{"num_text_bad", cty.Number, "a3616263"},
	{"num_from_bool", cty.Number, "c3"},
	{"str_from_bin", cty.String, "c40161"},
	{"str_from_number", cty.String, "01"},
	{"bool_from_int", cty.Bool, "01"},
	{"nil_list", cty.List(cty.String), "c0"},
	{"ext_other_type_short", cty.String, "d40500"},
	{"ext_empty", cty.Number, "c70005"},
	{"unknown_in_list", cty.List(cty.String), "92a161d40000"},
	{"dyn_str_type", cty.DynamicPseudoType, "92a822737472696e6722a173"},
	{"dyn_nil", cty.DynamicPseudoType, "c0"},
	{"dyn_unknown", cty.DynamicPseudoType, "d40000"},
	{"dyn_bad_len", cty.DynamicPseudoType, "91a173"},
	{"dyn_bad_type", cty.DynamicPseudoType, "92c406226e6f706522a173"},
	{"object_missing_attr", objAB, "81a161c3"},
	{"object_unknown_attr", objAB, "82a161c3a163c3"},
	{"object_not_map", objAB, "90"},
	{"tuple_wrong_len", cty.Tuple([]cty.Type{cty.String, cty.String}), "91a161"},
	{"list_with_nil", cty.List(cty.String), "92a161c0"},
	{"set_duplicates", cty.Set(cty.String), "93a162a161a162"},
	{"map_bin_key", cty.Map(cty.String), "81c4016ba176"},
	{"map_from_array", cty.Map(cty.String), "91a161"},
	{"truncated", cty.String, "a561"},
}

var jsonCases = []decodeCase{
	{"str_from_number", cty.String, `12.50`},
	{"str_from_bool", cty.String, `true`},
	{"str_from_object", cty.String, `{}`},
	{"str_escapes", cty.String, `"\ud83d\ude00\u00e9\/\u2028\t"`},
	{"num_from_string", cty.Number, `"42"`},
	{"num_from_bad_string", cty.Number, `"4x"`},
	{"num_big", cty.Number, `123456789012345678901234567890`},
	{"num_exp", cty.Number, `1e3`},
	{"num_small_exp", cty.Number, `1.5E-3`},
	{"num_from_bool", cty.Number, `true`},
	{"bool_from_one", cty.Bool, `"1"`},
	{"bool_from_zero", cty.Bool, `"0"`},
	{"bool_from_false", cty.Bool, `"false"`},
	{"bool_from_yes", cty.Bool, `"yes"`},
	{"bool_from_number", cty.Bool, `1`},
	{"object_missing_attr", cty.Object(map[string]cty.Type{"a": cty.Bool, "b": cty.String}), `{"a":true}`},
	{"object_unknown_attr", cty.Object(map[string]cty.Type{"a": cty.Bool}), `{"a":true,"z":1}`},
	{"object_duplicate_key", cty.Object(map[string]cty.Type{"a": cty.Number}), `{"a":1,"a":2}`},
	{"object_from_array", cty.Object(map[string]cty.Type{"a": cty.Number}), `[]`},
	{"dyn_value_first", cty.DynamicPseudoType, `{"value":"x","type":"string"}`},
	{"dyn_type_first", cty.DynamicPseudoType, `{"type":["list","number"],"value":[1,2]}`},
	{"dyn_bad_key", cty.DynamicPseudoType, `{"type":"string","value":"x","extra":1}`},
	{"dyn_missing_type", cty.DynamicPseudoType, `{"value":"x"}`},
	{"dyn_null", cty.DynamicPseudoType, `null`},
	{"tuple_too_many", cty.Tuple([]cty.Type{cty.String}), `["a","b"]`},
	{"set_duplicates", cty.Set(cty.String), `["b","a","b"]`},
	{"map_escaped_keys", cty.Map(cty.String), `{"\u003c":"\u00e9","a":"<"}`},
	{"list_nulls", cty.List(cty.Number), `[null,1]`},
	{"list_null", cty.List(cty.Number), `null`},
	{"list_from_object", cty.List(cty.Number), `{}`},
	{"invalid_json", cty.String, `"abc`},
}

var impliedCases = []struct{ name, input string }{
	{"scalar_string", `"a"`},
	{"object_mixed", `{"b":[1,"x",null],"a":{"n":true}}`},
	{"empty_array", `[]`},
}

func main() {
	for _, c := range encodeCases {
		ty, err := c.ty.MarshalJSON()
		must(err)
		mp, err := msgpack.Marshal(c.val, c.ty)
		must(err)
		js := ""
		if b, err := ctyjson.Marshal(c.val, c.ty); err != nil {
			js = "!" + err.Error()
		} else if !json.Valid(b) {
			// go-cty writes a broken document for a typed unknown in a
			// dynamic slot; that is a refusal too.
			js = "!invalid JSON output"
		} else {
			js = string(b)
		}
		fmt.Printf("E\t%s\t%s\t%s\t%s\n", c.name, ty, hex.EncodeToString(mp), js)
	}
	for _, c := range msgpackCases {
		ty, err := c.ty.MarshalJSON()
		must(err)
		in, err := hex.DecodeString(c.input)
		must(err)
		result := ""
		if v, err := msgpack.Unmarshal(in, c.ty); err != nil {
			result = "!" + err.Error()
		} else {
			out, err := msgpack.Marshal(v, c.ty)
			must(err)
			result = hex.EncodeToString(out)
		}
		fmt.Printf("M\t%s\t%s\t%s\t%s\n", c.name, ty, c.input, result)
	}
	for _, c := range jsonCases {
		ty, err := c.ty.MarshalJSON()
		must(err)
		result := ""
		if v, err := ctyjson.Unmarshal([]byte(c.input), c.ty); err != nil {
			result = "!" + err.Error()
		} else {
			out, err := ctyjson.Marshal(v, c.ty)
			must(err)
			result = string(out)
		}
		fmt.Printf("J\t%s\t%s\t%s\t%s\n", c.name, ty, c.input, result)
	}
	for _, c := range impliedCases {
		ty, err := ctyjson.ImpliedType([]byte(c.input))
		must(err)
		tj, err := ty.MarshalJSON()
		must(err)
		fmt.Printf("I\t%s\t%s\t%s\n", c.name, c.input, tj)
	}
}

func must(err error) {
	if err != nil {
		panic(err)
	}
}
