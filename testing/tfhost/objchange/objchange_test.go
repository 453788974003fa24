package objchange

import (
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"tfhost/diag"
	"tfhost/schema"
)

// testSchema has one attribute of each planning kind and two nested
// block modes.
var testSchema = &schema.Block{
	Attributes: map[string]*schema.Attribute{
		"id":       {Type: cty.String, Computed: true},
		"name":     {Type: cty.String, Required: true},
		"opt":      {Type: cty.String, Optional: true},
		"optcomp":  {Type: cty.String, Optional: true, Computed: true},
		"secret":   {Type: cty.String, Optional: true, Sensitive: true},
		"password": {Type: cty.String, Optional: true, WriteOnly: true},
	},
	BlockTypes: map[string]*schema.NestedBlock{
		"rule": {Nesting: schema.NestingList, Block: schema.Block{Attributes: map[string]*schema.Attribute{
			"port": {Type: cty.Number, Required: true},
			"uid":  {Type: cty.String, Computed: true},
		}}},
		"member": {Nesting: schema.NestingSet, Block: schema.Block{Attributes: map[string]*schema.Attribute{
			"name": {Type: cty.String, Required: true},
			"uid":  {Type: cty.String, Computed: true},
		}}},
	},
}

var (
	ruleTy   = testSchema.BlockTypes["rule"].Block.ImpliedType()
	memberTy = testSchema.BlockTypes["member"].Block.ImpliedType()
)

// obj builds a value of testSchema from the attributes given; the rest
// are null and the blocks empty unless given.
func obj(attrs map[string]cty.Value) cty.Value {
	vals := map[string]cty.Value{}
	for name, a := range testSchema.Attributes {
		vals[name] = cty.NullVal(a.Type)
	}
	vals["rule"] = cty.ListValEmpty(ruleTy)
	vals["member"] = cty.SetValEmpty(memberTy)
	for k, v := range attrs {
		vals[k] = v
	}
	return cty.ObjectVal(vals)
}

func rule(port int64, uid cty.Value) cty.Value {
	return cty.ObjectVal(map[string]cty.Value{"port": cty.NumberIntVal(port), "uid": uid})
}

func member(name string, uid cty.Value) cty.Value {
	return cty.ObjectVal(map[string]cty.Value{"name": cty.StringVal(name), "uid": uid})
}

var (
	s         = cty.StringVal
	nullStr   = cty.NullVal(cty.String)
	unknownSt = cty.UnknownVal(cty.String)
)

func TestProposedNew(t *testing.T) {
	cases := []struct {
		name                  string
		prior, config, expect cty.Value
	}{
		{"create leaves computed values null",
			cty.NullVal(testSchema.ImpliedType()),
			obj(map[string]cty.Value{"name": s("a")}),
			obj(map[string]cty.Value{"name": s("a")})},
		{"computed values come from the prior; optional ones from config",
			obj(map[string]cty.Value{"id": s("1"), "name": s("a"), "opt": s("old"), "optcomp": s("server")}),
			obj(map[string]cty.Value{"name": s("b")}),
			obj(map[string]cty.Value{"id": s("1"), "name": s("b"), "optcomp": s("server")})},
		{"an unknown config value stays unknown",
			obj(map[string]cty.Value{"id": s("1"), "name": s("a"), "optcomp": s("server")}),
			obj(map[string]cty.Value{"name": unknownSt, "optcomp": unknownSt}),
			obj(map[string]cty.Value{"id": s("1"), "name": unknownSt, "optcomp": unknownSt})},
		{"list blocks merge with the prior element at the same index",
			obj(map[string]cty.Value{"name": s("a"), "rule": cty.ListVal([]cty.Value{rule(1, s("u1"))})}),
			obj(map[string]cty.Value{"name": s("a"), "rule": cty.ListVal([]cty.Value{rule(2, nullStr), rule(3, nullStr)})}),
			obj(map[string]cty.Value{"name": s("a"), "rule": cty.ListVal([]cty.Value{rule(2, s("u1")), rule(3, nullStr)})})},
		{"set blocks pair with the prior element they could have come from",
			obj(map[string]cty.Value{"name": s("a"), "member": cty.SetVal([]cty.Value{member("x", s("ux")), member("y", s("uy"))})}),
			obj(map[string]cty.Value{"name": s("a"), "member": cty.SetVal([]cty.Value{member("y", nullStr), member("z", nullStr)})}),
			obj(map[string]cty.Value{"name": s("a"), "member": cty.SetVal([]cty.Value{member("y", s("uy")), member("z", nullStr)})})},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			got := ProposedNew(testSchema, tc.prior, tc.config)
			if !got.RawEquals(tc.expect) {
				t.Errorf("got  %#v\nwant %#v", got, tc.expect)
			}
		})
	}
	t.Run("both null stays null", func(t *testing.T) {
		n := cty.NullVal(testSchema.ImpliedType())
		if got := ProposedNew(testSchema, n, n); !got.IsNull() {
			t.Errorf("got %#v", got)
		}
	})
}

