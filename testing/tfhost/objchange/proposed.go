// Package objchange holds the host's value algorithms around a planned
// change: the proposed new state it sends, and the checks it applies to
// planned and applied objects.
package objchange

import (
	"github.com/zclconf/go-cty/cty"

	"tfhost/schema"
)

// ProposedNew merges config into prior the way the host builds the
// proposed_new_state of a PlanResourceChange request.
func ProposedNew(s *schema.Block, prior, config cty.Value) cty.Value {
	if config.IsNull() && prior.IsNull() {
		return prior
	}
	if prior.IsNull() {
		// A create starts from an empty body, which gives every attribute a
		// null prior to fall back on.
		prior = s.EmptyValue()
	}
	return proposedNew(s, prior, config)
}

// PlannedDataResourceObject is the placeholder for a data source read
// deferred to apply: unset computed attributes become unknown.
func PlannedDataResourceObject(s *schema.Block, config cty.Value) cty.Value {
	return proposedNew(s, cty.UnknownVal(s.ImpliedType()), config)
}

func proposedNew(s *schema.Block, prior, config cty.Value) cty.Value {
	if config.IsNull() || !config.IsKnown() {
		return prior
	}
	vals := proposedNewAttributes(s.Attributes, prior, config)
	for name, nb := range s.BlockTypes {
		priorV := attrOrNull(prior, name, nb.ImpliedType())
		vals[name] = proposedNewNestedBlock(nb, priorV, config.GetAttr(name))
	}
	return cty.ObjectVal(vals)
}

// attrOrNull reads an attribute of an object that may itself be null.
func attrOrNull(obj cty.Value, name string, ty cty.Type) cty.Value {
	if obj.IsNull() {
		return cty.NullVal(ty)
	}
	return obj.GetAttr(name)
}

func proposedNewAttributes(attrs map[string]*schema.Attribute, prior, config cty.Value) map[string]cty.Value {
	vals := make(map[string]cty.Value, len(attrs))
	for name, a := range attrs {
		priorV := attrOrNull(prior, name, a.ImpliedType())
		configV := config.GetAttr(name)
		var v cty.Value
		switch {
		case a.Computed && configV.IsNull():
			v = priorV
			if a.NestedType != nil && a.Optional && hasConfiguredInner(a.NestedType, priorV) {
				// The user removed a value they had set themselves.
				v = configV
			}
		case a.NestedType != nil:
			v = proposedNewNestedType(a.NestedType, priorV, configV)
		default:
			v = configV
		}
		vals[name] = v
	}
	return vals
}

// hasConfiguredInner reports whether a prior nested value holds any
// non-null non-computed attribute, which only the configuration can set.
func hasConfiguredInner(o *schema.Object, prior cty.Value) bool {
	if prior.IsNull() || !prior.IsKnown() {
		return false
	}
	objHas := func(v cty.Value) bool {
		if v.IsNull() || !v.IsKnown() {
			return false
		}
		for name, a := range o.Attributes {
			av := v.GetAttr(name)
			if !a.Computed && !av.IsNull() {
				return true
			}
			if a.NestedType != nil && hasConfiguredInner(a.NestedType, av) {
				return true
			}
		}
		return false
	}
	if o.Nesting == schema.NestingSingle {
		return objHas(prior)
	}
	for it := prior.ElementIterator(); it.Next(); {
		_, ev := it.Element()
		if objHas(ev) {
			return true
		}
	}
	return false
}

func proposedNewNestedType(o *schema.Object, prior, config cty.Value) cty.Value {
	if !config.IsKnown() || config.IsNull() {
		return config
	}
	inner := &schema.Block{Attributes: o.Attributes}
	switch o.Nesting {
	case schema.NestingSingle:
		return cty.ObjectVal(proposedNewAttributes(o.Attributes, prior, config))
	case schema.NestingList:
		return proposedNewNestingList(inner, prior, config)
	case schema.NestingMap:
		return proposedNewNestingMap(inner, prior, config)
	case schema.NestingSet:
		return proposedNewNestingSet(inner, prior, config)
	}
	return config
}

func proposedNewNestedBlock(nb *schema.NestedBlock, prior, config cty.Value) cty.Value {
	// Only a dynamic block with an unknown for_each is wholly unknown.
	if !config.IsKnown() {
		return config
	}
	switch nb.Nesting {
	case schema.NestingSingle:
		if config.IsNull() {
			return cty.NullVal(config.Type())
		}
		return proposedNew(&nb.Block, prior, config)
	case schema.NestingGroup:
		return proposedNew(&nb.Block, prior, config)
	case schema.NestingList:
		return proposedNewNestingList(&nb.Block, prior, config)
	case schema.NestingMap:
		return proposedNewNestingMap(&nb.Block, prior, config)
	case schema.NestingSet:
		return proposedNewNestingSet(&nb.Block, prior, config)
	}
	return config
}

