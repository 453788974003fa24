package engine

import (
	"fmt"
	"sort"
	"strings"

	"github.com/zclconf/go-cty/cty"

	"tfhost/schema"
)

// renderPlan prints the planned actions and the summary line.
func (h *Host) renderPlan(p *Plan, destroy bool) (changes bool) {
	cs := p.Changes()
	if len(cs) == 0 {
		h.printf("\nNo changes. Your infrastructure matches the configuration.\n")
		return false
	}
	h.printf("\nTerraform will perform the following actions:\n")
	var add, change, del int
	for _, c := range cs {
		h.printf("\n%s", h.renderChange(c))
		switch c.Action {
		case Create:
			add++
		case Update:
			change++
		case Delete:
			del++
		case DeleteThenCreate, CreateThenDelete:
			add++
			del++
		}
	}
	if destroy {
		h.printf("\nPlan: 0 to add, 0 to change, %d to destroy.\n", del)
	} else {
		h.printf("\nPlan: %d to add, %d to change, %d to destroy.\n", add, change, del)
	}
	return true
}

func (h *Host) renderChange(c *Change) string {
	var b strings.Builder
	head, symbol := "", ""
	switch c.Action {
	case Create:
		head, symbol = "will be created", "+"
	case Read:
		head, symbol = "will be read during apply", "<="
	case Update:
		head, symbol = "will be updated in-place", "~"
	case Delete:
		head, symbol = "will be destroyed", "-"
	case DeleteThenCreate, CreateThenDelete:
		head, symbol = "must be replaced", "-/+"
		if c.Action == CreateThenDelete {
			symbol = "+/-"
		}
		switch {
		case c.Tainted:
			head = "is tainted, so must be replaced"
		case c.Requested:
			head = "will be replaced, as requested"
		}
	}
	fmt.Fprintf(&b, "  # %s %s\n", c.Key, head)
	if c.Orphan && c.Deposed == "" {
		fmt.Fprintf(&b, "  # (because %s is not in configuration)\n", c.Addr)
	}
	kind := "resource"
	if c.Mode == "data" {
		kind = "data"
	}
	fmt.Fprintf(&b, "  %s %s %q %q {\n", symbol, kind, c.Type, c.Name)
	blk := h.changeSchema(c)
	names := attrNames(c.Before, c.After)
	width := 0
	for _, n := range names {
		if len(n) > width {
			width = len(n)
		}
	}
	forces := map[string]bool{}
	for _, p := range c.RequiredReplace {
		if len(p) > 0 {
			if s, ok := p[0].(cty.GetAttrStep); ok {
				forces[s.Name] = true
			}
		}
	}
	for _, n := range names {
		before, after := attrOf(c.Before, n), attrOf(c.After, n)
		sensitive := false
		if blk != nil {
			if a := blk.Attributes[n]; a != nil {
				sensitive = a.Sensitive
			}
		}
		line := ""
		switch {
		case c.Action == Delete:
			if before.IsNull() {
				continue
			}
			line = fmt.Sprintf("- %-*s = %s -> null", width, n, renderValue(before, sensitive))
		case before.IsNull() && after.IsNull():
			continue
		case before.IsNull() || c.Action == Create || c.Action == Read:
			line = fmt.Sprintf("+ %-*s = %s", width, n, renderValue(after, sensitive))
		case after.IsNull():
			line = fmt.Sprintf("- %-*s = %s -> null", width, n, renderValue(before, sensitive))
		case before.RawEquals(after):
			continue
		default:
			line = fmt.Sprintf("~ %-*s = %s -> %s", width, n, renderValue(before, sensitive), renderValue(after, sensitive))
		}
		if forces[n] {
			line += " # forces replacement"
		}
		fmt.Fprintf(&b, "      %s\n", line)
	}
	b.WriteString("    }\n")
	return b.String()
}

func (h *Host) changeSchema(c *Change) *schema.Block {
	s := h.schemas[c.Provider.Source]
	if s == nil {
		return nil
	}
	if c.Mode == "data" {
		return s.DataSources[c.Type].Block
	}
	return s.Resources[c.Type].Block
}

func attrNames(vals ...cty.Value) []string {
	seen := map[string]bool{}
	for _, v := range vals {
		if v == cty.NilVal || !v.Type().IsObjectType() {
			continue
		}
		for n := range v.Type().AttributeTypes() {
			seen[n] = true
		}
	}
	out := make([]string, 0, len(seen))
	for n := range seen {
		out = append(out, n)
	}
	sort.Strings(out)
	return out
}

func attrOf(v cty.Value, name string) cty.Value {
	if v == cty.NilVal || v.IsNull() || !v.Type().IsObjectType() || !v.Type().HasAttribute(name) {
		return cty.NullVal(cty.DynamicPseudoType)
	}
	if !v.IsKnown() {
		return cty.UnknownVal(v.Type().AttributeType(name))
	}
	return v.GetAttr(name)
}

// renderValue prints a value on one line in configuration syntax.
func renderValue(v cty.Value, sensitive bool) string {
	switch {
	case sensitive:
		return "(sensitive value)"
	case !v.IsKnown():
		return "(known after apply)"
	case v.IsNull():
		return "null"
	}
	ty := v.Type()
	switch {
	case ty == cty.String:
		return fmt.Sprintf("%q", v.AsString())
	case ty == cty.Number:
		return v.AsBigFloat().Text('f', -1)
	case ty == cty.Bool:
		if v.True() {
			return "true"
		}
		return "false"
	case ty.IsListType() || ty.IsSetType() || ty.IsTupleType():
		var parts []string
		for it := v.ElementIterator(); it.Next(); {
			_, ev := it.Element()
			parts = append(parts, renderValue(ev, false))
		}
		return "[" + strings.Join(parts, ", ") + "]"
	case ty.IsMapType() || ty.IsObjectType():
		var parts []string
		for it := v.ElementIterator(); it.Next(); {
			k, ev := it.Element()
			parts = append(parts, fmt.Sprintf("%s = %s", k.AsString(), renderValue(ev, false)))
		}
		return "{ " + strings.Join(parts, ", ") + " }"
	}
	return fmt.Sprintf("%#v", v)
}

// planSummary lists changes for the "plan not empty after apply" detail.
func planSummary(cs []*Change) string {
	var lines []string
	for _, c := range cs {
		l := fmt.Sprintf("  %s: %s", c.Key, c.Action)
		if c.Action == Update || c.Action.IsReplace() {
			var diffs []string
			for _, n := range attrNames(c.Before, c.After) {
				b, a := attrOf(c.Before, n), attrOf(c.After, n)
				if !b.RawEquals(a) {
					diffs = append(diffs, fmt.Sprintf("%s: %s -> %s", n, renderValue(b, false), renderValue(a, false)))
				}
			}
			if len(diffs) > 0 {
				l += " (" + strings.Join(diffs, "; ") + ")"
			}
		}
		lines = append(lines, l)
	}
	return strings.Join(lines, "\n")
}
