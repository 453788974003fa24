package objchange

import (
	"github.com/zclconf/go-cty/cty"

	"tfhost/schema"
)

// AssertPlanValid checks a planned new state against the prior state and
// the configuration: a provider may only fill in what the configuration
// leaves to it.
func AssertPlanValid(s *schema.Block, prior, config, planned cty.Value) []error {
	return assertPlanValid(s, prior, config, planned, nil)
}

func assertPlanValid(s *schema.Block, prior, config, planned cty.Value, path cty.Path) []error {
	if config.IsNull() {
		if !planned.IsNull() {
			return []error{path.NewErrorf("planned for existence but config wants absence")}
		}
		return nil
	}
	if planned.IsNull() {
		return []error{path.NewErrorf("planned for absence but config wants existence")}
	}
	if prior.IsNull() {
		prior = cty.NullVal(s.ImpliedType())
	}
	return assertPlannedObjectValid(s, prior, config, planned, path)
}

func assertPlannedObjectValid(s *schema.Block, prior, config, planned cty.Value, path cty.Path) []error {
	var errs []error
	for _, name := range sortedAttrNames(s.Attributes) {
		a := s.Attributes[name]
		priorV := attrOrNull(prior, name, a.ImpliedType())
		p := appendStep(path, cty.GetAttrStep{Name: name})
		errs = append(errs, assertPlannedAttrValid(a, priorV, config.GetAttr(name), planned.GetAttr(name), p)...)
	}
	for _, name := range sortedBlockNames(s.BlockTypes) {
		nb := s.BlockTypes[name]
		p := appendStep(path, cty.GetAttrStep{Name: name})
		plannedV := planned.GetAttr(name)
		configV := config.GetAttr(name)
		priorV := attrOrNull(prior, name, nb.ImpliedType())
		switch nb.Nesting {
		case schema.NestingList, schema.NestingSet, schema.NestingMap:
			if plannedV.IsNull() {
				errs = append(errs, p.NewErrorf("attribute representing a %s of nested blocks must be empty to indicate no blocks, not null", nb.Nesting))
				continue
			}
		}
		if plannedV.RawEquals(configV) {
			continue
		}
		if !configV.IsKnown() {
			errs = append(errs, p.NewErrorf("planned value %#v for unknown dynamic block", plannedV))
			continue
		}
		if configV.IsNull() && nb.Block.Computed {
			continue
		}
		if !plannedV.IsKnown() {
			if configV.IsNull() {
				errs = append(errs, p.NewErrorf("planned unknown value for non-computed block"))
			} else {
				errs = append(errs, p.NewErrorf("planned unknown value for configured block"))
			}
			continue
		}
		switch nb.Nesting {
		case schema.NestingSingle, schema.NestingGroup:
			if configV.IsNull() {
				if !plannedV.IsNull() {
					errs = append(errs, p.NewErrorf("planned for existence but config wants absence"))
				}
				continue
			}
			if plannedV.IsNull() {
				errs = append(errs, p.NewErrorf("planned for absence but config wants existence"))
				continue
			}
			errs = append(errs, assertPlannedObjectValid(&nb.Block, priorV, configV, plannedV, p)...)
		case schema.NestingList:
			pl, cl := plannedV.LengthInt(), configV.LengthInt()
			if pl != cl {
				errs = append(errs, p.NewErrorf("block count in plan (%d) disagrees with count in config (%d)", pl, cl))
				continue
			}
			for it := plannedV.ElementIterator(); it.Next(); {
				idx, pev := it.Element()
				ep := appendStep(p, cty.IndexStep{Key: idx})
				if !pev.IsKnown() {
					errs = append(errs, ep.NewErrorf("element representing nested block must not be unknown itself; set nested attribute values to unknown instead"))
					continue
				}
				if !configV.HasIndex(idx).True() {
					continue
				}
				cev := configV.Index(idx)
				pri := cty.NullVal(nb.Block.ImpliedType())
				if priorV.IsKnown() && !priorV.IsNull() && priorV.HasIndex(idx).True() {
					pri = priorV.Index(idx)
				}
				errs = append(errs, assertPlannedObjectValid(&nb.Block, pri, cev, pev, ep)...)
			}
		case schema.NestingMap:
			pm, cm := plannedV.AsValueMap(), configV.AsValueMap()
			var prm map[string]cty.Value
			if priorV.IsKnown() && !priorV.IsNull() {
				prm = priorV.AsValueMap()
			}
			for _, k := range sortedKeys(pm) {
				ep := appendStep(p, cty.IndexStep{Key: cty.StringVal(k)})
				cev, ok := cm[k]
				if !ok {
					errs = append(errs, p.NewErrorf("block key %q from plan is not present in config", k))
					continue
				}
				pri, ok := prm[k]
				if !ok {
					pri = cty.NullVal(nb.Block.ImpliedType())
				}
				errs = append(errs, assertPlannedObjectValid(&nb.Block, pri, cev, pm[k], ep)...)
			}
			for _, k := range sortedKeys(cm) {
				if _, ok := pm[k]; !ok {
					errs = append(errs, p.NewErrorf("block key %q from config is not present in plan", k))
				}
			}
		case schema.NestingSet:
			// Set elements cannot be correlated; only unknown elements are
			// ruled out.
			for it := plannedV.ElementIterator(); it.Next(); {
				_, pev := it.Element()
				if !pev.IsKnown() {
					errs = append(errs, p.NewErrorf("element representing nested block must not be unknown itself; set nested attribute values to unknown instead"))
				}
			}
		}
	}
	return errs
}

