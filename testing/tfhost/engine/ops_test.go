package engine

import (
	"testing"

	"github.com/zclconf/go-cty/cty"

	"tfhost/schema"
)

// Stored state reaches UpgradeResourceState with its numbers as written:
// integers beyond 2^53 must not come back rounded.
func TestStripRemovedAttributesKeepsNumbersExact(t *testing.T) {
	blk := &schema.Block{
		Attributes: map[string]*schema.Attribute{
			"id":     {Type: cty.String, Computed: true},
			"serial": {Type: cty.Number, Computed: true},
		},
		BlockTypes: map[string]*schema.NestedBlock{
			"rule": {Nesting: schema.NestingList, Block: schema.Block{
				Attributes: map[string]*schema.Attribute{"n": {Type: cty.Number, Optional: true}},
			}},
		},
	}
	for _, c := range []struct{ name, raw, want string }{
		{"nothing removed: bytes unchanged",
			`{"id": "a", "serial": 340282366920938463463374607431768211455, "rule": [{"n": 1.10}]}`,
			`{"id": "a", "serial": 340282366920938463463374607431768211455, "rule": [{"n": 1.10}]}`},
		{"removed at the top",
			`{"gone": 1, "id": "a", "serial": 9223372036854578546}`,
			`{"id":"a","serial":9223372036854578546}`},
		{"removed inside a block",
			`{"id": "a", "serial": 340282366920938463463374607431768211455, "rule": [{"n": 9007199254740993, "gone": true}]}`,
			`{"id":"a","rule":[{"n":9007199254740993}],"serial":340282366920938463463374607431768211455}`},
		{"not JSON: passed on for the provider to refuse", `{"id": `, `{"id": `},
	} {
		if got := string(stripRemovedAttributes([]byte(c.raw), blk)); got != c.want {
			t.Errorf("%s:\n got %s\nwant %s", c.name, got, c.want)
		}
	}
}
