// Package schema is the host's model of a provider schema: blocks,
// attributes, nested blocks and nested attribute types, with the value
// types they imply.
package schema

import (
	"github.com/zclconf/go-cty/cty"
)

type NestingMode int

const (
	NestingInvalid NestingMode = iota
	NestingSingle
	NestingGroup
	NestingList
	NestingSet
	NestingMap
)

func (m NestingMode) String() string {
	switch m {
	case NestingSingle:
		return "single"
	case NestingGroup:
		return "group"
	case NestingList:
		return "list"
	case NestingSet:
		return "set"
	case NestingMap:
		return "map"
	}
	return "invalid"
}

type Block struct {
	Attributes map[string]*Attribute
	BlockTypes map[string]*NestedBlock

	Description        string
	Deprecated         bool
	DeprecationMessage string
	// Computed blocks exist only in protocol 6.
	Computed bool
}

type Attribute struct {
	// Exactly one of Type and NestedType is set in a valid schema.
	Type       cty.Type
	NestedType *Object

	Required, Optional, Computed bool
	Sensitive, WriteOnly         bool

	Description        string
	Deprecated         bool
	DeprecationMessage string
}

type Object struct {
	Attributes map[string]*Attribute
	Nesting    NestingMode
}

type NestedBlock struct {
	Block
	Nesting            NestingMode
	MinItems, MaxItems int
}

// Resource is a resource or data source schema with its version.
type Resource struct {
	Version int64
	Block   *Block
}

// ImpliedType is the object type of values conforming to the block.
func (b *Block) ImpliedType() cty.Type {
	if b == nil {
		return cty.EmptyObject
	}
	atys := make(map[string]cty.Type, len(b.Attributes)+len(b.BlockTypes))
	for name, a := range b.Attributes {
		atys[name] = a.ImpliedType()
	}
	for name, nb := range b.BlockTypes {
		atys[name] = nb.ImpliedType()
	}
	return cty.Object(atys)
}

func (nb *NestedBlock) ImpliedType() cty.Type {
	inner := nb.Block.ImpliedType()
	switch nb.Nesting {
	case NestingSingle, NestingGroup:
		return inner
	case NestingList:
		// Elements that may differ in type cannot share a list type.
		if inner.HasDynamicTypes() {
			return cty.DynamicPseudoType
		}
		return cty.List(inner)
	case NestingSet:
		return cty.Set(inner)
	case NestingMap:
		if inner.HasDynamicTypes() {
			return cty.DynamicPseudoType
		}
		return cty.Map(inner)
	}
	return cty.DynamicPseudoType
}

func (a *Attribute) ImpliedType() cty.Type {
	if a.NestedType != nil {
		return a.NestedType.ImpliedType()
	}
	return a.Type
}

func (o *Object) ImpliedType() cty.Type {
	return o.specType().WithoutOptionalAttributesDeep()
}

// specType is the type used to decode configuration: every attribute that
// is not required may be omitted inside the object.
func (o *Object) specType() cty.Type {
	atys := make(map[string]cty.Type, len(o.Attributes))
	var optional []string
	for name, a := range o.Attributes {
		if a.NestedType != nil {
			atys[name] = a.NestedType.specType()
		} else {
			atys[name] = a.Type
		}
		if a.Optional || a.Computed {
			optional = append(optional, name)
		}
	}
	obj := cty.ObjectWithOptionalAttrs(atys, optional)
	switch o.Nesting {
	case NestingSingle:
		return obj
	case NestingList:
		return cty.List(obj)
	case NestingSet:
		return cty.Set(obj)
	case NestingMap:
		return cty.Map(obj)
	}
	return cty.DynamicPseudoType
}

// EmptyValue is the value of an empty configuration body for the block:
// attributes null, blocks absent.
func (b *Block) EmptyValue() cty.Value {
	vals := make(map[string]cty.Value, len(b.Attributes)+len(b.BlockTypes))
	for name, a := range b.Attributes {
		vals[name] = cty.NullVal(a.ImpliedType())
	}
	for name, nb := range b.BlockTypes {
		vals[name] = nb.EmptyValue()
	}
	return cty.ObjectVal(vals)
}