// Lists correlate by index; unpartnered config elements are taken as-is.
func proposedNewNestingList(s *schema.Block, prior, config cty.Value) cty.Value {
	if config.IsNull() || config.LengthInt() == 0 {
		return config
	}
	vals := make([]cty.Value, 0, config.LengthInt())
	for it := config.ElementIterator(); it.Next(); {
		idx, configEV := it.Element()
		if prior.IsKnown() && (prior.IsNull() || !prior.HasIndex(idx).True()) {
			vals = append(vals, configEV)
			continue
		}
		vals = append(vals, proposedNew(s, prior.Index(idx), configEV))
	}
	if config.Type().IsTupleType() {
		return cty.TupleVal(vals)
	}
	return cty.ListVal(vals)
}

// Maps correlate by key; keys without a prior merge with a null prior.
func proposedNewNestingMap(s *schema.Block, prior, config cty.Value) cty.Value {
	if config.IsNull() || config.LengthInt() == 0 {
		return config
	}
	priorMap := map[string]cty.Value{}
	if prior.IsKnown() && !prior.IsNull() && prior.LengthInt() > 0 {
		priorMap = prior.AsValueMap()
	}
	elemTy := s.ImpliedType()
	vals := map[string]cty.Value{}
	for key, configEV := range config.AsValueMap() {
		priorEV, ok := priorMap[key]
		switch {
		case ok:
		case !prior.IsKnown():
			priorEV = cty.UnknownVal(elemTy)
		default:
			priorEV = cty.NullVal(elemTy)
		}
		vals[key] = proposedNew(s, priorEV, configEV)
	}
	if config.Type().IsObjectType() {
		return cty.ObjectVal(vals)
	}
	return cty.MapVal(vals)
}

// Sets pair each config element with the first unused prior element that
// could have produced it.
func proposedNewNestingSet(s *schema.Block, prior, config cty.Value) cty.Value {
	if config.IsNull() || config.LengthInt() == 0 {
		return config
	}
	var priorVals []cty.Value
	if prior.IsKnown() && !prior.IsNull() {
		priorVals = prior.AsValueSlice()
	}
	used := make([]bool, len(priorVals))
	elemTy := config.Type().ElementType()
	var vals []cty.Value
	for _, configEV := range config.AsValueSlice() {
		priorEV := cty.NullVal(elemTy)
		if !prior.IsKnown() {
			priorEV = cty.UnknownVal(elemTy)
		}
		for i, candidate := range priorVals {
			if !used[i] && validPriorFromConfig(s, candidate, configEV) {
				priorEV = candidate
				used[i] = true
				break
			}
		}
		vals = append(vals, proposedNew(s, priorEV, configEV))
	}
	return cty.SetVal(vals)
}

// validPriorFromConfig reports whether prior could have been planned from
// config: equal except for computed attributes the config leaves null.
func validPriorFromConfig(s *schema.Block, prior, config cty.Value) bool {
	if prior.RawEquals(config) {
		return true
	}
	if prior.IsNull() || config.IsNull() || !prior.IsKnown() || !config.IsKnown() {
		return false
	}
	for name, a := range s.Attributes {
		pv, cv := prior.GetAttr(name), config.GetAttr(name)
		if a.Computed && cv.IsNull() {
			continue
		}
		if a.NestedType != nil && a.NestedType.Nesting == schema.NestingSingle && !pv.IsNull() && !cv.IsNull() {
			if !validPriorFromConfig(&schema.Block{Attributes: a.NestedType.Attributes}, pv, cv) {
				return false
			}
			continue
		}
		if !pv.RawEquals(cv) {
			return false
		}
	}
	for name, nb := range s.BlockTypes {
		pv, cv := prior.GetAttr(name), config.GetAttr(name)
		switch nb.Nesting {
		case schema.NestingSingle, schema.NestingGroup:
			if pv.IsNull() != cv.IsNull() {
				return false
			}
			if !pv.IsNull() && !validPriorFromConfig(&nb.Block, pv, cv) {
				return false
			}
		case schema.NestingList, schema.NestingMap:
			if !pv.IsKnown() || !cv.IsKnown() || pv.IsNull() || cv.IsNull() {
				if !pv.RawEquals(cv) {
					return false
				}
				continue
			}
			if pv.LengthInt() != cv.LengthInt() {
				return false
			}
			for it := cv.ElementIterator(); it.Next(); {
				k, cev := it.Element()
				if !pv.HasIndex(k).True() || !validPriorFromConfig(&nb.Block, pv.Index(k), cev) {
					return false
				}
			}
		default:
			// Nested sets cannot be correlated element by element.
			if !pv.RawEquals(cv) {
				return false
			}
		}
	}
	return true
}
