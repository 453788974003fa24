package provider

import (
	"encoding/hex"
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"
)

func mustHex(t *testing.T, s string) []byte {
	t.Helper()
	b, err := hex.DecodeString(strings.ReplaceAll(s, " ", ""))
	if err != nil {
		t.Fatal(err)
	}
	return b
}

// Refined unknowns arrive as extension 12 wrapping a map of refinements;
// the linked cty release reads them as plain unknowns, so the host's own
// walker must find them.
func TestDecodeRefinements(t *testing.T) {
	ty := cty.Object(map[string]cty.Type{"id": cty.String, "n": cty.Number, "l": cty.List(cty.String)})
	// {"id": ext12{1: true, 2: "u-"}, "l": ext12{5: 1, 6: 3}, "n": ext12{3: [0, true]}}
	mp := mustHex(t, "83"+
		"a26964"+"c7 07 0c 82 01c3 02a2752d"+
		"a16c"+"c7 05 0c 82 0501 0603"+
		"a16e"+"c7 05 0c 81 03 9200c3")
	v, rs, err := DecodeMsgpack(mp, ty)
	if err != nil {
		t.Fatal(err)
	}
	if v.GetAttr("id").IsKnown() || v.GetAttr("n").IsKnown() || v.GetAttr("l").IsKnown() {
		t.Fatalf("decoded %#v", v)
	}
	id, ok := rs.At(cty.GetAttrPath("id"))
	if !ok || !id.NotNull || id.StringPrefix == nil || *id.StringPrefix != "u-" {
		t.Errorf("id refinement %+v", id)
	}
	if !id.Includes(cty.StringVal("u-1")) || id.Includes(cty.StringVal("x")) || id.Includes(cty.NullVal(cty.String)) {
		t.Errorf("id refinement does not check prefix and null")
	}
	l, _ := rs.At(cty.GetAttrPath("l"))
	if l.Includes(cty.ListValEmpty(cty.String)) || !l.Includes(cty.ListVal([]cty.Value{cty.StringVal("a")})) {
		t.Errorf("length bounds %+v", l)
	}
	n, _ := rs.At(cty.GetAttrPath("n"))
	if n.Includes(cty.NumberIntVal(-1)) || !n.Includes(cty.NumberIntVal(0)) {
		t.Errorf("number bound %+v", n)
	}
}

func TestDecodeValueForms(t *testing.T) {
	ty := cty.Object(map[string]cty.Type{"a": cty.String})
	cases := []struct {
		name    string
		mp, js  []byte
		want    cty.Value
		wantErr string
	}{
		{name: "empty is a typed null", want: cty.NullVal(ty)},
		{name: "json when msgpack is empty", js: []byte(`{"a":"x"}`), want: cty.ObjectVal(map[string]cty.Value{"a": cty.StringVal("x")})},
		{name: "plain unknown", mp: mustHex(t, "81a161d40000"), want: cty.ObjectVal(map[string]cty.Value{"a": cty.UnknownVal(cty.String)})},
		{name: "long extension of another type", mp: mustHex(t, "81a161c7020501c0"), wantErr: "unsupported msgpack extension type 5"},
		{name: "missing attribute", mp: mustHex(t, "82a161a162a162a163"), wantErr: "an object with 1 attributes is required (2 given)"},
		// This decoder reads an empty map as an empty object of the wrong
		// type; the host's conformance checks catch it.
		{name: "empty map", mp: mustHex(t, "80"), want: cty.EmptyObjectVal},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			v, _, err := decodeValue(tc.mp, tc.js, ty)
			if tc.wantErr != "" {
				if err == nil || !strings.Contains(err.Error(), tc.wantErr) {
					t.Fatalf("error %v, want %q", err, tc.wantErr)
				}
				return
			}
			if err != nil || !v.RawEquals(tc.want) {
				t.Errorf("got %#v, %v", v, err)
			}
		})
	}
}
