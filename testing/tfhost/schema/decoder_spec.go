package schema

import (
	"github.com/hashicorp/hcl/v2/hcldec"
)

// DecoderSpec describes how HCL decodes a configuration body for the block,
// so that HCL's own messages ("Missing required argument", "Unsupported
// argument", block counts) are the ones users see.
func (b *Block) DecoderSpec() hcldec.Spec {
	ret := hcldec.ObjectSpec{}
	if b == nil {
		return ret
	}
	for name, a := range b.Attributes {
		ty := a.Type
		if a.NestedType != nil {
			ty = a.NestedType.specType()
		}
		ret[name] = &hcldec.AttrSpec{Name: name, Type: ty, Required: a.Required}
	}
	for name, nb := range b.BlockTypes {
		if _, exists := ret[name]; exists {
			continue // invalid schema; the schema check reports it
		}
		child := nb.Block.DecoderSpec()
		switch nb.Nesting {
		case NestingSingle:
			ret[name] = &hcldec.BlockSpec{TypeName: name, Nested: child, Required: nb.MinItems == 1}
		case NestingGroup:
			ret[name] = &hcldec.DefaultSpec{
				Primary: &hcldec.BlockSpec{TypeName: name, Nested: child},
				Default: &hcldec.LiteralSpec{Value: nb.Block.EmptyValue()},
			}
		case NestingList:
			if nb.Block.ImpliedType().HasDynamicTypes() {
				ret[name] = &hcldec.BlockTupleSpec{TypeName: name, Nested: child, MinItems: nb.MinItems, MaxItems: nb.MaxItems}
			} else {
				ret[name] = &hcldec.BlockListSpec{TypeName: name, Nested: child, MinItems: nb.MinItems, MaxItems: nb.MaxItems}
			}
		case NestingSet:
			ret[name] = &hcldec.BlockSetSpec{TypeName: name, Nested: child, MinItems: nb.MinItems, MaxItems: nb.MaxItems}
		case NestingMap:
			if nb.Block.ImpliedType().HasDynamicTypes() {
				ret[name] = &hcldec.BlockObjectSpec{TypeName: name, Nested: child, LabelNames: []string{"key"}}
			} else {
				ret[name] = &hcldec.BlockMapSpec{TypeName: name, Nested: child, LabelNames: []string{"key"}}
			}
		}
	}
	return ret
}
