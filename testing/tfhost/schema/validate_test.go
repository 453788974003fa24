package schema

import (
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"
)

func TestInternalValidate(t *testing.T) {
	str := func(mod func(a *Attribute)) *Attribute {
		a := &Attribute{Type: cty.String, Optional: true}
		mod(a)
		return a
	}
	list := func(mod func(nb *NestedBlock)) *NestedBlock {
		nb := &NestedBlock{Nesting: NestingList, Block: Block{Attributes: map[string]*Attribute{"x": {Type: cty.String, Optional: true}}}}
		mod(nb)
		return nb
	}
	cases := []struct {
		name  string
		block *Block
		want  string
	}{
		{"valid", &Block{Attributes: map[string]*Attribute{"a": str(func(*Attribute) {})},
			BlockTypes: map[string]*NestedBlock{"b": list(func(nb *NestedBlock) { nb.MinItems, nb.MaxItems = 1, 2 })}}, ""},
		{"no flags", &Block{Attributes: map[string]*Attribute{"a": str(func(a *Attribute) { a.Optional = false })}}, "must set Optional, Required or Computed"},
		{"optional and required", &Block{Attributes: map[string]*Attribute{"a": str(func(a *Attribute) { a.Required = true })}}, "cannot set both Optional and Required"},
		{"computed and required", &Block{Attributes: map[string]*Attribute{"a": str(func(a *Attribute) { a.Optional, a.Required, a.Computed = false, true, true })}}, "cannot set both Computed and Required"},
		{"no type", &Block{Attributes: map[string]*Attribute{"a": str(func(a *Attribute) { a.Type = cty.NilType })}}, "either Type or NestedType must be defined"},
		{"deprecation message without flag", &Block{Attributes: map[string]*Attribute{"a": str(func(a *Attribute) { a.DeprecationMessage = "old" })}}, "deprecation_message is set but deprecated is false"},
		{"block name", &Block{BlockTypes: map[string]*NestedBlock{"Bad-Name": list(func(*NestedBlock) {})}}, "may contain only lowercase letters"},
		{"name used twice", &Block{Attributes: map[string]*Attribute{"b": str(func(*Attribute) {})},
			BlockTypes: map[string]*NestedBlock{"b": list(func(*NestedBlock) {})}}, "both attribute and child block type"},
		{"min above max", &Block{BlockTypes: map[string]*NestedBlock{"b": list(func(nb *NestedBlock) { nb.MinItems, nb.MaxItems = 3, 2 })}}, "MinItems must be less than or equal to MaxItems"},
		{"single block counts", &Block{BlockTypes: map[string]*NestedBlock{"b": list(func(nb *NestedBlock) { nb.Nesting, nb.MinItems, nb.MaxItems = NestingSingle, 0, 1 })}}, "MinItems and MaxItems must match in NestingSingle mode"},
		{"nested attribute checked", &Block{BlockTypes: map[string]*NestedBlock{"b": list(func(nb *NestedBlock) { nb.Block.Attributes["x"].Optional = false })}}, "b.x: must set Optional"},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			var msgs []string
			for _, err := range tc.block.InternalValidate() {
				msgs = append(msgs, err.Error())
			}
			got := strings.Join(msgs, "\n")
			if (tc.want == "") != (got == "") || !strings.Contains(got, tc.want) {
				t.Errorf("got %q, want %q", got, tc.want)
			}
		})
	}
}