func (nb *NestedBlock) EmptyValue() cty.Value {
	switch nb.Nesting {
	case NestingSingle:
		return cty.NullVal(nb.Block.ImpliedType())
	case NestingGroup:
		return nb.Block.EmptyValue()
	case NestingList:
		if ty := nb.ImpliedType(); ty.IsListType() {
			return cty.ListValEmpty(ty.ElementType())
		}
		return cty.EmptyTupleVal
	case NestingSet:
		return cty.SetValEmpty(nb.Block.ImpliedType())
	case NestingMap:
		if ty := nb.ImpliedType(); ty.IsMapType() {
			return cty.MapValEmpty(ty.ElementType())
		}
		return cty.EmptyObjectVal
	}
	return cty.NullVal(cty.DynamicPseudoType)
}

// AttributeByPath finds the attribute a path of attribute steps (and index
// steps through nested blocks or nested types) leads to.
func (b *Block) AttributeByPath(path cty.Path) *Attribute {
	block := b
	var obj *Object
	for i := 0; i < len(path); i++ {
		step, ok := path[i].(cty.GetAttrStep)
		if !ok {
			continue
		}
		if obj != nil {
			a := obj.Attributes[step.Name]
			if a == nil {
				return nil
			}
			if i == lastAttrStep(path) {
				return a
			}
			obj = a.NestedType
			if obj == nil {
				return nil
			}
			continue
		}
		if a := block.Attributes[step.Name]; a != nil {
			if i == lastAttrStep(path) {
				return a
			}
			obj = a.NestedType
			if obj == nil {
				return nil
			}
			continue
		}
		nb := block.BlockTypes[step.Name]
		if nb == nil {
			return nil
		}
		block = &nb.Block
	}
	return nil
}

func lastAttrStep(path cty.Path) int {
	for i := len(path) - 1; i >= 0; i-- {
		if _, ok := path[i].(cty.GetAttrStep); ok {
			return i
		}
	}
	return -1
}

// SensitivePaths lists the paths of the schema's sensitive attributes
// within val (elements of collection blocks included).
func (b *Block) SensitivePaths(val cty.Value, base cty.Path) []cty.Path {
	var out []cty.Path
	if val.IsNull() || !val.IsKnown() {
		return nil
	}
	for name, a := range b.Attributes {
		if a.Sensitive {
			out = append(out, appendPath(base, cty.GetAttrStep{Name: name}))
		}
	}
	for name, nb := range b.BlockTypes {
		bv := val.GetAttr(name)
		if bv.IsNull() || !bv.IsKnown() {
			continue
		}
		p := appendPath(base, cty.GetAttrStep{Name: name})
		switch nb.Nesting {
		case NestingSingle, NestingGroup:
			out = append(out, nb.Block.SensitivePaths(bv, p)...)
		case NestingList, NestingMap:
			for it := bv.ElementIterator(); it.Next(); {
				k, ev := it.Element()
				out = append(out, nb.Block.SensitivePaths(ev, appendPath(p, cty.IndexStep{Key: k}))...)
			}
		}
	}
	return out
}

func appendPath(p cty.Path, step cty.PathStep) cty.Path {
	out := make(cty.Path, 0, len(p)+1)
	out = append(out, p...)
	return append(out, step)
}

// IsModern reports whether the schema shape proves the provider does not
// rely on the legacy SDK's normalisation of refreshed objects: computed
// blocks, nested attribute types, or attribute types holding objects.
func (b *Block) IsModern() bool {
	for _, a := range b.Attributes {
		if a.NestedType != nil || containsObjectType(a.Type) {
			return true
		}
	}
	for _, nb := range b.BlockTypes {
		if nb.Block.Computed || nb.Block.IsModern() {
			return true
		}
	}
	return false
}

func containsObjectType(ty cty.Type) bool {
	switch {
	case ty.IsObjectType(), ty.IsTupleType():
		return true
	case ty.IsCollectionType():
		return containsObjectType(ty.ElementType())
	}
	return false
}
