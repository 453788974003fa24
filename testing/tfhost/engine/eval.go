package engine

import (
	"fmt"
	"path/filepath"
	"sync"

	"github.com/hashicorp/hcl/v2"
	"github.com/hashicorp/hcl/v2/hcldec"
	"github.com/zclconf/go-cty/cty"
	"github.com/zclconf/go-cty/cty/function"
	"github.com/zclconf/go-cty/cty/function/stdlib"

	"tfhost/config"
	"tfhost/diag"
	"tfhost/schema"
)

// valueTable holds what references resolve to as a walk progresses.
type valueTable struct {
	mu   sync.Mutex
	vals map[string]cty.Value
}

func newValueTable() *valueTable { return &valueTable{vals: map[string]cty.Value{}} }

func (vt *valueTable) set(addr string, v cty.Value) {
	vt.mu.Lock()
	vt.vals[addr] = v
	vt.mu.Unlock()
}

func (vt *valueTable) get(addr string) (cty.Value, bool) {
	vt.mu.Lock()
	defer vt.mu.Unlock()
	v, ok := vt.vals[addr]
	return v, ok
}

// A small function library: enough for tests to build values.
var functions = map[string]function.Function{
	"concat": stdlib.ConcatFunc, "format": stdlib.FormatFunc, "join": stdlib.JoinFunc,
	"length": stdlib.LengthFunc, "lower": stdlib.LowerFunc, "upper": stdlib.UpperFunc,
	"jsonencode": stdlib.JSONEncodeFunc, "jsondecode": stdlib.JSONDecodeFunc,
	"tolist": stdlib.MakeToFunc(cty.List(cty.DynamicPseudoType)), "toset": stdlib.MakeToFunc(cty.Set(cty.DynamicPseudoType)),
	"tostring": stdlib.MakeToFunc(cty.String), "tonumber": stdlib.MakeToFunc(cty.Number), "tobool": stdlib.MakeToFunc(cty.Bool),
	"tomap": stdlib.MakeToFunc(cty.Map(cty.DynamicPseudoType)),
}

// schemaForRef is the schema of a referenced resource, if the provider
// knows its type.
func (h *Host) schemaFor(mode config.Mode, typeName, providerLocal string) *schema.Block {
	spec, ds := h.providerFor(providerLocal)
	if ds.HasErrors() {
		return nil
	}
	s := h.schemas[spec.Source]
	if s == nil {
		return nil
	}
	if mode == config.Data {
		if r, ok := s.DataSources[typeName]; ok {
			return r.Block
		}
		return nil
	}
	if r, ok := s.Resources[typeName]; ok {
		return r.Block
	}
	return nil
}

// evalResource decodes a resource body against its schema. With
// unknownRefs every reference is unknown, as in the validate walk.
func (h *Host) evalResource(r *config.Resource, blk *schema.Block, vt *valueTable, unknownRefs, warnDeprecated bool) (cty.Value, diag.Diagnostics) {
	spec := blk.DecoderSpec()
	refs, hds := h.cfg.References(r.Body, spec)
	ds := fromHCL(hds).WithAddr(r.Addr())
	if hds.HasErrors() {
		return cty.NilVal, ds
	}
	managed := map[string]map[string]cty.Value{}
	data := map[string]map[string]cty.Value{}
	for _, ref := range refs {
		target := h.cfg.Resource(ref.Addr)
		var v cty.Value
		if unknownRefs {
			v = cty.DynamicVal
			if tb := h.schemaFor(target.Mode, target.Type, target.ProviderLocal); tb != nil {
				v = cty.UnknownVal(tb.ImpliedType())
			}
		} else if got, ok := vt.get(ref.Addr); ok {
			v = got
		} else {
			v = cty.DynamicVal
		}
		if warnDeprecated && ref.Attr != "" {
			if tb := h.schemaFor(target.Mode, target.Type, target.ProviderLocal); tb != nil {
				if a := tb.Attributes[ref.Attr]; a != nil && a.Deprecated {
					detail := a.DeprecationMessage
					if detail == "" {
						detail = fmt.Sprintf("Deprecated resource attribute %q used. Refer to the provider documentation for details.", ref.Attr)
					}
					rng := ref.Traversal.SourceRange()
					ds = append(ds, diag.Diagnostic{Severity: diag.Warning, Summary: "Deprecated value used", Detail: detail,
						Addr: r.Addr(), Subject: subjectOf(&rng)})
				}
			}
		}
		m := managed
		if ref.Mode == config.Data {
			m = data
		}
		if m[ref.Type] == nil {
			m[ref.Type] = map[string]cty.Value{}
		}
		m[ref.Type][ref.Name] = v
	}
	vars := map[string]cty.Value{}
	for typ, byName := range managed {
		vars[typ] = cty.ObjectVal(byName)
	}
	if len(data) > 0 {
		dv := map[string]cty.Value{}
		for typ, byName := range data {
			dv[typ] = cty.ObjectVal(byName)
		}
		vars["data"] = cty.ObjectVal(dv)
	}
	ctx := &hcl.EvalContext{Variables: vars, Functions: functions}
	val, hds := hcldec.Decode(r.Body, spec, ctx)
	ds = append(ds, fromHCL(hds).WithAddr(r.Addr())...)
	if hds.HasErrors() {
		return cty.NilVal, ds
	}
	return val, ds
}

// evalProviderBody decodes a provider block; it may hold literals only.
func (h *Host) evalProviderBody(body hcl.Body, blk *schema.Block) (cty.Value, diag.Diagnostics) {
	spec := blk.DecoderSpec()
	if vars := hcldec.Variables(body, spec); len(vars) > 0 {
		rng := vars[0].SourceRange()
		return cty.NilVal, diag.Diagnostics{{Severity: diag.Error, Summary: "Unsupported reference",
			Detail: "This host does not support references in provider configuration.", Subject: subjectOf(&rng)}}
	}
	val, hds := hcldec.Decode(body, spec, &hcl.EvalContext{Functions: functions})
	if hds.HasErrors() {
		return cty.NilVal, fromHCL(hds)
	}
	return val, fromHCL(hds)
}

// referencedAddrs lists the resources a config block refers to, for the
// graph; it needs no values.
func (h *Host) referencedAddrs(r *config.Resource, blk *schema.Block) []string {
	refs, _ := h.cfg.References(r.Body, blk.DecoderSpec())
	seen := map[string]bool{}
	var out []string
	for _, ref := range refs {
		if !seen[ref.Addr] {
			seen[ref.Addr] = true
			out = append(out, ref.Addr)
		}
	}
	for _, d := range r.DependsOn {
		if !seen[d] && h.cfg.Resource(d) != nil {
			seen[d] = true
			out = append(out, d)
		}
	}
	return out
}

func fromHCL(hds hcl.Diagnostics) diag.Diagnostics {
	var out diag.Diagnostics
	for _, d := range hds {
		sev := diag.Error
		if d.Severity == hcl.DiagWarning {
			sev = diag.Warning
		}
		out = append(out, diag.Diagnostic{Severity: sev, Summary: d.Summary, Detail: d.Detail, Subject: subjectOf(d.Subject)})
	}
	return out
}

func subjectOf(r *hcl.Range) string {
	if r == nil || r.Filename == "" {
		return ""
	}
	return fmt.Sprintf("%s line %d", filepath.Base(r.Filename), r.Start.Line)
}