func TestPlannedDataResourceObject(t *testing.T) {
	blk := &schema.Block{Attributes: map[string]*schema.Attribute{
		"name": {Type: cty.String, Required: true},
		"id":   {Type: cty.String, Computed: true},
		"opt":  {Type: cty.String, Optional: true},
	}}
	got := PlannedDataResourceObject(blk, cty.ObjectVal(map[string]cty.Value{"name": s("a"), "id": nullStr, "opt": nullStr}))
	want := cty.ObjectVal(map[string]cty.Value{"name": s("a"), "id": unknownSt, "opt": nullStr})
	if !got.RawEquals(want) {
		t.Errorf("got %#v", got)
	}
}

func errText(errs []error) string {
	var parts []string
	for _, e := range errs {
		parts = append(parts, diag.FormatError(e))
	}
	return strings.Join(parts, "\n")
}

func TestAssertPlanValid(t *testing.T) {
	prior := obj(map[string]cty.Value{"id": s("1"), "name": s("a"), "opt": s("p"), "optcomp": s("server")})
	cases := []struct {
		name                   string
		prior, config, planned cty.Value
		want                   string // "" for valid
	}{
		{"config echoed with computed unknown", cty.NullVal(testSchema.ImpliedType()),
			obj(map[string]cty.Value{"name": s("a")}),
			obj(map[string]cty.Value{"name": s("a"), "id": unknownSt, "optcomp": s("default")}), ""},
		{"prior kept as equivalent", prior,
			obj(map[string]cty.Value{"name": s("A"), "opt": s("p")}),
			obj(map[string]cty.Value{"id": s("1"), "name": s("a"), "opt": s("p"), "optcomp": s("server")}), ""},
		{"value for unset non-computed attribute", prior,
			obj(map[string]cty.Value{"name": s("a")}),
			obj(map[string]cty.Value{"id": s("1"), "name": s("a"), "opt": s("x"), "optcomp": s("server")}),
			`.opt: planned value cty.StringVal("x") for a non-computed attribute`},
		{"config overridden on create", cty.NullVal(testSchema.ImpliedType()),
			obj(map[string]cty.Value{"name": s("a")}),
			obj(map[string]cty.Value{"name": s("b")}),
			`.name: planned value cty.StringVal("b") does not match config value cty.StringVal("a")`},
		{"config overridden on update", prior,
			obj(map[string]cty.Value{"name": s("a"), "opt": s("new")}),
			obj(map[string]cty.Value{"id": s("1"), "name": s("a"), "opt": s("other"), "optcomp": s("server")}),
			`.opt: planned value cty.StringVal("other") does not match config value cty.StringVal("new") nor prior value cty.StringVal("p")`},
		{"sensitive values are not shown", cty.NullVal(testSchema.ImpliedType()),
			obj(map[string]cty.Value{"name": s("a"), "secret": s("x")}),
			obj(map[string]cty.Value{"name": s("a"), "secret": s("y")}),
			".secret: sensitive planned value does not match config value"},
		{"write-only value planned", cty.NullVal(testSchema.ImpliedType()),
			obj(map[string]cty.Value{"name": s("a"), "password": s("pw")}),
			obj(map[string]cty.Value{"name": s("a"), "password": s("pw2")}),
			".password: planned value for write-only attribute is not null"},
		{"list block count changed", cty.NullVal(testSchema.ImpliedType()),
			obj(map[string]cty.Value{"name": s("a"), "rule": cty.ListVal([]cty.Value{rule(1, nullStr)})}),
			obj(map[string]cty.Value{"name": s("a")}),
			".rule: block count in plan (0) disagrees with count in config (1)"},
		{"list block planned null", cty.NullVal(testSchema.ImpliedType()),
			obj(map[string]cty.Value{"name": s("a")}),
			obj(map[string]cty.Value{"name": s("a"), "rule": cty.NullVal(cty.List(ruleTy))}),
			".rule: attribute representing a list of nested blocks must be empty to indicate no blocks, not null"},
		{"absent object planned", cty.NullVal(testSchema.ImpliedType()),
			obj(map[string]cty.Value{"name": s("a")}),
			cty.NullVal(testSchema.ImpliedType()),
			"planned for absence but config wants existence"},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			got := errText(AssertPlanValid(testSchema, tc.prior, tc.config, tc.planned))
			if got != tc.want {
				t.Errorf("got  %q\nwant %q", got, tc.want)
			}
		})
	}
}