func assertPlannedAttrValid(a *schema.Attribute, priorV, configV, plannedV cty.Value, path cty.Path) []error {
	if plannedV.RawEquals(configV) {
		return nil
	}
	// Keeping the prior value means the provider judged it equivalent.
	if plannedV.RawEquals(priorV) && !priorV.IsNull() && !configV.IsNull() {
		return nil
	}
	switch {
	case a.WriteOnly:
		if !plannedV.IsNull() {
			return []error{path.NewErrorf("planned value for write-only attribute is not null")}
		}
		return nil
	case a.Computed && !a.Optional:
		return nil
	case configV.IsNull() && a.Computed:
		return nil
	case configV.IsNull() && !plannedV.IsNull():
		if a.Sensitive {
			return []error{path.NewErrorf("sensitive planned value for a non-computed attribute")}
		}
		return []error{path.NewErrorf("planned value %#v for a non-computed attribute", plannedV)}
	}
	if a.NestedType != nil {
		return assertPlannedNestedValid(a.NestedType, priorV, configV, plannedV, path)
	}
	if priorV.IsNull() {
		if a.Sensitive {
			return []error{path.NewErrorf("sensitive planned value does not match config value")}
		}
		return []error{path.NewErrorf("planned value %#v does not match config value %#v", plannedV, configV)}
	}
	if a.Sensitive {
		return []error{path.NewErrorf("sensitive planned value does not match config value nor prior value")}
	}
	return []error{path.NewErrorf("planned value %#v does not match config value %#v nor prior value %#v", plannedV, configV, priorV)}
}

func assertPlannedNestedValid(o *schema.Object, priorV, configV, plannedV cty.Value, path cty.Path) []error {
	if configV.IsNull() {
		if !plannedV.IsNull() {
			return []error{path.NewErrorf("planned for existence but config wants absence")}
		}
		return nil
	}
	if plannedV.IsNull() {
		return []error{path.NewErrorf("planned for absence but config wants existence")}
	}
	if configV.IsKnown() && !plannedV.IsKnown() {
		return []error{path.NewErrorf("planned unknown for configured value")}
	}
	if !configV.IsKnown() || !plannedV.IsKnown() {
		return nil
	}
	inner := &schema.Block{Attributes: o.Attributes}
	var errs []error
	switch o.Nesting {
	case schema.NestingSingle:
		errs = append(errs, assertPlannedObjectValid(inner, priorV, configV, plannedV, path)...)
	case schema.NestingList:
		pl, cl := plannedV.LengthInt(), configV.LengthInt()
		if pl != cl {
			return append(errs, path.NewErrorf("count in plan (%#v) disagrees with count in config (%#v)", pl, cl))
		}
		for it := plannedV.ElementIterator(); it.Next(); {
			idx, pev := it.Element()
			if !configV.HasIndex(idx).True() {
				continue
			}
			pri := cty.NullVal(inner.ImpliedType())
			if priorV.IsKnown() && !priorV.IsNull() && priorV.HasIndex(idx).True() {
				pri = priorV.Index(idx)
			}
			errs = append(errs, assertPlannedObjectValid(inner, pri, configV.Index(idx), pev, appendStep(path, cty.IndexStep{Key: idx}))...)
		}
	case schema.NestingMap:
		pm, cm := plannedV.AsValueMap(), configV.AsValueMap()
		if len(pm) != len(cm) {
			errs = append(errs, path.NewErrorf("count in plan (%#v) disagrees with count in config (%#v)", len(pm), len(cm)))
		}
		var prm map[string]cty.Value
		if priorV.IsKnown() && !priorV.IsNull() {
			prm = priorV.AsValueMap()
		}
		for _, k := range sortedKeys(pm) {
			cev, ok := cm[k]
			if !ok {
				errs = append(errs, path.NewErrorf("map key %q from plan is not present in config", k))
				continue
			}
			pri, ok := prm[k]
			if !ok {
				pri = cty.NullVal(inner.ImpliedType())
			}
			errs = append(errs, assertPlannedObjectValid(inner, pri, cev, pm[k], appendStep(path, cty.IndexStep{Key: cty.StringVal(k)}))...)
		}
		for _, k := range sortedKeys(cm) {
			if _, ok := pm[k]; !ok {
				errs = append(errs, path.NewErrorf("map key %q from config is not present in plan", k))
			}
		}
	case schema.NestingSet:
		// Unknown config elements may coalesce, so only the range of the
		// count is checked.
		pl, cl := plannedV.LengthInt(), configV.LengthInt()
		unknownCfg := 0
		for it := configV.ElementIterator(); it.Next(); {
			if _, ev := it.Element(); !ev.IsWhollyKnown() {
				unknownCfg++
			}
		}
		if pl < cl-unknownCfg || pl > cl {
			errs = append(errs, path.NewErrorf("count in plan (%#v) disagrees with count in config (%#v)", pl, cl))
		}
	}
	return errs
}
