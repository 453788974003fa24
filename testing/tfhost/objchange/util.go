package objchange

import (
	"sort"

	"github.com/zclconf/go-cty/cty"

	"tfhost/schema"
)

// The host walks attributes in map order; sorting keeps messages stable.

func sortedAttrNames(m map[string]*schema.Attribute) []string {
	out := make([]string, 0, len(m))
	for k := range m {
		out = append(out, k)
	}
	sort.Strings(out)
	return out
}

func sortedBlockNames(m map[string]*schema.NestedBlock) []string {
	out := make([]string, 0, len(m))
	for k := range m {
		out = append(out, k)
	}
	sort.Strings(out)
	return out
}

func sortedKeys(m map[string]cty.Value) []string {
	out := make([]string, 0, len(m))
	for k := range m {
		out = append(out, k)
	}
	sort.Strings(out)
	return out
}

func sortedTypeAttrs(ty cty.Type) []string {
	out := make([]string, 0, len(ty.AttributeTypes()))
	for k := range ty.AttributeTypes() {
		out = append(out, k)
	}
	sort.Strings(out)
	return out
}

func appendStep(p cty.Path, step cty.PathStep) cty.Path {
	out := make(cty.Path, 0, len(p)+1)
	out = append(out, p...)
	return append(out, step)
}
