package objchange

import (
	"fmt"
	"strconv"

	"github.com/zclconf/go-cty/cty"
	"github.com/zclconf/go-cty/cty/convert"

	"tfhost/schema"
)

// AssertObjectCompatible checks that actual (an applied object, or a plan
// made again at apply time) keeps every value planned known and stays
// within every planned unknown's type and refinements.
func AssertObjectCompatible(s *schema.Block, planned, actual cty.Value, refinements Refinements) []error {
	return assertObjectCompatible(s, planned, actual, nil, refinements)
}

func assertObjectCompatible(s *schema.Block, planned, actual cty.Value, path cty.Path, rs Refinements) []error {
	var errs []error
	atRoot := ""
	if len(path) == 0 {
		atRoot = "Root object "
	}
	if planned.IsNull() && !actual.IsNull() {
		return append(errs, path.NewErrorf("%swas absent, but now present", atRoot))
	}
	if actual.IsNull() && !planned.IsNull() {
		return append(errs, path.NewErrorf("%swas present, but now absent", atRoot))
	}
	if planned.IsNull() {
		return nil
	}

	for _, name := range sortedAttrNames(s.Attributes) {
		a := s.Attributes[name]
		p := appendStep(path, cty.GetAttrStep{Name: name})
		more := assertValueCompatible(planned.GetAttr(name), actual.GetAttr(name), p, rs)
		if a.Sensitive {
			if len(more) > 0 {
				errs = append(errs, p.NewErrorf("inconsistent values for sensitive attribute"))
			}
			continue
		}
		errs = append(errs, more...)
	}

	for _, name := range sortedBlockNames(s.BlockTypes) {
		nb := s.BlockTypes[name]
		plannedV := planned.GetAttr(name)
		actualV := actual.GetAttr(name)
		p := appendStep(path, cty.GetAttrStep{Name: name})
		if nb.Block.Computed && actualV.IsNull() && !plannedV.IsNull() {
			errs = append(errs, p.NewErrorf("null block value after apply"))
			continue
		}
		switch nb.Nesting {
		case schema.NestingSingle, schema.NestingGroup:
			// A planned unknown placeholder may turn out as no block at all.
			if !plannedV.IsKnown() && actualV.IsNull() {
				continue
			}
			errs = append(errs, assertObjectCompatible(&nb.Block, plannedV, actualV, p, rs)...)
		case schema.NestingList:
			if !plannedV.IsKnown() || !actualV.IsKnown() || plannedV.IsNull() || actualV.IsNull() {
				continue
			}
			pl, al := plannedV.LengthInt(), actualV.LengthInt()
			if pl != al {
				errs = append(errs, p.NewErrorf("block count changed from %d to %d", pl, al))
				continue
			}
			for it := plannedV.ElementIterator(); it.Next(); {
				idx, pev := it.Element()
				if !actualV.HasIndex(idx).True() {
					continue
				}
				errs = append(errs, assertObjectCompatible(&nb.Block, pev, actualV.Index(idx), appendStep(p, cty.IndexStep{Key: idx}), rs)...)
			}
		case schema.NestingMap:
			if !plannedV.IsKnown() || plannedV.IsNull() || actualV.IsNull() || !actualV.IsKnown() {
				continue
			}
			pm, am := plannedV.AsValueMap(), actualV.AsValueMap()
			for _, k := range sortedKeys(pm) {
				av, ok := am[k]
				if !ok {
					errs = append(errs, p.NewErrorf("block key %q has vanished", k))
					continue
				}
				errs = append(errs, assertObjectCompatible(&nb.Block, pm[k], av, appendStep(p, cty.IndexStep{Key: cty.StringVal(k)}), rs)...)
			}
			for _, k := range sortedKeys(am) {
				if _, ok := pm[k]; !ok {
					errs = append(errs, p.NewErrorf("new block key %q has appeared", k))
				}
			}
		case schema.NestingSet:
			if !plannedV.IsKnown() || !actualV.IsKnown() || plannedV.IsNull() || actualV.IsNull() {
				continue
			}
			errs = append(errs, assertSetValuesCompatible(plannedV, actualV, p, func(pv, av cty.Value) bool {
				return len(assertObjectCompatible(&nb.Block, pv, av, appendStep(p, cty.IndexStep{Key: av}), nil)) == 0
			})...)
			if pl, al := plannedV.LengthInt(), actualV.LengthInt(); pl < al {
				errs = append(errs, p.NewErrorf("block set length changed from %d to %d", pl, al))
			}
		}
	}
	return errs
}

