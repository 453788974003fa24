package schema

import (
	"fmt"
	"regexp"

	"github.com/zclconf/go-cty/cty"
)

var blockNameRe = regexp.MustCompile(`^[a-z0-9_]+$`)

// InternalValidate applies the host's rules for a well-formed resource or
// data source schema and returns every problem found.
func (b *Block) InternalValidate() []error {
	return b.internalValidate("")
}

func (b *Block) internalValidate(prefix string) []error {
	var errs []error
	if b.DeprecationMessage != "" && !b.Deprecated {
		errs = append(errs, fmt.Errorf("%sdeprecation_message is set but deprecated is false", prefix))
	}
	for name, a := range b.Attributes {
		if a == nil {
			errs = append(errs, fmt.Errorf("%s%s: attribute schema is nil", prefix, name))
			continue
		}
		errs = append(errs, a.internalValidate(name, prefix)...)
		if b.Computed && !a.Computed {
			errs = append(errs, fmt.Errorf("%s%s: attribute inside a computed block must be computed", prefix, name))
		}
	}
	for name, nb := range b.BlockTypes {
		if nb == nil {
			errs = append(errs, fmt.Errorf("%s%s: block schema is nil", prefix, name))
			continue
		}
		if _, isAttr := b.Attributes[name]; isAttr {
			errs = append(errs, fmt.Errorf("%s%s: name defined as both attribute and child block type", prefix, name))
		} else if !blockNameRe.MatchString(name) {
			errs = append(errs, fmt.Errorf("%s%s: name may contain only lowercase letters, digits and underscores", prefix, name))
		}
		if b.Computed && !nb.Block.Computed {
			errs = append(errs, fmt.Errorf("%s%s: block inside a computed block must be computed", prefix, name))
		}
		if nb.MinItems < 0 || nb.MaxItems < 0 {
			errs = append(errs, fmt.Errorf("%s%s: MinItems and MaxItems must both be greater than zero", prefix, name))
		}
		switch nb.Nesting {
		case NestingSingle:
			switch {
			case nb.MinItems != nb.MaxItems:
				errs = append(errs, fmt.Errorf("%s%s: MinItems and MaxItems must match in NestingSingle mode", prefix, name))
			case nb.MinItems < 0 || nb.MinItems > 1:
				errs = append(errs, fmt.Errorf("%s%s: MinItems and MaxItems must be set to either 0 or 1 in NestingSingle mode", prefix, name))
			}
		case NestingGroup:
			if nb.MinItems != 0 || nb.MaxItems != 0 {
				errs = append(errs, fmt.Errorf("%s%s: MinItems and MaxItems cannot be used in NestingGroup mode", prefix, name))
			}
			if nb.Block.Computed {
				errs = append(errs, fmt.Errorf("%s%s: NestingGroup blocks cannot be computed", prefix, name))
			}
		case NestingList, NestingSet:
			if nb.MinItems > nb.MaxItems && nb.MaxItems != 0 {
				errs = append(errs, fmt.Errorf("%s%s: MinItems must be less than or equal to MaxItems in %s mode", prefix, name, nb.Nesting))
			}
			if nb.Block.Computed && nb.MinItems > 0 {
				errs = append(errs, fmt.Errorf("%s%s: computed blocks cannot have MinItems", prefix, name))
			}
			if nb.Nesting == NestingSet {
				if nb.Block.ImpliedType().HasDynamicTypes() {
					errs = append(errs, fmt.Errorf("%s%s: NestingSet blocks may not contain attributes of cty.DynamicPseudoType", prefix, name))
				}
				if nb.Block.containsWriteOnly() {
					errs = append(errs, fmt.Errorf("%s%s: NestingSet blocks may not contain WriteOnly attributes", prefix, name))
				}
			}
		case NestingMap:
			if nb.MinItems != 0 || nb.MaxItems != 0 {
				errs = append(errs, fmt.Errorf("%s%s: MinItems and MaxItems must both be 0 in NestingMap mode", prefix, name))
			}
		default:
			errs = append(errs, fmt.Errorf("%s%s: invalid nesting mode %d", prefix, name, int(nb.Nesting)))
		}
		errs = append(errs, nb.Block.internalValidate(prefix+name+".")...)
	}
	return errs
}

func (a *Attribute) internalValidate(name, prefix string) []error {
	var errs []error
	if !a.Optional && !a.Required && !a.Computed {
		errs = append(errs, fmt.Errorf("%s%s: must set Optional, Required or Computed", prefix, name))
	}
	if a.Optional && a.Required {
		errs = append(errs, fmt.Errorf("%s%s: cannot set both Optional and Required", prefix, name))
	}
	if a.Computed && a.Required {
		errs = append(errs, fmt.Errorf("%s%s: cannot set both Computed and Required", prefix, name))
	}
	if a.DeprecationMessage != "" && !a.Deprecated {
		errs = append(errs, fmt.Errorf("%s%s: deprecation_message is set but deprecated is false", prefix, name))
	}
	hasType := a.Type != cty.NilType
	switch {
	case !hasType && a.NestedType == nil:
		errs = append(errs, fmt.Errorf("%s%s: either Type or NestedType must be defined", prefix, name))
	case hasType && a.NestedType != nil:
		errs = append(errs, fmt.Errorf("%s%s: Type and NestedType cannot both be set", prefix, name))
	}
	if a.NestedType != nil {
		switch a.NestedType.Nesting {
		case NestingSingle, NestingMap, NestingList:
		case NestingSet:
			if a.NestedType.ImpliedType().HasDynamicTypes() {
				errs = append(errs, fmt.Errorf("%s%s: NestingSet attributes may not contain attributes of cty.DynamicPseudoType", prefix, name))
			}
			if a.NestedType.containsWriteOnly() {
				errs = append(errs, fmt.Errorf("%s%s: NestingSet attributes may not contain WriteOnly attributes", prefix, name))
			}
		default:
			errs = append(errs, fmt.Errorf("%s%s: invalid nesting mode %d", prefix, name, int(a.NestedType.Nesting)))
		}
		for inner, ia := range a.NestedType.Attributes {
			if ia == nil {
				errs = append(errs, fmt.Errorf("%s%s.%s: attribute schema is nil", prefix, name, inner))
				continue
			}
			errs = append(errs, ia.internalValidate(inner, prefix+name+".")...)
		}
	}
	return errs
}

func (b *Block) containsWriteOnly() bool {
	for _, a := range b.Attributes {
		if a.WriteOnly || (a.NestedType != nil && a.NestedType.containsWriteOnly()) {
			return true
		}
	}
	for _, nb := range b.BlockTypes {
		if nb.Block.containsWriteOnly() {
			return true
		}
	}
	return false
}

func (o *Object) containsWriteOnly() bool {
	for _, a := range o.Attributes {
		if a.WriteOnly || (a.NestedType != nil && a.NestedType.containsWriteOnly()) {
			return true
		}
	}
	return false
}
