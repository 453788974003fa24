package objchange

import (
	"github.com/zclconf/go-cty/cty"

	"tfhost/schema"
)

// ApplyIgnoreChanges replaces each ignored path of config by the prior
// value; ignoreAll replaces the whole config, with computed-only attributes
// nulled so they stay the provider's.
func ApplyIgnoreChanges(s *schema.Block, prior, config cty.Value, paths []cty.Path, ignoreAll bool) cty.Value {
	if prior.IsNull() || config.IsNull() {
		return config
	}
	if ignoreAll {
		vals := prior.AsValueMap()
		for name, a := range s.Attributes {
			if a.Computed && !a.Optional {
				vals[name] = cty.NullVal(a.ImpliedType())
			}
		}
		return cty.ObjectVal(vals)
	}
	out := config
	for _, p := range paths {
		priorV, err := p.Apply(prior)
		if err != nil {
			continue
		}
		out = setPath(out, p, priorV)
	}
	return out
}

// setPath rebuilds v with the value at path replaced; map keys missing on
// one side are added or removed one by one.
func setPath(v cty.Value, path cty.Path, newV cty.Value) cty.Value {
	if len(path) == 0 {
		return newV
	}
	if v.IsNull() || !v.IsKnown() {
		return v
	}
	switch step := path[0].(type) {
	case cty.GetAttrStep:
		if !v.Type().IsObjectType() || !v.Type().HasAttribute(step.Name) {
			return v
		}
		vals := v.AsValueMap()
		vals[step.Name] = setPath(vals[step.Name], path[1:], newV)
		return cty.ObjectVal(vals)
	case cty.IndexStep:
		ty := v.Type()
		switch {
		case ty.IsMapType() && step.Key.Type() == cty.String:
			vals := v.AsValueMap()
			if vals == nil {
				vals = map[string]cty.Value{}
			}
			key := step.Key.AsString()
			if len(path) == 1 && newV.IsNull() {
				delete(vals, key)
			} else if old, ok := vals[key]; ok {
				vals[key] = setPath(old, path[1:], newV)
			} else if len(path) == 1 {
				vals[key] = newV
			}
			if len(vals) == 0 {
				return cty.MapValEmpty(ty.ElementType())
			}
			return cty.MapVal(vals)
		case ty.IsListType() && step.Key.Type() == cty.Number:
			if !v.HasIndex(step.Key).True() {
				return v
			}
			elems := v.AsValueSlice()
			i, _ := step.Key.AsBigFloat().Int64()
			elems[i] = setPath(elems[i], path[1:], newV)
			return cty.ListVal(elems)
		}
	}
	return v
}