func TestAssertObjectCompatible(t *testing.T) {
	planned := obj(map[string]cty.Value{"id": unknownSt, "name": s("a"), "opt": s("x"),
		"member": cty.SetVal([]cty.Value{member("m", unknownSt)})})
	notNull := Refinements{".id": {NotNull: true, StringPrefix: strPtr("u-")}}
	cases := []struct {
		name   string
		actual cty.Value
		rs     Refinements
		want   string
	}{
		{"unknowns filled in", obj(map[string]cty.Value{"id": s("9"), "name": s("a"), "opt": s("x"),
			"member": cty.SetVal([]cty.Value{member("m", s("u"))})}), nil, ""},
		{"known value changed", obj(map[string]cty.Value{"id": s("9"), "name": s("a"), "opt": s("y"),
			"member": cty.SetVal([]cty.Value{member("m", s("u"))})}), nil,
			`.opt: was cty.StringVal("x"), but now cty.StringVal("y")`},
		{"known value dropped", obj(map[string]cty.Value{"id": s("9"), "name": s("a"),
			"member": cty.SetVal([]cty.Value{member("m", s("u"))})}), nil,
			`.opt: was cty.StringVal("x"), but now null`},
		{"set element without partner", obj(map[string]cty.Value{"id": s("9"), "name": s("a"), "opt": s("x"),
			"member": cty.SetVal([]cty.Value{member("n", s("u"))})}), nil,
			`.member: planned set element cty.ObjectVal(map[string]cty.Value{"name":cty.StringVal("m"), "uid":cty.UnknownVal(cty.String)}) does not correlate with any element in actual`},
		{"refinement broken", obj(map[string]cty.Value{"id": s("9"), "name": s("a"), "opt": s("x"),
			"member": cty.SetVal([]cty.Value{member("m", s("u"))})}), notNull,
			`.id: final value cty.StringVal("9") does not conform to planning placeholder cty.UnknownVal(cty.String).Refine().NotNull().StringPrefixFull("u-").NewValue()`},
		{"refinement kept", obj(map[string]cty.Value{"id": s("u-9"), "name": s("a"), "opt": s("x"),
			"member": cty.SetVal([]cty.Value{member("m", s("u"))})}), notNull, ""},
		{"object vanished", cty.NullVal(testSchema.ImpliedType()), nil, "Root object was present, but now absent"},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			got := errText(AssertObjectCompatible(testSchema, planned, tc.actual, tc.rs))
			if got != tc.want {
				t.Errorf("got  %q\nwant %q", got, tc.want)
			}
		})
	}
	t.Run("sensitive attribute hides values", func(t *testing.T) {
		p := obj(map[string]cty.Value{"name": s("a"), "secret": s("x")})
		a := obj(map[string]cty.Value{"name": s("a"), "secret": s("y")})
		if got := errText(AssertObjectCompatible(testSchema, p, a, nil)); got != ".secret: inconsistent values for sensitive attribute" {
			t.Errorf("got %q", got)
		}
	})
}

func strPtr(s string) *string { return &s }

func TestApplyIgnoreChanges(t *testing.T) {
	prior := obj(map[string]cty.Value{"id": s("1"), "name": s("a"), "opt": s("p")})
	config := obj(map[string]cty.Value{"name": s("b"), "opt": s("c")})
	got := ApplyIgnoreChanges(testSchema, prior, config, []cty.Path{cty.GetAttrPath("opt")}, false)
	if want := obj(map[string]cty.Value{"name": s("b"), "opt": s("p")}); !got.RawEquals(want) {
		t.Errorf("ignore opt: %#v", got)
	}
	got = ApplyIgnoreChanges(testSchema, prior, config, nil, true)
	if want := obj(map[string]cty.Value{"name": s("a"), "opt": s("p")}); !got.RawEquals(want) {
		t.Errorf("ignore all keeps the prior but not computed-only values: %#v", got)
	}
}

func TestNormalizeObjectFromLegacySDK(t *testing.T) {
	v := obj(map[string]cty.Value{"name": s("a"), "rule": cty.NullVal(cty.List(ruleTy)), "member": cty.UnknownVal(cty.Set(memberTy))})
	got := NormalizeObjectFromLegacySDK(v, testSchema)
	if r := got.GetAttr("rule"); r.IsNull() || r.LengthInt() != 0 {
		t.Errorf("null list block became %#v", r)
	}
	if m := got.GetAttr("member"); !m.IsKnown() || m.LengthInt() != 1 {
		t.Errorf("unknown set block became %#v", m)
	}
}

// A wholly unknown planned object is judged attribute by attribute.
func TestWhollyUnknownPlan(t *testing.T) {
	planned := cty.UnknownVal(testSchema.ImpliedType())
	got := errText(AssertPlanValid(testSchema, cty.NullVal(testSchema.ImpliedType()), obj(map[string]cty.Value{"name": s("a")}), planned))
	if !strings.Contains(got, `.name: planned value cty.UnknownVal(cty.String) does not match config value cty.StringVal("a")`) {
		t.Errorf("got %q", got)
	}
	actual := obj(map[string]cty.Value{"id": s("1"), "name": s("a")})
	if got := errText(AssertObjectCompatible(testSchema, planned, actual, nil)); got != "" {
		t.Errorf("unknown plan, known result: %q", got)
	}
}
