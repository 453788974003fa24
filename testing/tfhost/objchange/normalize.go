package objchange

import (
	"github.com/zclconf/go-cty/cty"

	"tfhost/schema"
)

// NormalizeObjectFromLegacySDK reshapes a refreshed object for schemas that
// do not prove themselves modern: null collection blocks become empty,
// unknown ones a single all-unknown element, and null groups empty.
func NormalizeObjectFromLegacySDK(val cty.Value, s *schema.Block) cty.Value {
	if val.IsNull() || !val.IsKnown() {
		return val
	}
	vals := make(map[string]cty.Value, len(s.Attributes)+len(s.BlockTypes))
	for name := range s.Attributes {
		vals[name] = val.GetAttr(name)
	}
	for name, nb := range s.BlockTypes {
		bv := val.GetAttr(name)
		switch nb.Nesting {
		case schema.NestingSingle:
			if bv.IsKnown() && !bv.IsNull() {
				bv = NormalizeObjectFromLegacySDK(bv, &nb.Block)
			}
		case schema.NestingGroup:
			switch {
			case bv.IsNull():
				bv = nb.Block.EmptyValue()
			case bv.IsKnown():
				bv = NormalizeObjectFromLegacySDK(bv, &nb.Block)
			}
		case schema.NestingList, schema.NestingSet, schema.NestingMap:
			bv = normalizeCollectionBlock(bv, nb)
		}
		vals[name] = bv
	}
	return cty.ObjectVal(vals)
}

func normalizeCollectionBlock(bv cty.Value, nb *schema.NestedBlock) cty.Value {
	ety := nb.Block.ImpliedType()
	switch {
	case !bv.IsKnown():
		if nb.Nesting == schema.NestingMap {
			return bv
		}
		one := cty.UnknownVal(ety)
		if nb.Nesting == schema.NestingSet {
			return cty.SetVal([]cty.Value{one})
		}
		if bv.Type().IsTupleType() {
			return cty.TupleVal([]cty.Value{one})
		}
		return cty.ListVal([]cty.Value{one})
	case bv.IsNull():
		return nb.EmptyValue()
	case bv.LengthInt() == 0:
		return bv
	}
	switch nb.Nesting {
	case schema.NestingMap:
		m := bv.AsValueMap()
		for k, ev := range m {
			m[k] = NormalizeObjectFromLegacySDK(ev, &nb.Block)
		}
		if bv.Type().IsObjectType() {
			return cty.ObjectVal(m)
		}
		return cty.MapVal(m)
	default:
		elems := bv.AsValueSlice()
		for i, ev := range elems {
			elems[i] = NormalizeObjectFromLegacySDK(ev, &nb.Block)
		}
		switch {
		case nb.Nesting == schema.NestingSet:
			return cty.SetVal(elems)
		case bv.Type().IsTupleType():
			return cty.TupleVal(elems)
		}
		return cty.ListVal(elems)
	}
}

// PrepareComputedBlocks turns known empty collections of computed blocks
// into null, so an unconfigured computed block is left to the provider.
func PrepareComputedBlocks(s *schema.Block, config cty.Value) cty.Value {
	if config.IsNull() || !config.IsKnown() || len(s.BlockTypes) == 0 {
		return config
	}
	vals := config.AsValueMap()
	for name, nb := range s.BlockTypes {
		bv := vals[name]
		if !bv.IsKnown() || bv.IsNull() {
			continue
		}
		switch nb.Nesting {
		case schema.NestingList, schema.NestingSet, schema.NestingMap:
			if nb.Block.Computed && bv.LengthInt() == 0 {
				vals[name] = cty.NullVal(bv.Type())
			}
		case schema.NestingSingle, schema.NestingGroup:
			vals[name] = PrepareComputedBlocks(&nb.Block, bv)
		}
	}
	return cty.ObjectVal(vals)
}