func assertValueCompatible(planned, actual cty.Value, path cty.Path, rs Refinements) []error {
	var errs []error
	if planned.Type().Equals(cty.DynamicPseudoType) {
		return nil
	}
	if problems := actual.Type().TestConformance(planned.Type()); len(problems) > 0 {
		return append(errs, path.NewErrorf("wrong final value type: %s", convert.MismatchMessage(actual.Type(), planned.Type())))
	}
	if !planned.IsKnown() {
		if r, ok := rs.At(path); ok && !r.Includes(actual) {
			errs = append(errs, path.NewErrorf("final value %#v does not conform to planning placeholder %s", actual, r.GoString(planned.Type())))
		}
		return errs
	}
	if actual.IsNull() {
		if planned.IsNull() {
			return nil
		}
		return append(errs, path.NewErrorf("was %#v, but now null", planned))
	}
	if planned.IsNull() {
		return append(errs, path.NewErrorf("was null, but now %#v", actual))
	}

	ty := planned.Type()
	switch {
	case !actual.IsKnown():
		errs = append(errs, path.NewErrorf("was known, but now unknown"))
	case ty.IsPrimitiveType():
		if !actual.Equals(planned).True() {
			errs = append(errs, path.NewErrorf("was %#v, but now %#v", planned, actual))
		}
	case ty.IsListType() || ty.IsMapType() || ty.IsTupleType():
		for it := planned.ElementIterator(); it.Next(); {
			k, pv := it.Element()
			if !actual.HasIndex(k).True() {
				errs = append(errs, path.NewErrorf("element %s has vanished", indexStrForErrors(k)))
				continue
			}
			errs = append(errs, assertValueCompatible(pv, actual.Index(k), appendStep(path, cty.IndexStep{Key: k}), rs)...)
		}
		for it := actual.ElementIterator(); it.Next(); {
			k, _ := it.Element()
			if !planned.HasIndex(k).True() {
				errs = append(errs, path.NewErrorf("new element %s has appeared", indexStrForErrors(k)))
			}
		}
	case ty.IsObjectType():
		for _, name := range sortedTypeAttrs(ty) {
			errs = append(errs, assertValueCompatible(planned.GetAttr(name), actual.GetAttr(name), appendStep(path, cty.GetAttrStep{Name: name}), rs)...)
		}
	case ty.IsSetType():
		errs = append(errs, assertSetValuesCompatible(planned, actual, path, func(pv, av cty.Value) bool {
			return len(assertValueCompatible(pv, av, appendStep(path, cty.IndexStep{Key: av}), nil)) == 0
		})...)
		// Elements that turn out equal coalesce, so a set may shrink but
		// never grow.
		if pl, al := planned.LengthInt(), actual.LengthInt(); pl < al {
			errs = append(errs, path.NewErrorf("length changed from %d to %d", pl, al))
		}
	}
	return errs
}

func indexStrForErrors(v cty.Value) string {
	switch v.Type() {
	case cty.Number:
		return v.AsBigFloat().Text('f', -1)
	case cty.String:
		return strconv.Quote(v.AsString())
	}
	return fmt.Sprintf("%#v", v)
}

// assertSetValuesCompatible requires every element of each set to
// correlate with some element of the other.
func assertSetValuesCompatible(planned, actual cty.Value, path cty.Path, f func(pv, av cty.Value) bool) []error {
	ps, as := planned.AsValueSlice(), actual.AsValueSlice()
	peq, aeq := make([]bool, len(ps)), make([]bool, len(as))
	for pi, pv := range ps {
		for ai, av := range as {
			if f(pv, av) {
				peq[pi] = true
				aeq[ai] = true
			}
		}
	}
	var errs []error
	for i, ok := range peq {
		if !ok {
			errs = append(errs, path.NewErrorf("planned set element %#v does not correlate with any element in actual", ps[i]))
		}
	}
	if len(errs) > 0 {
		return errs
	}
	for i, ok := range aeq {
		if !ok {
			errs = append(errs, path.NewErrorf("actual set element %#v does not correlate with any element in plan", as[i]))
		}
	}
	return errs
}
